// The main run: from the command line to the exit code.
#include "runtime/mainrun.h"

#include "runtime/logfile.h"
#include "runtime/logger.h"
#include "runtime/mbufio.h"
#include "runtime/osi.h"
#include "runtime/osint.h"
#include "runtime/profile.h"
#include "runtime/scanner.h"
#include "runtime/session_services.h"
#include "runtime/shell.h"
#include "runtime/strfunc.h"

#include "platform/file.h"
#include "platform/path.h"
#include "runtime/mbufspill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char userName[43];
char password[43];
char ownAddress[257];
char msPassword[64];
char newPassword[63];
char language[3];

short exitCode = 0;
SessionSettings settings;
FILE* secretInput = nullptr;
bool secretInputSet = false;

bool rspOpened = false, cmdOpened = false, catalogueOpened = false, logOpened = false;
bool entitiesBuilt = false;
// The OSI run of the session is under way.
bool runActive = false;

struct Attribute {
    const char* name;
    bool fetch;
    bool list;
};
const Attribute attributes[14] = {
    {"ThisIPM", false, true},
    {"P2Subject", false, true},
    {"P2Originator", false, true},
    {"ContentLength", true, true},
    {"Priority", true, true},
    {"SubmissionTime", true, true},
    {"CreationTime", true, true},
    {"P7Originator", true, true},
    {"P7Envelope", true, false},
    {"", false, false},
    {"", false, false},
    {"", false, false},
    {"", false, false},
    {"", false, false},
};

void wipe(char* s, size_t n) {
    volatile char* p = s;
    for (size_t i = 0; i < n; ++i)
        p[i] = 0;
}

void setDefaults() {
    settings.selectorLimit = 0;
    settings.acknowledgeAutomatically = true;
    settings.deleteAfterFetch = false;
    std::memset(settings.fetchSelection, 0, sizeof settings.fetchSelection);
    std::memset(settings.listSelection, 0, sizeof settings.listSelection);
}

// One line of the protected channel, without its line end.
void readSecretLine(char* out, size_t size) {
    out[0] = '\0';
    FILE* in = secretInputSet ? secretInput : stdin;
    if (!in) return;
    char line[128];
    if (!std::fgets(line, sizeof line, in)) return;
    line[std::strcspn(line, "\r\n")] = '\0';
    Str_copyCut(out, line, static_cast<int>(size));
    wipe(line, sizeof line);
}

void fatal(short status, const char* text) {
    ErrWord err = 0;
    RspFile_fatalError(status, text, err);
}

[[noreturn]] void giveUp(ErrWord& err) {
    Err_fail(err, ERR_MAIN_GIVES_UP);
}

void cannotOpen(short status, const char* path, ErrWord& err) {
    char text[257];
    Main_cannotOpenText(text, sizeof text, path);
    fatal(status, text);
    giveUp(err);
}

bool exists(const char* path) {
    std::string native = plat::path_native(path);
    return plat::file_exists(native) && !plat::dir_exists(native);
}

void parseSelection(const char* text, char* flags, bool fetch, ErrWord& err) {
    err = 0;
    std::memset(flags, 0, 13);
    static const ScanDelim blanks[] = {{' ', SCAN_SINGLE, 0, 0}, {'\t', SCAN_SINGLE, 0, 0}};
    Scanner s;
    Scan_open(&s, nullptr, text, SCAN_CONTINUE, err);
    char word[SCAN_LINE_MAX + 1];
    long number = 0;
    for (;;) {
        short t = Scan_nextToken(&s, blanks, 2, word, sizeof word, &number, err);
        if (t == TOK_END_OF_LINE || t == TOK_END_OF_INPUT) break;
        short row = -1;
        bool allowed = Main_attributeIndex(word, &row) &&
                       (fetch ? attributes[row].fetch : attributes[row].list);
        if (!allowed) {
            Scan_close(&s, err);
            fatal(2, Msg_mainText(213, word, 0));
            giveUp(err);
        }
        flags[row] = 1;
    }
    Scan_close(&s, err);
    if (fetch)
        for (int r = 9; r <= 12; ++r)
            flags[r] = 1;
}

bool readSetting(const char* const* sections, const char* key, char* value, short size,
                 ErrWord& err) {
    Prof_get(sections, key, value, size, err);
    bool found = err == 0;
    err = 0;
    return found;
}

void startUp(short argc, char** argv, ErrWord& err) {
    Log_initErrorQueue();

    // Options.
    int i = 1;
    bool valid = true;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (Str_icmp(argv[i], "-V") == 0) continue;
        if (Str_icmp(argv[i], "-PATH") == 0 && i + 1 < argc) {
            ++i;
            if (Err_protect([&] { Path_setWorkDir(argv[i], err); }) != 0) valid = false;
            continue;
        }
        valid = false;
        break;
    }
    bool pathGiven = false;
    for (int k = 1; k < i; ++k)
        if (Str_icmp(argv[k], "-PATH") == 0) pathGiven = true;
    if (!valid || argc - i < 2) {
        Main_usage(argc > 0 ? argv[0] : "");
        Exit_setCode(2);
        giveUp(err);
    }
    const char* commandFile = argv[i];
    const char* responseFile = argv[i + 1];
    const char* user = i + 2 < argc ? argv[i + 2] : nullptr;

    Disp_printf("");

    ErrWord code = Err_protect([&] { RspFile_open(responseFile, err); });
    if (code >= ERR_FILE_STATE && code <= ERR_FILE_IO && code != ERR_FILE_DIRECTION) {
        Exit_setCode(2);
        giveUp(err);
    }
    if (code != 0) Err_fail(err, code);
    rspOpened = true;

    if (!pathGiven && argc > 0) {
        char dir[80] = "";
        Path_getWorkDir(dir, sizeof dir, err);
        std::string program = argv[0];
        size_t slash = program.find_last_of("\\/");
        if (dir[0] == '\0' && slash != std::string::npos)
            Path_setWorkDir(program.substr(0, slash + 1).c_str(), err);
    }

    // Profiles.
    std::string failedPath;
    code = Err_protect([&] {
        char path[80];
        Path_make(Cfg_profileFileName(), path, sizeof path, err);
        failedPath = path;
        if (!exists(path)) Err_fail(err, 92);
        Prof_push(path, err);
        static const char* const communication[] = {"communication", nullptr};
        Prof_setSections(communication, err);
        char service[78] = "";
        std::string userSection = std::string("user.") + (user ? user : "");
        const char* withUser[] = {userSection.c_str(), "communication", nullptr};
        readSetting(user ? withUser : communication, "ServiceProfile", service, sizeof service,
                    err);
        if (service[0]) {
            std::string name = std::string(service) + ".prf";
            char servicePath[80];
            failedPath = name;
            Path_make(name.c_str(), servicePath, sizeof servicePath, err);
            failedPath = servicePath;
            if (!exists(servicePath)) Err_fail(err, 92);
            Prof_push(servicePath, err);
        }
    });
    if (code == 92) cannotOpen(3, failedPath.c_str(), err);
    if (code != 0) Err_fail(err, code);

    // Catalogue.
    char lang[8] = "EN";
    readSetting(nullptr, "Message_Language", lang, sizeof lang, err);
    if (std::strlen(lang) != 2) std::strcpy(lang, "EN");
    Main_openCatalogue(lang, err);
    catalogueOpened = true;

    // Log.
    char logName[257] = "dorn.log";
    readSetting(nullptr, "LogFile", logName, sizeof logName, err);
    char logPath[78];
    Path_make(logName, logPath, sizeof logPath, err);
    code = Err_protect([&] {
        LogFile_open(logPath, 0);
        logOpened = true;
        char banner[256];
        Main_banner(banner);
        LogFile_timestamp();
        LogFile_write(" ");
        LogFile_write(banner);
        LogFile_endLine();
        LogFile_endLine();
    });
    if (code >= ERR_FILE_STATE && code <= ERR_FILE_IO) Main_logonError(3, 200, logPath, err);
    if (code != 0) Err_fail(err, code);

    // Long TSDUs go to spill files of the work directory; those of a run
    // ended by force are removed.
    MbufSpill_enable(true);

    // Log-on.
    if (user) {
        char given[43];
        readSecretLine(given, sizeof given);
        readSecretLine(newPassword, sizeof newPassword);
        Sess_setUserName(user);
        Sess_setPassword(given);
        wipe(given, sizeof given);
        char usersPath[80];
        Path_make(Cfg_userFileName(), usersPath, sizeof usersPath, err);
        LogonRecord rec{};
        int found = Users_lookup(userName, password, usersPath, &rec);
        if (found == 1) cannotOpen(3, usersPath, err);
        if (found == -1) Main_logonError(5, 211, userName, err);
        if (found == -2 || found != 0) Main_logonError(4, 210, userName, err);
        char name[43], pass[43];
        Str_copyCut(name, userName, sizeof name);
        Str_copyCut(pass, password, sizeof pass);
        Sess_setFromUserRecord(name, pass, rec);
        wipe(pass, sizeof pass);
        wipe(rec.msPassword, sizeof rec.msPassword);

        Err_protect([&] {
            long limit = 0;
            Prof_readNumber("Selector_Limit", &limit, err);
            settings.selectorLimit = limit;
        });
        char text[257] = "automatically";
        readSetting(nullptr, "Acknowledge_Mode", text, sizeof text, err);
        settings.acknowledgeAutomatically = Str_icmp(text, "MANUALLY") != 0;
        std::strcpy(text, "nodelete");
        readSetting(nullptr, "MS_Autodelete", text, sizeof text, err);
        settings.deleteAfterFetch = Str_icmp(text, "DELETE") == 0;
        std::strcpy(text, "ContentLength Priority P7Originator SubmissionTime CreationTime");
        readSetting(nullptr, "P7_Fetch_Attributes", text, sizeof text, err);
        Main_parseFetchAttributes(text, err);
        std::strcpy(
            text,
            "P7Originator P2Subject ContentLength Priority ThisIPM SubmissionTime CreationTime");
        readSetting(nullptr, "P7_List_Attributes", text, sizeof text, err);
        Main_parseListAttributes(text, err);
    }

    // Local commands.
    char p7Follows = 0;
    code = Err_protect([&] {
        cmdOpened = true;
        p7Follows = CmdFile_firstPass(commandFile, err);
    });
    if (code == 80 || code == 81) Main_logonError(3, 200, commandFile, err);
    if (code != 0) Err_fail(err, code);

    // The session.
    if ((p7Follows || newPassword[0]) && user) {
        OsiLoopHooks hooks = {MainTask_isFinished, MainTask_checkStopRequest, MainTask_reportAbort,
                              Shell_pumpBetweenSlices};
        OSI_setLoopHooks(hooks);
        entitiesBuilt = true;
        OSI_initEntities(1, err);
        OSI_schedule(9, 0);
        OSI_readTimeSlice(-1, err);
        runActive = true;
        OSI_run(-1, 5, err);
        runActive = false;
    }
}

} // namespace

void Exit_setCode(short code) {
    if (exitCode == 0 && code != 0) exitCode = Exit_mapCode(code);
}
short Exit_code() {
    return exitCode;
}
short Exit_mapCode(short code) {
    return code == 11 ? 255 : code;
}
void Exit_reset() {
    exitCode = 0;
}

SessionSettings& Main_settings() {
    return settings;
}

void Main_setSecretInput(FILE* input) {
    secretInput = input;
    secretInputSet = true;
}

void Sess_setUserName(const char* text) {
    Str_copyCut(userName, text, 43);
}
void Sess_setPassword(const char* text) {
    Str_copyCut(password, text, 43);
}
void Sess_setNewPassword(const char* text) {
    Str_copyCut(newPassword, text, 63);
}
void Sess_setLanguage(const char* text) {
    Str_copyCut(language, text, 3);
}
void Sess_setOwnAddress(const char* text) {
    ErrWord err = 0;
    Mbuf buf;
    Mbuf_init(&buf);
    std::string result = text;
    if (Err_protect([&] {
            Mbuf_appendString(&buf, text, err);
            OrText_normalise(&buf, err);
            char out[257];
            uint32_t n = 256;
            Mbuf_read(&buf, out, n, false, err);
            result.assign(out, n);
        }) != 0)
        result = text;
    Err_protect([&] { Mbuf_free(&buf, err); });
    Str_copyCut(ownAddress, result.c_str(), sizeof ownAddress);
}
void Sess_setMsPassword(const char* text) {
    wipe(msPassword, sizeof msPassword);
    Str_copyCut(msPassword, text, sizeof msPassword);
}
void Sess_setFromUserRecord(const char* user, const char* pass, const LogonRecord& rec) {
    Sess_setUserName(user);
    Sess_setPassword(pass);
    Sess_setOwnAddress(rec.ownAddress);
    Str_copyCut(msPassword, rec.msPassword, sizeof msPassword);
    Sess_setLanguage(rec.language);
}
const char* Sess_userName() {
    return userName;
}
const char* Sess_password() {
    return password;
}
const char* Sess_ownAddress() {
    return ownAddress;
}
const char* Sess_msPassword() {
    return msPassword;
}
const char* Sess_newPassword() {
    return newPassword;
}
const char* Sess_language() {
    return language;
}
void Sess_clear() {
    wipe(userName, sizeof userName);
    wipe(password, sizeof password);
    wipe(ownAddress, sizeof ownAddress);
    wipe(msPassword, sizeof msPassword);
    wipe(newPassword, sizeof newPassword);
    wipe(language, sizeof language);
}

void Main_cannotOpenText(char* out, short size, const char* path) {
    static const char* const format = "Cannot open file '%s'";
    int n = std::snprintf(out, static_cast<size_t>(size), format, path);
    if (n < 0 || n >= size) Str_copyCut(out, format, size);
}

void Main_banner(char* out) {
    std::snprintf(out, 256, "%s %s %s (%s) %s", "DORN", "1.0", "2026-12-26", "APS",
                  "X.400 P7 communication program");
}

void Main_usage(const char*) {
    Shell_aboutBox();
}

int Main_attributeIndex(const char* name, short* row) {
    for (short r = 0; r < 14; ++r) {
        if (attributes[r].name[0] && Str_icmp(name, attributes[r].name) == 0) {
            *row = r;
            return 1;
        }
    }
    return 0;
}

void Main_parseFetchAttributes(const char* text, ErrWord& err) {
    parseSelection(text, settings.fetchSelection, true, err);
}

void Main_parseListAttributes(const char* text, ErrWord& err) {
    parseSelection(text, settings.listSelection, false, err);
}

void Main_logonError(short code, short number, const char* text, ErrWord& err) {
    RspFile_errorAt("nul", 0, 0, text, code, 0, number, err);
    Err_fail(err, ERR_MAIN_GIVES_UP);
}

void Main_openCatalogue(const char* lang, ErrWord& err) {
    err = 0;
    char path[80] = "";
    auto tryOpen = [&](const char* code) {
        Path_make(Msg_catalogueFileName(code), path, sizeof path, err);
        return Err_protect([&] { Msg_openCatalogue(path); }) == 0;
    };
    bool opened = tryOpen(lang);
    if (!opened && Str_icmp(lang, "EN") != 0) opened = tryOpen("en");
    if (!opened) {
        char text[257];
        Main_cannotOpenText(text, sizeof text, path);
        fatal(3, text);
        Err_fail(err, ERR_MAIN_GIVES_UP);
    }
}

void Main_shutdown() {
    ErrWord err = 0;
    Err_protect([&] {
        if (Prof_topExists()) Prof_pop(err);
    });
    Err_protect([&] {
        if (Prof_topExists()) Prof_pop(err);
    });
    if (cmdOpened) Err_protect([&] { CmdFile_closeAll(err); });
    if (rspOpened) Err_protect([&] { RspFile_closeAll(err); });
    if (catalogueOpened) Err_protect([&] { Msg_closeCatalogue(); });
    if (logOpened) Err_protect([&] { LogFile_close(); });
    if (entitiesBuilt) {
        Err_protect([&] { MainTask_shutdown(); });
        Err_protect([&] { OSI_shutdown(); });
    }
    cmdOpened = rspOpened = catalogueOpened = logOpened = entitiesBuilt = false;
    Sess_clear();
}

int Main_execute(short argc, char** argv) {
    Exit_reset();
    setDefaults();
    Sess_clear();
    Prof_reset();
    Path_resetWorkDir();
    ErrWord err = 0;
    ErrWord code = Err_protect([&] { startUp(argc, argv, err); });
    runActive = false;
    if (code == ERR_NO_MEMORY) {
        Main_shutdown();
        return 7;
    }
    if (code != 0 && Exit_code() == 0) {
        Err_protect([&] {
            short severity, module, number;
            char text[258] = "";
            if (!Log_takeError(&severity, &module, &number, text, sizeof text)) text[0] = '\0';
            Msg_select(3100, 215);
            char expanded[257];
            Msg_format(expanded, text, "", code, 0);
            fatal(11, expanded);
        });
        Exit_setCode(11);
    }
    short result = Exit_code();
    Main_shutdown();
    return result;
}

void Main_endSession() {
    Shell_requestStop();
    if (!runActive || !Shell_betweenSlices()) return;
    ErrWord err = 0;
    OSI_runToEnd(err);
    runActive = false;
    short result = Exit_code();
    Main_shutdown();
    std::exit(result);
}

void Main_run(short argc, char** argv) {
    std::exit(Main_execute(argc, argv));
}
