/*
 * Splits a command line into words, puts the document's name in and hands program and arguments to
 * plat::Process as separate strings, so a name with blanks stays one argument. SplitCommandLine
 * comes first on each path: CommandForFile builds viewer starts on its words, ConverterCommand
 * converter starts. StartProgram and StartConverter then launch the result and return 0 or the
 * error code of the start.
 */
#include "mail/start_command.h"

#include "platform/process.h"

namespace mail {
namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

// Quotes switch a state and are dropped, so they may open in mid-word: a"b c"d gives the one word
// ab cd. An unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word even when nothing follows, so a pair of quotes alone yields one empty
            // word.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(word);
    return out;
}

StartCommand CommandForFile(const std::string& commandLine, const std::string& file) {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    StartCommand c;
    if (words.empty()) return c;
    bool placed = false;
    for (std::string& w : words) {
        // The search resumes behind the inserted name, so a file called %s.txt is not expanded
        // again.
        for (size_t at = w.find("%s"); at != std::string::npos;
             at = w.find("%s", at + file.size())) {
            w.replace(at, 2, file);
            placed = true;
        }
    }
    // Without a placeholder the file becomes the last argument.
    if (!placed) words.push_back(file);
    c.program = words[0];
    c.args.assign(words.begin() + 1, words.end());
    return c;
}

StartCommand ConverterCommand(const std::string& converter, const std::string& source,
                              const std::string& target) {
    std::vector<std::string> words = SplitCommandLine(converter);
    StartCommand c;
    if (words.empty()) return c;
    c.program = words[0];
    c.args.assign(words.begin() + 1, words.end());
    c.args.push_back(source);
    c.args.push_back(target);
    return c;
}

bool UsesConverter(const std::string& converter) {
    std::string c = Lowered(converter);
    return !c.empty() && c != "none" && c != "copytotemp";
}

std::string ProgramFileOf(const std::string& commandLine) {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || words[0].empty()) return "";
    std::string p;
    for (char c : words[0])
        p += Upper(c);
    // write becomes WRITE.EXE, while a word that already holds .EXE stays as it is.
    if (p.find(".EXE") == std::string::npos) p += ".EXE";
    return p;
}

int StartProgram(const StartCommand& command) {
    plat::ProcessOptions po;
    po.program = command.program;
    po.args = command.args;
    plat::Process p;
    return p.start(po);
}

int StartCommandLine(const std::string& commandLine, const std::string& file) {
    return StartProgram(CommandForFile(commandLine, file));
}

int StartConverter(const std::string& converter, const std::string& source,
                   const std::string& target, plat::Process* process) {
    StartCommand c = ConverterCommand(converter, source, target);
    plat::ProcessOptions po;
    po.program = c.program;
    po.args = c.args;
    plat::Process p;
    // On failure *process keeps its old value.
    if (int e = p.start(po)) return e;
    *process = std::move(p);
    return 0;
}

} // namespace mail
