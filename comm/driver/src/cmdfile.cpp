// The command-file reader: passes, INCLUDE and the local commands.
#include "driver/cmdfile.h"

#include "driver/install.h"
#include "driver/msgtext.h"
#include "driver/names.h"
#include "driver/oplines.h"
#include "driver/rspfile.h"

#include "runtime/charset.h"
#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/osint.h"

#include "platform/path.h"
#include "users/users.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

const ScanDelim CmdKeywordTable[3] = {
    {' ', SCAN_SINGLE, 0, 0}, {'\t', SCAN_SINGLE, 0, 0}, {':', SCAN_SINGLE, 1, 0}};
const ScanDelim CmdValueTable[4] = {
    {' ', SCAN_SINGLE, 0, 0}, {'\t', SCAN_SINGLE, 0, 0}, {'"', '"', 0, 1}, {'<', '>', 0, 0}};
const ScanDelim CmdSelectionTable[5] = {{' ', SCAN_SINGLE, 0, 0},
                                        {'\t', SCAN_SINGLE, 0, 0},
                                        {',', SCAN_SINGLE, 1, 0},
                                        {'<', '>', 0, 0},
                                        {'-', SCAN_SINGLE, 1, 0}};
const ScanDelim CmdPollTable[4] = {{' ', SCAN_SINGLE, 0, 0},
                                   {'\t', SCAN_SINGLE, 0, 0},
                                   {',', SCAN_SINGLE, 1, 0},
                                   {'=', SCAN_SINGLE, 1, 0}};

namespace {

constexpr short kTokenMax = 257; // 256 characters and the terminator
constexpr size_t kIncludeDepthMax = 16;

const char* const kOperationKeywords[] = {"SUBMIT", "DELETE", "FETCH", "WAITANDFETCH", "LIST", "",
                                          "LOGON",  "",       ""};
const char* const kLocalCommands[] = {"TEXT-FORMAT", "DISPLAY", "CREATEUSER", "MODIFYUSER",
                                      "READUSER"};
enum Local { TEXT_FORMAT, DISPLAY, CREATEUSER, MODIFYUSER, READUSER };

struct Level {
    std::unique_ptr<Scanner> scanner;
    std::string name;
    bool ownResponseFile = false;
    std::string chsName, chsLanguage;
};

struct Reader {
    std::vector<Level> levels; // front: the command file of the command line
    bool redeliver = false;
    short lastCode = TOK_END_OF_INPUT;
    char lastText[kTokenMax] = "";
    long lastNumber = 0;
    bool logonReturned = false, passwordConsidered = false;
    bool pendingInclude = false, pendingEndInclude = false;
    bool textFormatSeen = false;
    std::string loadedChs, loadedLanguage;
} reader;

Scanner* top() {
    return reader.levels.back().scanner.get();
}

bool equalNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

template <size_t N> int indexOf(const char* const (&table)[N], const char* word) {
    for (size_t i = 0; i < N; ++i)
        if (*table[i] && equalNoCase(table[i], word)) return static_cast<int>(i);
    return -1;
}

bool isWordish(short code) {
    return code == TOK_WORD || code == TOK_NUMBER;
}

// A value that is a word, a number or a quoted text.
bool isValue(short code) {
    return isWordish(code) || code == CMD_TOKEN_QUOTED;
}

std::string usersPath(ErrWord& err) {
    char path[300];
    Path_make(Cfg_userFileName(), path, sizeof path, err);
    return plat::path_native(path);
}

void loadCharset(const std::string& name, const std::string& language, ErrWord& err) {
    if (name == reader.loadedChs && language == reader.loadedLanguage) return;
    if (!reader.loadedChs.empty()) Err_protect([&] { Chs_unload(err); });
    reader.loadedChs = name;
    reader.loadedLanguage = language;
    ErrWord code =
        Err_protect([&] { Chs_load(name.c_str(), language.c_str(), CmdFile_charsetMessage, err); });
    // The loader has reported its failure as an ERROR line already.
    if (code != 0) Err_fail(err, CMD_ABORT);
}

void defaultCharset(ErrWord& err) {
    if (reader.textFormatSeen) return;
    std::string language = Sess_language();
    reader.levels.front().chsName = "ansi";
    reader.levels.front().chsLanguage = language;
    loadCharset("ansi", language, err);
}

// The rest of the line after a command, unless the last token ended it.
void finishLine(ErrWord& err) {
    if (reader.lastCode != TOK_END_OF_LINE && reader.lastCode != TOK_END_OF_INPUT)
        CmdFile_dropLine(err);
}

// A quoted text of at most limit characters; a longer one is ERROR 205
// (with an empty argument for a secret).
// A quoted value; an error about a secret names its position only.
std::string quoted(size_t limit, bool secret, ErrWord& err) {
    char text[kTokenMax];
    long number = 0;
    short token = CmdFile_readToken(CmdValueTable, 4, text, &number, err);
    if (secret && (token != CMD_TOKEN_QUOTED || std::strlen(text) > limit)) {
        std::memset(text, 0, sizeof text);
        CmdFile_error(2, token != CMD_TOKEN_QUOTED ? 203 : 205, "", err);
    }
    if (token != CMD_TOKEN_QUOTED) CmdFile_error(2, 203, text, err);
    if (std::strlen(text) > limit) CmdFile_error(2, 205, text, err);
    std::string value = text;
    std::memset(text, 0, sizeof text);
    return value;
}

void createUser(ErrWord& err) {
    std::string name = quoted(35, false, err);
    std::string password = quoted(32, true, err);
    std::string address = quoted(256, false, err);
    std::string msPassword = quoted(62, true, err);
    std::string language = quoted(2, false, err);
    // A name that may not become a user is refused plainly, as every writer
    // of the users file refuses it (ERROR 209).
    auto refuseName = [&] {
        std::fill(password.begin(), password.end(), '\0');
        std::fill(msPassword.begin(), msPassword.end(), '\0');
        CmdFile_error(2, 209, name.c_str(), err);
    };
    if (users::check_user_name(name) != users::NameCheck::Ok) refuseName();
    short result = 0;
    if (!MsgFile_isPrintableString(msPassword.c_str(), static_cast<short>(msPassword.size()))) {
        result = 1;
    } else {
        const std::string path = usersPath(err);
        users::UsersDatRecord record;
        int16_t index = users::kNoSuchUser;
        int rc = users::find_user(path, name, password, &record, &index);
        if (rc != 0 && rc != ENOENT) return; // the users file cannot be read: no line
        if (index >= 0) {
            result = 2;
        } else {
            record.clear();
            if (users::set_user_name(record, name) != 0 ||
                users::set_local_password(record, password) != 0 ||
                users::set_ms_password(record, msPassword) != 0 ||
                users::set_or_address(record, address) != 0 ||
                users::set_language(record, language) != 0)
                result = 3;
            else {
                index = users::kNoSuchUser;
                int rc = users::Users_write(path, record, &index);
                // A name that is already in the file is refused by every writer.
                if (rc == users::kDuplicateName)
                    result = 2;
                else if (rc == users::kNameRefused || rc == users::kDirectoryTaken) {
                    record.clear();
                    refuseName();
                } else if (rc != 0)
                    return;
            }
        }
        record.clear();
    }
    std::fill(password.begin(), password.end(), '\0');
    std::fill(msPassword.begin(), msPassword.end(), '\0');
    RspFile_created(name.c_str(), result, err);
}

void modifyUser(ErrWord& err) {
    const std::string path = usersPath(err);
    users::UsersDatRecord record;
    int16_t index = users::kNoSuchUser;
    if (users::Users_find(Sess_userName(), Sess_password(), path, &record, &index) != 0 ||
        index < 0)
        CmdFile_error(4, 210, Sess_userName(), err);
    std::string password = quoted(32, true, err);
    std::string msPassword = quoted(62, true, err);
    std::string address = quoted(256, false, err);
    std::string language = quoted(2, false, err);
    short result = 0;
    if (!MsgFile_isPrintableString(msPassword.c_str(), static_cast<short>(msPassword.size()))) {
        result = 1;
    } else {
        bool bad = (!password.empty() && users::set_local_password(record, password) != 0) ||
                   (!msPassword.empty() && users::set_ms_password(record, msPassword) != 0) ||
                   (!address.empty() && users::set_or_address(record, address) != 0) ||
                   (!language.empty() && users::set_language(record, language) != 0);
        if (bad) {
            result = 3;
        } else {
            if (users::Users_write(path, record, &index) != 0) return;
            if (!password.empty()) Sess_setPassword(password.c_str());
            if (!msPassword.empty()) Sess_setMsPassword(msPassword.c_str());
            if (!address.empty()) Sess_setOwnAddress(address.c_str());
            if (!language.empty()) Sess_setLanguage(language.c_str());
        }
    }
    record.clear();
    std::fill(password.begin(), password.end(), '\0');
    std::fill(msPassword.begin(), msPassword.end(), '\0');
    RspFile_modified(Sess_userName(), result, err);
}

void readUser(ErrWord& err) {
    std::string name = quoted(256, false, err).substr(0, 42);
    std::string password = quoted(256, true, err).substr(0, 42);
    const std::string path = usersPath(err);
    users::UsersDatRecord record;
    int16_t index = users::kNoSuchUser;
    int rc = users::Users_find(name, password, path, &record, &index);
    std::fill(password.begin(), password.end(), '\0');
    if (rc != 0) return;
    short result = index >= 0 ? 0 : index == users::kWrongPassword ? 4 : 3;
    std::string address = index >= 0 ? users::or_address(record) : std::string();
    std::string language = index >= 0 ? users::language(record) : std::string();
    record.clear();
    RspFile_readUser(name.c_str(), address.c_str(), language.c_str(), result, err);
}

void textFormat(ErrWord& err) {
    reader.textFormatSeen = true;
    char name[kTokenMax];
    long number = 0;
    short code = CmdFile_readToken(CmdValueTable, 4, name, &number, err);
    if (!isValue(code)) CmdFile_error(2, 203, name, err);
    Level& level = reader.levels.back();
    std::string chs = std::string(name).substr(0, 8);
    std::string language = std::string(Sess_language()).substr(0, 2);
    if (chs == level.chsName && language == level.chsLanguage) return;
    level.chsName = chs;
    level.chsLanguage = language;
    loadCharset(chs, language, err);
}

bool include(ErrWord& err);
void endIncludeImpl(ErrWord& err);

// Local commands and INCLUDE lines up to an operation keyword (true) or
// the end of this level's file.
bool runLocalCommands(ErrWord& err) {
    char text[kTokenMax];
    long number = 0;
    bool found = false;
    for (;;) {
        short code = CmdFile_readToken(CmdKeywordTable, 3, text, &number, err);
        if (code == TOK_END_OF_INPUT) {
            if (reader.levels.size() > 1) endIncludeImpl(err);
            break;
        }
        if (code == TOK_END_OF_LINE) continue;
        if (!CmdFile_atLineStart()) {
            CmdFile_dropLine(err);
            continue;
        }
        if (isWordish(code) && indexOf(kOperationKeywords, text) >= 0) {
            reader.redeliver = true;
            found = true;
            break;
        }
        if (isWordish(code) && equalNoCase(text, "INCLUDE")) {
            if (include(err)) {
                found = true;
                break;
            }
            continue;
        }
        int local = isWordish(code) ? indexOf(kLocalCommands, text) : -1;
        if (local == DISPLAY) {
            CmdFile_dropLine(err);
            continue;
        }
        if (local < 0) {
            CmdFile_error(0, 100, text, err);
            CmdFile_dropLine(err);
            continue;
        }
        CmdFile_expectColon(err);
        switch (local) {
        case TEXT_FORMAT:
            textFormat(err);
            break;
        case CREATEUSER:
            createUser(err);
            break;
        case MODIFYUSER:
            modifyUser(err);
            break;
        case READUSER:
            readUser(err);
            break;
        }
        finishLine(err);
    }
    defaultCharset(err);
    return found;
}

Level makeLevel(const char* name, ErrWord& err) {
    CmdFile_protect(name);
    Level level;
    level.scanner = std::make_unique<Scanner>();
    std::memset(level.scanner.get(), 0, sizeof(Scanner));
    level.name = name;
    Scan_open(level.scanner.get(), name, nullptr, SCAN_CONTINUE, err);
    return level;
}

void openLevel(const char* name, ErrWord& err) {
    reader.levels.push_back(makeLevel(name, err));
}

// Enters the included file named on the INCLUDE line; true when its local
// commands stopped at an operation keyword.
bool include(ErrWord& err) {
    CmdFile_expectColon(err);
    char name[kTokenMax], rsp[kTokenMax];
    long number = 0;
    short code = CmdFile_readToken(CmdValueTable, 4, name, &number, err);
    if (!isValue(code)) CmdFile_error(3, 200, name, err);
    name[77] = '\0';
    code = CmdFile_readToken(CmdValueTable, 4, rsp, &number, err);
    bool own = code != TOK_END_OF_LINE && code != TOK_END_OF_INPUT;
    // A file that is open already, the one reading this line or one that
    // includes it, is not entered again: each entry would read it whole.
    bool tooDeep = reader.levels.size() > kIncludeDepthMax;
    for (const Level& open : reader.levels)
        if (CmdFile_sameFile(open.name.c_str(), name)) tooDeep = true;
    Level level;
    if (tooDeep || !CmdFile_mayRead(name) ||
        Err_protect([&] { level = makeLevel(name, err); }) != 0) {
        finishLine(err);
        CmdFile_error(3, 200, name, err);
    }
    // The response file is created only once the included file is open, and
    // never in place of one of the system's own files.
    if (own && (!CmdFile_mayWrite(rsp) || Err_protect([&] { RspFile_open(rsp, err); }) != 0)) {
        Err_protect([&] { Scan_close(level.scanner.get(), err); });
        CmdFile_error(3, 200, rsp, err);
    }
    level.ownResponseFile = own;
    finishLine(err);
    reader.levels.push_back(std::move(level));
    reader.redeliver = false;
    RspFile_included(name, rsp, !own, err);
    return runLocalCommands(err);
}

void endIncludeImpl(ErrWord& err) {
    Level& level = reader.levels.back();
    if (level.ownResponseFile) RspFile_pop(err);
    Err_protect([&] { Scan_close(level.scanner.get(), err); });
    reader.levels.pop_back();
    reader.redeliver = false;
    const Level& outer = reader.levels.back();
    if (!outer.chsName.empty()) loadCharset(outer.chsName, outer.chsLanguage, err);
}

} // namespace

short CmdFile_readToken(const ScanDelim* table, short count, char* out, long* number,
                        ErrWord& err) {
    err = 0;
    if (reader.redeliver) {
        reader.redeliver = false;
        std::memcpy(out, reader.lastText, sizeof reader.lastText);
        if (number) *number = reader.lastNumber;
        return reader.lastCode;
    }
    if (reader.levels.empty()) Err_fail(err, ERR_FILE_STATE);
    short code = 0;
    long value = 0;
    ErrWord raised = Err_protect(
        [&] { code = Scan_nextToken(top(), table, count, out, kTokenMax, &value, err); });
    if (raised == 85) {
        Scanner* s = top();
        std::string start = s->tokenStart ? std::string(s->tokenStart).substr(0, 256) : "";
        reader.lastCode = TOK_WORD;
        CmdFile_error(8, 201, start.c_str(), err);
    }
    if (raised != 0) Err_fail(err, raised);
    reader.lastCode = code;
    reader.lastNumber = value;
    std::memcpy(reader.lastText, out, std::strlen(out) + 1);
    if (number) *number = value;
    return code;
}

short CmdFile_rescanToken(const ScanDelim* table, short count, char* out, ErrWord& err) {
    err = 0;
    reader.redeliver = false;
    long value = 0;
    short code = 0;
    ErrWord raised = Err_protect(
        [&] { code = Scan_rescanToken(top(), table, count, out, kTokenMax, &value, err); });
    if (raised == 85) CmdFile_error(8, 201, "", err);
    if (raised != 0) Err_fail(err, raised);
    reader.lastCode = code;
    reader.lastNumber = value;
    std::memcpy(reader.lastText, out, std::strlen(out) + 1);
    return code;
}

bool CmdFile_atLineStart() {
    return !reader.levels.empty() && top()->tokenNumber == 1;
}

void CmdFile_dropLine(ErrWord& err) {
    err = 0;
    reader.redeliver = false;
    Scan_nextLine(top(), err);
    reader.lastCode = TOK_END_OF_LINE;
}

long CmdFile_readNumber(ErrWord& err) {
    char text[kTokenMax];
    long number = 0;
    if (CmdFile_readToken(CmdValueTable, 4, text, &number, err) != TOK_NUMBER)
        CmdFile_error(2, 203, text, err);
    return number;
}

void CmdFile_readString(char* out, ErrWord& err) {
    long number = 0;
    if (CmdFile_readToken(CmdValueTable, 4, out, &number, err) != CMD_TOKEN_QUOTED)
        CmdFile_error(2, 203, out, err);
}

void CmdFile_expectColon(ErrWord& err) {
    char text[kTokenMax];
    long number = 0;
    if (CmdFile_readToken(CmdKeywordTable, 3, text, &number, err) != CMD_TOKEN_COLON)
        CmdFile_error(2, 202, text, err);
}

void CmdFile_error(short exitCode, short number, const char* tokenText, ErrWord& err) {
    err = 0;
    short token = 0, line = 0, column = 0;
    std::string name;
    if (!reader.levels.empty()) {
        Err_protect([&] { Scan_position(top(), &token, &line, &column, err); });
        name = reader.levels.back().name;
    }
    RspFile_errorAt(name.c_str(), line, column, tokenText, exitCode, 0, number, err);
    if (exitCode != 0) Err_fail(err, CMD_ABORT);
}

bool CmdFile_checkDirectory(char* buffer, short size, bool* exists, const char* text) {
    std::string dir = text ? text : "";
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    *exists = false;
    if (size < 2 || dir.size() + 2 > static_cast<size_t>(size)) return false;
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    ErrWord err = 0;
    Err_protect([&] { *exists = !dir.empty() && OSint_access(buffer, 0, err) == 1; });
    // A directory outside the current one is as good as none.
    if (*exists && !CmdFile_mayWriteInto(buffer)) *exists = false;
    std::strcat(buffer, "\\");
    return true;
}

void CmdFile_charsetMessage(short number, const char* text1, const char* text2, long number1,
                            long number2) {
    if (number < 100) return;
    char message[257] = "";
    Log_enter();
    Msg_select(3024, number);
    Msg_format(message, text1 ? text1 : "", text2 ? text2 : "", number1, number2);
    Log_leave();
    ErrWord err = 0;
    Err_protect([&] {
        RspFile_errorLine(text1, 0, static_cast<short>(number1), text2,
                          static_cast<short>(number >= 200 ? 3 : 0), 3024, number, message, err);
    });
}

char driver::cmdFirstPass(const char* fileName, ErrWord& err) {
    err = 0;
    reader.redeliver = false;
    openLevel(fileName, err);
    bool found = false;
    ErrWord code = Err_protect([&] { found = runLocalCommands(err); });
    if (code != 0) Err_fail(err, code);
    return found ? 1 : 0;
}

short CmdFile_nextOperation(ErrWord& err) {
    err = 0;
    short result = OP_END;
    ErrWord code = Err_protect([&] {
        if (!reader.logonReturned) {
            reader.logonReturned = true;
            result = OP_LOGON;
            return;
        }
        if (!reader.passwordConsidered) {
            reader.passwordConsidered = true;
            if (*Sess_newPassword()) {
                result = OP_CHANGE_PASSWORD;
                return;
            }
        }
        if (reader.pendingInclude) {
            reader.pendingInclude = false;
            include(err);
        }
        if (reader.pendingEndInclude) {
            reader.pendingEndInclude = false;
            endIncludeImpl(err);
        }
        if (CmdFile_pendingListCode() != OP_END) {
            result = CmdFile_pendingListCode();
            return;
        }
        char text[kTokenMax];
        long number = 0;
        for (;;) {
            short token = CmdFile_readToken(CmdKeywordTable, 3, text, &number, err);
            if (token == TOK_END_OF_INPUT) {
                if (reader.levels.size() > 1) {
                    reader.pendingEndInclude = true;
                    result = OP_INCLUDE;
                } else {
                    result = OP_END;
                }
                return;
            }
            if (token == TOK_END_OF_LINE) continue;
            if (!CmdFile_atLineStart()) {
                CmdFile_dropLine(err);
                continue;
            }
            int op = isWordish(token) ? indexOf(kOperationKeywords, text) : -1;
            if (op >= 0) {
                result = static_cast<short>(op);
                return;
            }
            if (isWordish(token) && equalNoCase(text, "INCLUDE")) {
                reader.pendingInclude = true;
                result = OP_INCLUDE;
                return;
            }
            CmdFile_error(0, 100, text, err);
            CmdFile_dropLine(err);
        }
    });
    if (code == CMD_ABORT) return OP_END;
    if (code != 0) Err_fail(err, code);
    return result;
}

void CmdFile_close(ErrWord& err) {
    err = 0;
    if (reader.levels.empty()) return;
    Level& level = reader.levels.back();
    if (level.ownResponseFile) Err_protect([&] { RspFile_pop(err); });
    Err_protect([&] { Scan_close(level.scanner.get(), err); });
    reader.levels.pop_back();
    reader.redeliver = false;
    if (reader.levels.empty()) {
        reader.logonReturned = reader.passwordConsidered = false;
        reader.pendingInclude = reader.pendingEndInclude = false;
        reader.textFormatSeen = false;
    }
}

void driver::cmdCloseAll(ErrWord& err) {
    err = 0;
    while (!reader.levels.empty()) {
        Level& level = reader.levels.back();
        Err_protect([&] { Scan_close(level.scanner.get(), err); });
        reader.levels.pop_back();
    }
    reader.redeliver = false;
}

int CmdFile_depth() {
    return reader.levels.empty() ? 0 : static_cast<int>(reader.levels.size()) - 1;
}

void CmdFile_reset() {
    CmdFile_dropPendingList();
    ErrWord err = 0;
    driver::cmdCloseAll(err);
    reader = Reader{};
    CmdFile_resetProtected();
}
