// The operation lists of the session commands, the communication program's
// command line and the driver program of a CommunicationDriver value.
#include <string>

#include "mail/session.h"
#include "platform/path.h"
#include "uaapi/attrs.h"

namespace mail {

namespace {

struct OperationEntry {
    SessionOperation op;
    int command; // 0: not a menu command
    std::vector<UaAttrId> list;
};

const std::vector<OperationEntry>& Operations() {
    static const std::vector<OperationEntry> table = {
        {SessionOperation::SendAndFetch,
         CmdSessionSendAndFetch,
         {UaAttrCmdSubmit, UaAttrCmdDeleteMarked, UaAttrCmdFetchByFilter}},
        {SessionOperation::Send, CmdSessionSend, {UaAttrCmdSubmit, UaAttrCmdDeleteMarked}},
        {SessionOperation::List, CmdSessionList, {UaAttrCmdList}},
        {SessionOperation::FetchMarked,
         CmdSessionFetchMarked,
         {UaAttrCmdDeleteMarked, UaAttrCmdFetchMarked}},
        {SessionOperation::ChangePassword, 0, {}},
    };
    return table;
}

// Always in quotes: backslashes are literal except before a quote, where
// each is doubled, and the quote itself is escaped.
std::string QuotedArgument(const std::string& arg) {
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
    return out + "\"";
}

} // namespace

std::vector<UaAttrId> OperationList(SessionOperation op) {
    for (const OperationEntry& e : Operations())
        if (e.op == op) return e.list;
    return {};
}

bool OperationForCommand(int command, SessionOperation* op) {
    for (const OperationEntry& e : Operations())
        if (e.command != 0 && e.command == command) {
            *op = e.op;
            return true;
        }
    return false;
}

std::string DornCommandLine(const dorn_launch::Launch& launch) {
    std::vector<std::string> args = dorn_launch::arguments(launch);
    std::string user = args.back(); // already without characters above 127
    args.pop_back();
    return plat::windows_command_line(launch.program, args) + " " + QuotedArgument(user);
}

std::string DriverProgram(const std::string& programDir, const std::string& communicationDriver) {
    std::string name = communicationDriver.substr(0, communicationDriver.find(','));
    size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    name = name.substr(first, name.find_last_not_of(" \t") + 1 - first);
    if (name.find_first_of(":\\/") != std::string::npos || name == "." || name == "..") return "";
    return plat::path_join(programDir, name);
}

} // namespace mail
