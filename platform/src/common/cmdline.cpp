// Quoting of Windows command lines, so that the child's argv is exactly
// what the caller passed, whatever blanks, quotes or backslashes it holds.
#include "platform/process.h"

namespace plat {

std::string quote_windows_arg(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string windows_command_line(const std::string& program, const std::vector<std::string>& args) {
    // The program name is parsed by other rules: quotes only, no escapes.
    std::string line = program.find_first_of(" \t") != std::string::npos || program.empty()
                           ? "\"" + program + "\""
                           : program;
    for (const std::string& a : args)
        line += " " + quote_windows_arg(a);
    return line;
}

} // namespace plat
