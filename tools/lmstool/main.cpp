// lmstool: a command-line tool over a local message store, for tests,
// fixtures and a person repairing a store.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "lms/lms.h"
#include "msgsys/msgsys.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tool_catalogue.h"
#include "uaapi/uaapi.h"
#include "users/users.h"
#include "util/stream.h"

namespace {

// Parses a command line, runs one command on a message store or a user's store, and turns the
// outcome into an exit code. Commands starting with "ua-" go through run_ua and work in a
// user-agent session held by a UaTool; the others go through run and work on the handle g_lms,
// which main makes first and frees last. Verification and regeneration deliver their findings
// through callbacks, which print them and count them in shared globals, so a callback has to be
// installed before the check starts. The summary line, and for a verification the exit code as
// well, is then worked out from those counts.
const char* const kUsage =
    "usage: lmstool COMMAND DIR [ARGS]\n"
    "  create DIR [MAXFOLDERS NUMSYSFOLDERS DATASIZE]   make an empty store (128 32 196)\n"
    "  open DIR                  open the store and close it again\n"
    "  info DIR [-a]             the store's headers (-a: with the header sizes)\n"
    "  dump DIR                  attributes and open handles\n"
    "  folders DIR [-d]          folders with their counters (-d: deleted ones too)\n"
    "  entries DIR FOLDER        the entries of a folder\n"
    "  verify DIR [--repair] [--compact]   check the store and every folder\n"
    "  ua-create DIR USER        make the store of a user (DIR/USER) with its system folders\n"
    "  ua-letter DIR USER --to ADDR [--to ADDR]... --subject TEXT [--body FILE]... [--attach "
    "FILE]...\n"
    "            [--ask rn,nr,re,dn,nd] [--from ADDR]   a letter in the user's out-tray (text "
    "files as\n"
    "                            body parts, attachments as bilaterally defined ones; --ask: the\n"
    "                            answers asked of every recipient; --from: the originator shown,\n"
    "                            the user's own address, else the user name)\n"
    "  ua-submit DIR USER REFNO...   send letters of the out-tray (they join the send folder)\n"
    "  ua-file DIR USER REFNO FOLDER   put an entry in a folder as well (number or name)\n"
    "  ua-list DIR USER [FOLDER [--full]]  the user's folders, or a folder's entries (number or\n"
    "                            name); --full adds each entry's flags, size and In-Reply-To, "
    "each\n"
    "                            recipient's flags and each body part's reference\n"
    "  ua-body DIR USER REFNO PART   the content of a body part on standard output\n"
    "  ua-verify DIR USER [--repair]   check every entry against its header file and folders\n"
    "  ua-regenerate DIR USER    rebuild the user's store from its header files\n"
    "  --help                    this text\n"
    "A store is made in an existing directory, a user's store in an existing DIR.\n"
    "Exit codes: 0 done, 1 problems found (verify: left as they were or not repairable;\n"
    "ua-list: an entry that cannot be read), 2 usage error, 3 failed.\n";

// Exit codes (also in the usage text).
constexpr int kExitFindings = 1, kExitUsage = 2, kExitFailed = 3;

// A usage error names what was wrong with the command line.
int usage(const char* why) {
    std::fprintf(
        stderr,
        "lmstool: %s\nusage: lmstool COMMAND DIR [ARGS] (lmstool --help lists the commands)\n",
        why);
    // Returning the code, instead of ending the process here, lets a caller write "return
    // usage(...)" while main still closes and frees the store handle.
    return kExitUsage;
}

// Made in main before run is called and freed there afterwards. The commands without the ua-
// prefix open their store on it, and code_text falls back to it when g_context is null.
LmsHandle* g_lms = nullptr;
// The store whose context (last file, path) fills in the texts.
LmsHandle* g_context = nullptr;
// Raised by the event callbacks and never reset: one process runs one command, so the count
// belongs to a single verification or regeneration.
int g_problems = 0;
// Findings that a repair cannot mend: what they lost is gone.
int g_unrepairable = 0;
// Also the last index of the findings table in on_ua_event, where it bounds the lookup. An event
// added to that table has to move this limit or get a constant of its own.
constexpr int16_t kEvPartsLost = 8;

// A code with its text from the catalogue, "3501:13 text".
std::string code_text(ErrCode rc) {
    // The numeric form is built first, so there is something to print even when the catalogue
    // cannot be opened or has no text for the code.
    std::string out = std::to_string(err_class(rc)) + ":" + std::to_string(err_number(rc));
    MsgRec m{};
    const char* text = nullptr;
    if (MsInitMsg(&m, "en") == 0)
        text =
            LmsGetMessage(g_context ? g_context : g_lms, &m, static_cast<int16_t>(err_number(rc)),
                          static_cast<int16_t>(err_class_and_severity(rc)));
    // A text that only repeats the numeric form is dropped, so "3501:13" is not printed twice. The
    // text is copied into the result here, before the message record is released below.
    if (text && *text && out != text) out += std::string(" ") + text;
    // The record started zeroed, so the mark tells whether MsInitMsg set it up; only then is there
    // something to release.
    if (m.openMark1 == MsgOpenMark1) MsQuitMsg(&m);
    return out;
}

void report(const char* what, ErrCode rc) {
    std::fprintf(stderr, "lmstool: %s: %s\n", what, code_text(rc).c_str());
}

// Accepts a decimal number only if it fills the whole argument: "12" gives 12, while "12x" and an
// empty string are refused. On refusal *out keeps its old value. Callers that need a positive
// number test for that themselves.
bool parse_long(const char* s, int32_t* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    // The limits matter where long has 64 bits: 2147483648 fits there but not in an int32_t, and
    // the cast below would change it.
    if (!*s || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Runs f with a stream into a temporary file and copies what it wrote to
// the standard output.
ErrCode print_stream(const std::function<ErrCode(Stream*)>& f) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The random number keeps two runs at the same time from writing to the same temporary file,
    // short of a rare equal draw.
    fs::path path = fs::temp_directory_path(ec) /
                    ("lmstool-" + std::to_string(std::random_device{}()) + ".txt");
    Stream* s = StreamOpen(path.string().c_str(), "w");
    if (!s) {
        std::fprintf(stderr, "lmstool: cannot write %s\n", path.string().c_str());
        return err_runtime(0);
    }
    ErrCode rc = f(s);
    // The stream has to be closed before the file is read back, or text still in its buffer would
    // be missing from the output.
    StreamClose(s);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // The reader is closed first because Windows does not delete a file that is open this way. A
    // failed removal only sets ec and does not change the result.
    fs::remove(path, ec);
    // Whatever was written before a failure of f is still shown; the caller learns of the failure
    // from the returned code.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return rc;
}

// The same event number means different things by kind: event 3 is a bad index for kind 2 but a
// wrong entry total for kind 1. Null means the event is not a finding, and on_event then neither
// prints nor counts it.
const char* event_text(int kind, int event) {
    if (kind == 2) {
        switch (event) {
        case 2:
            return "the record carries another refno";
        case 3:
            return "the index points past the end of the data file";
        }
    } else if (kind == 1) {
        switch (event) {
        case 3:
            return "total entries differ (counted, stored)";
        case 4:
            return "total unread differ (counted, stored)";
        case 5:
            return "listed refno without a record";
        case 6:
            return "user entries differ (counted, stored)";
        case 7:
            return "unread user entries by kind differ (counted, stored)";
        case 8:
            return "listed entry without this folder's bit";
        case LmsEventFolderFileDamaged:
            return "folder file missing or damaged (folder, code)";
        case LmsEventFolderIndexShort:
            return "folder index cut short (folder, code)";
        }
    }
    return nullptr;
}

void TBXAPI on_event(int16_t kind, int16_t, int16_t event, int32_t v1, int32_t v2, const char*) {
    // The lookup doubles as the filter. A new kind of finding needs a text in event_text, or it
    // passes here silently and the exit code does not reflect it.
    const char* text = event_text(kind, event);
    if (!text) return;
    ++g_problems;
    if (kind == 1 && event == LmsEventFolderFileDamaged) {
        std::printf("  folder %ld: folder file missing or damaged: %s\n", static_cast<long>(v1),
                    code_text(static_cast<ErrCode>(v2)).c_str());
    } else if (kind == 1 && event == LmsEventFolderIndexShort) {
        // Its name is gone: ua-regenerate brings the folder back under its number.
        ++g_unrepairable;
        // Counted in both totals: the unrepairable findings are a part of g_problems, which lets
        // verify_summary subtract one from the other.
        std::printf("  folder %ld: past the end of the folder index lms.fld (ua-regenerate brings "
                    "it back)\n",
                    static_cast<long>(v1));
    } else {
        std::printf("  %s: %ld %ld\n", text, static_cast<long>(v1), static_cast<long>(v2));
    }
}

// The last line of a verification; exit 1 for findings left as they were.
int verify_summary(bool repair) {
    // With 3 problems, 1 of them unrepairable, a repair run prints "3 problems, 2 repaired, 1 not
    // repairable" and gives exit code 1. With none unrepairable it prints "3 problems repaired"
    // and gives 0. Without repair the line is just "3 problems" and the code is 1.
    std::printf("%d problem%s", g_problems, g_problems == 1 ? "" : "s");
    if (repair && g_problems && !g_unrepairable) std::printf(" repaired");
    if (repair && g_unrepairable)
        std::printf(", %d repaired, %d not repairable", g_problems - g_unrepairable,
                    g_unrepairable);
    std::printf("\n");
    return (g_problems && !repair) || g_unrepairable ? kExitFindings : 0;
}

// On success the store stays open on g_lms and the caller has to close it. A failure has already
// been reported, so the caller only passes the exit code on.
int open_store(const char* dir, bool readOnly) {
    char flags = readOnly ? 1 : 0;
    if (ErrCode rc = LmsOpen(g_lms, dir, &flags)) {
        report("open", rc);
        return kExitFailed;
    }
    return 0;
}

// Every folder, also one whose folder file cannot give its counters.
int cmd_folders(LmsHandle* lms, bool withDeleted) {
    // Two sets of read flags: the first reads a folder without its counters, with 16 added to
    // include deleted folders; the second asks for the counters, which need a readable folder
    // file.
    char names = static_cast<char>(withDeleted ? 16 : 0), counters = 1;
    LmsFolderInfo info;
    std::vector<int32_t> numbers;
    // The walk stops at the first read that does not return 0. It therefore leaves the counters
    // out, since a damaged folder file would otherwise end the list early and hide the folders
    // after it.
    for (int32_t c = LmsPosFirst; LmsFlRead(lms, c, &names, &info) == 0; c = LmsPosNext)
        numbers.push_back(info.number);
    std::printf("%6s %-19s %8s %8s %8s %8s  %s\n", "number", "name", "total", "unread", "user",
                "flags", "description");
    int result = 0;
    for (int32_t n : numbers) {
        if (ErrCode rc = LmsFlRead(lms, n, &counters, &info)) {
            // The read with counters failed, so the folder is read once more without them to have
            // its name for the damage line. The listing then goes on with the next folder, and the
            // exit code tells that something was found.
            LmsFlRead(lms, n, &names, &info);
            std::printf("%6ld %-19s damaged: %s\n", static_cast<long>(n), info.name,
                        code_text(rc).c_str());
            result = kExitFindings;
            continue;
        }
        std::printf("%6ld %-19s %8ld %8ld %8ld %8lx  %s\n", static_cast<long>(info.number),
                    info.name, static_cast<long>(info.totalEntries),
                    static_cast<long>(info.totalUnread), static_cast<long>(info.userEntries),
                    static_cast<unsigned long>(info.flags), info.description);
    }
    return result;
}

// Lists one folder by walking its refnos and reading each record from the store. An entry that
// cannot be read gets a line of its own and changes the exit code, but does not stop the walk.
int cmd_entries(int32_t folder) {
    int32_t h = 0;
    if (ErrCode rc = LmsFlOpen(g_lms, folder, &h)) {
        report("folder", rc);
        return kExitFailed;
    }
    int32_t dataSize = 0;
    int16_t ds = 0;
    // The attribute is read as a 2-byte value, so it goes into an int16_t first and is widened
    // afterwards.
    LmsRAttr(g_lms, 3501 << 16 | 24, 0, &ds, 2, nullptr);
    dataSize = ds;
    // LmsRead is given no buffer size, so the buffer must hold a whole record: 16 bytes of header
    // and the store's data area. A data size of 196 makes it 212 bytes.
    std::vector<uint8_t> entry(16 + static_cast<size_t>(dataSize));
    std::printf("%10s %8s %8s %10s\n", "refno", "flags", "changes", "time");
    int32_t refno = 0;
    int rcode = 0;
    for (int32_t c = LmsPosFirst; LmsFlGetRefno(g_lms, h, c, &refno) == 0; c = LmsPosNext) {
        ErrCode rc = LmsRead(g_lms, refno, entry.data(), nullptr);
        if (rc) {
            std::printf("%10ld unreadable (%u:%u)\n", static_cast<long>(refno), err_class(rc),
                        err_number(rc));
            rcode = kExitFindings;
            continue;
        }
        LmsEntryHeader hd;
        // Copied out because a byte buffer may not be treated as a header structure in place; only
        // the leading part of the record is needed here.
        std::memcpy(&hd, entry.data(), sizeof hd);
        std::printf("%10ld %8lx %8ld %10ld\n", static_cast<long>(hd.refno),
                    static_cast<unsigned long>(hd.flags), static_cast<long>(hd.changeCount),
                    static_cast<long>(hd.time));
    }
    LmsFlClose(g_lms, &h);
    return rcode;
}

int cmd_verify(bool repair, bool compact) {
    // The callback's address is itself the attribute value, not a pointer to a variable holding
    // it. It is set before LmsVerify so that findings about the store as a whole are counted too.
    LmsWAttr(g_lms, 3501 << 16 | 14, 0, reinterpret_cast<const void*>(&on_event), 0, nullptr);
    char sflags = repair ? LmsVerifyRepair : 0;
    std::printf("store:\n");
    if (ErrCode rc = LmsVerify(g_lms, &sflags)) {
        report("verify", rc);
        return kExitFailed;
    }
    // Compacting applies to the folder checks only; the store check above gets the repair flag
    // alone.
    int32_t fflags = (repair ? LmsVerifyRepair : 0) | (compact ? LmsVerifyCompact : 0);
    char readFlags = 16;
    LmsFolderInfo info;
    std::vector<int32_t> folders;
    // The folder numbers are gathered before the first folder is checked, so no repair runs in the
    // middle of the walk. Flag 16 brings the deleted folders in as well.
    for (int32_t c = LmsPosFirst; LmsFlRead(g_lms, c, &readFlags, &info) == 0; c = LmsPosNext)
        folders.push_back(info.number);
    for (int32_t n : folders) {
        // This comes before LmsFlOpen because a missing or damaged folder file has to be found,
        // and mended when repairing, before the folder's contents can be opened and checked.
        if (ErrCode rc = LmsFlCheckFile(g_lms, n, &fflags)) {
            report("verify folder", rc);
            return kExitFailed;
        }
        int32_t h = 0;
        if (LmsFlOpen(g_lms, n, &h) != 0) continue;
        std::printf("folder %ld:\n", static_cast<long>(n));
        ErrCode rc = LmsFlVerify(g_lms, h, &fflags);
        // Closed before rc is looked at, so the handle is released on the failing path too.
        LmsFlClose(g_lms, &h);
        if (rc) {
            report("verify folder", rc);
            return kExitFailed;
        }
    }
    return verify_summary(repair);
}

int run_ua(const std::string& cmd, int argc, char** argv);

// A store is made in a directory that exists, or as a new directory in
// one: a mistyped path does not grow a tree of directories.
bool parent_exists(const char* dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(dir), ec).lexically_normal();
    // A path ending in a separator has an empty last part: for "a/new/" parent_path gives "a/new",
    // not "a". Taking the parent once here strips the separator, so the test below looks at the
    // right directory.
    if (!p.has_filename()) p = p.parent_path();
    // Accepts an existing directory or a new name directly inside one. With only /tmp present,
    // /tmp/new passes and /tmp/x/new is refused.
    if (fs::is_directory(p, ec) || fs::is_directory(p.parent_path(), ec)) return true;
    std::fprintf(stderr, "lmstool: no directory %s to make the store in\n",
                 p.parent_path().string().c_str());
    return false;
}

// Checks the whole command line before it opens anything, so a usage error leaves the store
// untouched. The create command is settled early because there is no store to open yet.
int run(int argc, char** argv) {
    if (argc >= 2 && std::strncmp(argv[1], "ua-", 3) == 0) return run_ua(argv[1], argc, argv);
    if (argc < 3) return usage(argc < 2 ? "no command" : "no store directory");
    std::string cmd = argv[1];
    const char* dir = argv[2];
    // The options each command takes; any other argument is refused.
    const std::vector<std::string> none, infoOptions{"-a"}, folderOptions{"-d"},
        verifyOptions{"--repair", "--compact"};
    // Looks at everything after the program name, the command and DIR. It returns 0 if each
    // argument is allowed; otherwise the message has been printed and the result is the exit code
    // to pass on.
    auto options = [&](const std::vector<std::string>& allowed) -> int {
        for (int i = 3; i < argc; ++i)
            if (std::find(allowed.begin(), allowed.end(), argv[i]) == allowed.end())
                return usage((std::string("not an option of ") + cmd + ": " + argv[i]).c_str());
        return 0;
    };
    auto flag = [&](const char* f) {
        for (int i = 3; i < argc; ++i)
            if (std::strcmp(argv[i], f) == 0) return true;
        return false;
    };
    if (cmd == "create") {
        int32_t v[3] = {128, 32, 196};
        // Counted with the program name and the command, DIR alone makes 3 arguments and DIR with
        // its three numbers makes 6. Giving only some of the numbers is refused.
        if (argc != 3 && argc != 6)
            return usage("create takes DIR alone or DIR MAXFOLDERS NUMSYSFOLDERS DATASIZE");
        // The test of argc is part of the loop condition, so with DIR alone the loop does not run
        // and the defaults stand.
        for (int i = 0; argc == 6 && i < 3; ++i)
            if (!parse_long(argv[3 + i], &v[i]))
                return usage((std::string("not a number: ") + argv[3 + i]).c_str());
        if (!parent_exists(dir)) return kExitFailed;
        if (ErrCode rc = LmsCreDb(g_lms, dir, v[0], v[1], v[2])) {
            report("create", rc);
            return kExitFailed;
        }
        return 0;
    }
    int bad = 0;
    if (cmd == "open" || cmd == "dump")
        bad = options(none);
    else if (cmd == "info")
        bad = options(infoOptions);
    else if (cmd == "folders")
        bad = options(folderOptions);
    else if (cmd == "verify")
        bad = options(verifyOptions);
    else if (cmd == "entries")
        bad = argc == 4 ? 0 : usage("entries takes DIR FOLDER");
    else
        return usage(("unknown command " + cmd).c_str());
    if (bad) return bad;
    int32_t folder = 0;
    if (cmd == "entries" && !parse_long(argv[3], &folder))
        return usage((std::string("not a folder number: ") + argv[3]).c_str());
    // Compacting writes to the store even when --repair is absent, so either option opens it for
    // writing; every other command here opens it read-only. With --compact alone, findings still
    // count as left as they were and give exit code 1.
    bool repair = flag("--repair") || flag("--compact");
    if (int rc = open_store(dir, !repair)) return rc;
    int result = 0;
    if (cmd == "info") {
        int32_t all = flag("-a") ? 1 : 0;
        if (ErrCode rc = print_stream([&](Stream* s) { return LmsInfo(g_lms, s, &all); })) {
            report("info", rc);
            result = kExitFailed;
        }
    } else if (cmd == "dump") {
        if (ErrCode rc = print_stream([&](Stream* s) { return LmsDump(g_lms, s); })) {
            report("dump", rc);
            result = kExitFailed;
        }
    } else if (cmd == "folders") {
        result = cmd_folders(g_lms, flag("-d"));
    } else if (cmd == "entries") {
        result = cmd_entries(folder);
    } else if (cmd == "verify") {
        result = cmd_verify(flag("--repair"), flag("--compact"));
    }
    // Each command past open_store ends here, also after a failure, because they set result and do
    // not return on their own.
    LmsClose(g_lms);
    return result;
}

// The user-agent commands: a user's store lies in DIR/USER.
const char* const kRecipientKinds[] = {
    "To", "Cc", "Bcc", "Reply-To", "From", "X400-Recipients", "Notification-Recipients"};

// Reports a nonzero code and returns true for it, so a call can stand directly in a condition. In
// a chain joined by &&, the calls after the first failure are not made.
bool failed(const char* what, ErrCode rc) {
    if (rc) report(what, rc);
    return rc != 0;
}

// A user name as every writer of the users file takes it; here it also
// names one directory below DIR, never another path.
bool valid_user(const std::string& user, std::string* why) {
    // The caller passes *why in empty, as the result is read from it: still empty means the name
    // is accepted. Separators are refused because the name is joined to DIR: "a/b" would lead two
    // levels down, and a colon can name a drive on Windows.
    users::NameCheck c = users::check_user_name(user);
    if (c != users::NameCheck::Ok)
        *why = users::name_check_text(c);
    else if (user.find_first_of("/\\:") != std::string::npos)
        *why = "the name holds / \\ or :";
    return why->empty();
}

// A fixed-width field may be filled to its last byte with no zero after it, so the length is
// searched only within the field.
std::string cut(const uint8_t* field, size_t size) {
    return std::string(reinterpret_cast<const char*>(field),
                       strnlen(reinterpret_cast<const char*>(field), size));
}

// Copies at most size - 1 bytes and writes no terminating zero. The record must be zeroed
// beforehand, as the callers do with {}; a text that is too long is cut without a message.
void put_text(uint8_t* field, size_t size, const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Reads through memcpy because the offset need not be aligned for T.
template <typename T> T field(const uint8_t* bytes, int offset) {
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

// Falls back to the address as it stands when no friendly name can be had, so there is still
// something to show.
std::string friendly(const std::string& address) {
    char out[100];
    if (UuGetFriendlyName(address.c_str(), 1, out, sizeof out) != 0) return address;
    return out;
}

// Owns the session and the user handle, so the early returns of the commands need no clean-up for
// these two. Call start first, then open, or store a handle in user directly as ua_create does.
// Handles opened below the user are not tracked here; the command closes those itself.
struct UaTool {
    UaSession* ua = nullptr;
    UaHandle user = 0;
    std::string path;
    ~UaTool() {
        // The user is closed while its session still exists. After that g_context is cleared,
        // because it points at the store of the session that UaExit ends, and code_text would
        // otherwise go on using it.
        if (user) UaClose(ua, &user);
        g_context = nullptr;
        if (ua) UaExit(ua);
    }
    // Checks the name before a path is made from it, then starts the session; no store is opened
    // yet. After a false result the reason has been printed.
    bool start(const char* dir, const std::string& name) {
        std::string why;
        if (!valid_user(name, &why)) {
            std::fprintf(stderr, "lmstool: not a user name: \"%s\": %s\n", name.c_str(),
                         why.c_str());
            return false;
        }
        path = (std::filesystem::path(dir) / name).string();
        ua = UaInit();
        if (!ua)
            std::fputs("lmstool: out of memory\n", stderr);
        else
            g_context = UaStore(ua);
        return ua != nullptr;
    }
    bool open(const std::string& name, int16_t access) {
        UaAttr items[] = {{UaAttrLmsPath, path.data(), 0, nullptr},
                          {UaAttrUsername, const_cast<char*>(name.c_str()), 0, nullptr}};
        // UaOpen is not given the path or the user name; they are set on the session first, and a
        // failure there skips the open.
        return !failed("user", UaWAttr(ua, 0, 2, items)) &&
               !failed("open", UaOpen(ua, &user, UaKindUser, 0, 0, access));
    }
};

int ua_create(const char* dir, const std::string& name) {
    UaTool t;
    if (!t.start(dir, name)) return kExitFailed;
    // The user's directory is made in DIR, which must exist.
    std::error_code ec;
    // Tests DIR itself and not its parent, since the user's directory is the new one. This differs
    // from the create command, where DIR may be the new directory.
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "lmstool: no directory %s to make the store in\n", dir);
        return kExitFailed;
    }
    UaAttr items[] = {{UaAttrLmsPath, t.path.data(), 0, nullptr},
                      {UaAttrUsername, const_cast<char*>(name.c_str()), 0, nullptr}};
    // The handle goes straight into t.user, so the destructor closes the user on both ways out.
    if (failed("create", UaCreate(t.ua, 0, UaKindUser, 2, items, nullptr, nullptr, &t.user)))
        return kExitFailed;
    return failed("system folders", UaCreateSystemFolders(t.ua)) ? kExitFailed : 0;
}

// A file named by --body or --attach, read whole while the options are parsed. An unreadable file
// therefore stops the command before any letter exists. The name is the last part of the path,
// without its directories.
struct BodyFile {
    std::string name, content;
    bool attachment;
};

int ua_letter(const char* dir, const std::string& name, int argc, char** argv) {
    std::vector<std::string> to;
    std::vector<BodyFile> bodies;
    std::string subject, from;
    bool haveSubject = false;
    uint8_t ask = 0;
    // Options come in pairs from the fifth argument on, each a word and its value, hence the step
    // of 2. An option without a value is refused even when its name is unknown.
    for (int i = 4; i < argc; i += 2) {
        std::string opt = argv[i];
        if (i + 1 >= argc) return usage(("no value for " + opt).c_str());
        std::string value = argv[i + 1];
        if (opt == "--to") {
            // The address field has 256 bytes and put_text keeps one for the terminating zero. A
            // longer address would be cut silently there, so it is refused here.
            if (value.empty() || value.size() > 255) {
                return usage(("an address has 1 to 255 characters: " + value).c_str());
            }
            to.push_back(value);
        } else if (opt == "--ask") {
            // Answers asked of every recipient: receipt, non-receipt,
            // reply, delivery report, no delivery report.
            const char* const words[] = {"rn", "nr", "re", "dn", "nd"};
            size_t start = 0;
            // The comparison is <= so that an empty last word is looked at as well: "rn," and an
            // empty value are both refused. For "rn,re" the words match positions 0 and 2, giving
            // ask the value 0x05; start then becomes 6, past the length of 5, and the loop ends.
            while (start <= value.size()) {
                size_t end = value.find(',', start);
                if (end == std::string::npos) end = value.size();
                std::string word = value.substr(start, end - start);
                size_t bit = 0;
                while (bit < 5 && word != words[bit])
                    ++bit;
                if (bit == 5) {
                    return usage(("not an answer (rn, nr, re, dn, nd): " + word).c_str());
                }
                ask |= static_cast<uint8_t>(1u << bit);
                start = end + 1;
            }
        } else if (opt == "--from") {
            if (value.empty() || value.size() >= UaSenderSize)
                return usage(("an originator has 1 to 79 characters: " + value).c_str());
            from = value;
        } else if (opt == "--subject") {
            subject = value;
            haveSubject = true;
        } else if (opt == "--body" || opt == "--attach") {
            std::error_code ec;
            std::ifstream in(value, std::ios::binary);
            // On some systems a directory opens as a stream without an error, so it has to be
            // ruled out separately.
            if (!in || std::filesystem::is_directory(value, ec)) {
                std::fprintf(stderr, "lmstool: cannot read %s\n", value.c_str());
                return kExitFailed;
            }
            std::string content((std::istreambuf_iterator<char>(in)), {});
            // The length is later passed to the library as an int32_t, which could not hold a
            // larger size.
            if (content.size() > static_cast<size_t>(INT32_MAX)) {
                std::fprintf(stderr, "lmstool: too large for a body part: %s\n", value.c_str());
                return kExitFailed;
            }
            bodies.push_back({std::filesystem::path(value).filename().string(), std::move(content),
                              opt == "--attach"});
        } else {
            return usage(("not an option of ua-letter: " + opt).c_str());
        }
    }
    // An empty subject is allowed as long as the option is given, so a flag is tested and not the
    // text.
    if (to.empty() || !haveSubject) return usage("ua-letter needs --to and --subject");

    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessWrite)) return kExitFailed;
    UaHandle folder = 0, entry = 0;
    if (failed("out-tray", UaOpen(t.ua, &folder, UaKindFolder, UaFolderOuttray, 0, UaAccessWrite)))
        return kExitFailed;
    UaEntryRecord rec{};
    rec.bytes[UaOffClass] = 2;
    rec.bytes[UaOffKind] = 1;
    rec.bytes[UaOffImportance] = 1;
    ua_rec_set_long(rec, UaOffStatus, static_cast<int32_t>(UaStatusDraft));
    put_text(rec.bytes + UaOffSubject, UaSubjectSize, subject);
    // The originator: the user's own O/R address when given, as the letters
    // that arrive carry theirs.
    put_text(rec.bytes + UaOffSender, UaSenderSize, from.empty() ? name : from);
    // The subject goes in twice: in the record, where it is cut to the width of its field, and
    // whole as an attribute of its own.
    UaAttr items[] = {{UaAttrEntryRecord, &rec, 0, nullptr},
                      {UaAttrSubject, subject.data(), 0, nullptr}};
    int32_t refno = 0;
    ErrCode rc = UaCreate(t.ua, folder, UaKindEntry, 2, items, &refno, nullptr, &entry);
    // The folder is needed only to create the entry in it. It is closed before rc is examined, so
    // a failed creation releases it as well.
    UaClose(t.ua, &folder);
    if (failed("letter", rc)) return kExitFailed;
    for (const std::string& address : to) {
        UaRecipient r{};
        put_text(r.bytes + RcOffAddress, 256, address);
        // The same set of requested answers is stored with every recipient; the command line has
        // no way to ask them of one alone.
        r.bytes[RcOffFlags] = ask;
        UaAttr item{UaAttrRecipient, &r, 0, nullptr};
        // A failure leaves the loop with rc set. The body-part loop below then does not start, and
        // the unfinished letter is removed.
        if ((rc = UaCreate(t.ua, entry, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr)))
            break;
    }
    for (size_t i = 0; !rc && i < bodies.size(); ++i) {
        const BodyFile& b = bodies[i];
        // Text with all bytes below 0x80 is stored as IA5, and a single byte such as 0xE5 makes it
        // accented. An empty file counts as plain, because all_of is true for an empty range. For
        // an attachment the outcome is not used.
        bool plain =
            std::all_of(b.content.begin(), b.content.end(), [](char c) { return (c & 0x80) == 0; });
        UaBodyPart bp{};
        int32_t type = b.attachment ? UaBodyBilateral : plain ? UaBodyIa5 : UaBodyAccented;
        std::memcpy(bp.bytes + BpOffType, &type, 4);
        put_text(bp.bytes + BpOffComment, BpOffReference - BpOffComment, b.name);
        UaAttr item{UaAttrBodyPart, &bp, 0, nullptr};
        UaHandle part = 0;
        if ((rc = UaCreate(t.ua, entry, UaKindBodyPart, 1, &item, nullptr, nullptr, &part))) break;
        UaAttr content{UaAttrContentFirst, const_cast<char*>(b.content.data()),
                       static_cast<int32_t>(b.content.size()), nullptr};
        rc = UaWAttr(t.ua, part, 1, &content);
        // The part is closed even when writing its content failed, and the first error is the one
        // kept. An error of the close itself also makes the letter fail.
        if (ErrCode crc = UaClose(t.ua, &part); !rc) rc = crc;
    }
    if (rc) {
        // A letter that cannot be written whole is not left half made.
        report("letter", rc);
        // The open handle is what UaRemove works on, so the entry must not be closed before this.
        // Only when the removal fails is it closed here.
        if (ErrCode rrc = UaRemove(t.ua, &entry)) {
            report("removing the unfinished letter", rrc);
            UaClose(t.ua, &entry);
        }
        return kExitFailed;
    }
    // The refno is printed only after the close has succeeded, so a script that reads it gets a
    // letter that was written completely.
    if (failed("letter", UaClose(t.ua, &entry))) return kExitFailed;
    std::printf("refno %ld\n", static_cast<long>(refno));
    return 0;
}

// Compares without regard to case. The casts matter because tolower is undefined for negative
// values, which a plain char can hold for letters outside ASCII.
bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // Equal only if both texts ended together, so "In" does not match "Inbox".
    return *a == *b;
}

// A folder by number or by name.
bool find_folder(LmsHandle* lms, const char* text, int32_t* number) {
    // A text that reads as a number is taken as one without looking it up; a number with no folder
    // behind it shows up only when the caller uses it.
    if (parse_long(text, number)) return true;
    char flags = 1;
    LmsFolderInfo info;
    for (int32_t c = LmsPosFirst; LmsFlRead(lms, c, &flags, &info) == 0; c = LmsPosNext)
        if (same_name(info.name, text)) {
            *number = info.number;
            return true;
        }
    std::fprintf(stderr, "lmstool: no folder %s\n", text);
    return false;
}

// Prints one entry with its recipients and body parts. An entry that cannot be read gives
// kExitFindings and not kExitFailed, so ua_list can go on with the rest and still tell of it in
// the exit code.
int ua_entry(UaSession* ua, int32_t refno, bool full) {
    UaHandle e = 0;
    if (failed("entry", UaOpen(ua, &e, UaKindEntry, refno, 0, UaAccessRead))) return kExitFindings;
    UaEntryRecord rec{};
    // A subject as long as a header line can hold.
    std::vector<char> subjectBuf(HdrTextMax + 2, 0);
    // The buffer is zeroed and its stated size is one byte short, which leaves room for a zero at
    // the end of the longest subject.
    char* subject = subjectBuf.data();
    UaAttr items[] = {
        {UaAttrEntryRecord, &rec, 0, nullptr},
        {UaAttrSubject, subject, static_cast<int32_t>(subjectBuf.size() - 1), nullptr}};
    if (failed("entry", UaRAttr(ua, e, -5, 3, 2, items))) {
        UaClose(ua, &e);
        return kExitFindings;
    }
    bool unread = ua_rec_long(rec, UaOffFlags) & LmsFlagUnreadMask;
    std::printf("refno %ld %s\n", static_cast<long>(refno), unread ? "unread" : "read");
    std::printf("  Subject: %s\n", subject);
    if (ErrCode status = static_cast<ErrCode>(ua_rec_long(rec, UaOffStatus)))
        std::printf("  Status: %s\n", code_text(status).c_str());
    if (ua_rec_is_message(rec))
        std::printf("  Originator: %s\n",
                    friendly(cut(rec.bytes + UaOffSender, UaSenderSize)).c_str());
    if (full) {
        int32_t flags = 0, size = 0;
        std::vector<char> inReplyTo(HdrTextMax + 2, 0);
        UaAttr more[] = {{UaAttrEntryFlags, &flags, 4, nullptr},
                         {UaAttrContentSize, &size, 4, nullptr},
                         {UaAttrInReplyTo, inReplyTo.data(),
                          static_cast<int32_t>(inReplyTo.size() - 1), nullptr}};
        // The additional values are optional: if they cannot be read, the three lines are left out
        // and the entry still counts as read.
        if (UaRAttr(ua, e, -5, 3, 3, more) == 0)
            std::printf("  Flags: 0x%08lX\n  Size: %ld\n  In-Reply-To: %s\n",
                        static_cast<unsigned long>(static_cast<uint32_t>(flags)),
                        static_cast<long>(size), inReplyTo.data());
    }
    UaRecipient r{};
    UaAttr ri{UaAttrRecipient, &r, 0, nullptr};
    // Starts at position -1 and continues with -3 for the following ones; the first read that does
    // not return 0 ends the list. The body parts below and the entries in ua_list are walked in
    // the same way.
    for (int32_t pos = -1; UaRAttr(ua, e, pos, 4, 1, &ri) == 0; pos = -3) {
        int16_t kind = field<int16_t>(r.bytes, RcOffKind);
        // A field's width is the distance to the offset of the field after it, so these
        // expressions depend on the order of the fields in the record.
        std::string address = cut(r.bytes + RcOffAddress, RcOffTel - RcOffAddress);
        std::string name = cut(r.bytes + RcOffName, RcOffAddress - RcOffName);
        // The kind comes from stored data and is used as an index, so it is held to the seven
        // names of kRecipientKinds; any other value prints as "?".
        std::printf("  %s: %s <%s>", kind >= 0 && kind <= 6 ? kRecipientKinds[kind] : "?",
                    (name.empty() ? friendly(address) : name).c_str(), address.c_str());
        if (full) std::printf(" flags 0x%02X", r.bytes[RcOffFlags]);
        std::printf("\n");
    }
    UaBodyPart bp{};
    UaAttr bi{UaAttrBodyPart, &bp, 0, nullptr};
    for (int32_t pos = -1; UaRAttr(ua, e, pos, 5, 1, &bi) == 0; pos = -3) {
        std::string comment = cut(bp.bytes + BpOffComment, BpOffReference - BpOffComment);
        int32_t size = field<int32_t>(bp.bytes, BpOffSize);
        // A size below zero is not shown. Otherwise it follows the name, as in "note.txt (12
        // bytes)", or stands alone when there is no name.
        if (size >= 0)
            comment +=
                (comment.empty() ? "" : " ") + std::string("(") + std::to_string(size) + " bytes)";
        std::printf("  Body %ld: %s %s", static_cast<long>(field<int32_t>(bp.bytes, BpOffNumber)),
                    cut(bp.bytes + BpOffTypeName, BpOffPath - BpOffTypeName).c_str(),
                    comment.c_str());
        if (full)
            std::printf(" type %ld reference %ld",
                        static_cast<long>(field<int32_t>(bp.bytes, BpOffType)),
                        static_cast<long>(field<int32_t>(bp.bytes, BpOffReference)));
        std::printf("\n");
    }
    UaClose(ua, &e);
    return 0;
}

int ua_list(const char* dir, const std::string& name, const char* folderText, bool full) {
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessRead)) return kExitFailed;
    if (!folderText) return cmd_folders(UaStore(t.ua), false);
    int32_t number = 0;
    if (!find_folder(UaStore(t.ua), folderText, &number)) return kExitFailed;
    UaHandle f = 0;
    if (failed("folder", UaOpen(t.ua, &f, UaKindFolder, number, 0, UaAccessRead)))
        return kExitFailed;
    // The refnos are collected and the folder closed before any entry is opened, so the walk
    // through the folder is not mixed with other reads.
    std::vector<int32_t> refnos;
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, 0, nullptr};
    ErrCode rc = 0;
    for (int32_t pos = -1; (rc = UaRAttr(t.ua, f, pos, 3, 1, &item)) == 0; pos = -3)
        refnos.push_back(ua_rec_refno(rec));
    UaClose(t.ua, &f);
    // The loop always ends with a nonzero code. Only the end-of-list code means that the folder
    // was read completely; any other one is reported as a failure.
    if (rc != UaErrEndOfList && failed("folder", rc)) return kExitFailed;
    int result = 0;
    for (int32_t refno : refnos)
        result |= ua_entry(t.ua, refno, full);
    return result;
}

int ua_submit(const char* dir, const std::string& name, int argc, char** argv) {
    std::vector<int32_t> refnos;
    // Every refno is checked before the session starts, so one mistyped number means that none of
    // the letters is sent.
    for (int i = 4; i < argc; ++i) {
        int32_t refno = 0;
        if (!parse_long(argv[i], &refno) || refno <= 0) {
            return usage((std::string("not a refno: ") + argv[i]).c_str());
        }
        refnos.push_back(refno);
    }
    if (refnos.empty()) return usage("ua-submit needs a REFNO");
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessWrite)) return kExitFailed;
    // Letters are submitted in the order given, and the first failure stops the run. Those
    // submitted before it stay submitted.
    for (int32_t refno : refnos) {
        UaHandle e = 0;
        if (failed("entry", UaOpen(t.ua, &e, UaKindEntry, refno, 0, UaAccessWrite)))
            return kExitFailed;
        ErrCode rc = UaSubmit(t.ua, e, 0, 0);
        // The close runs whether or not the submission succeeded, and the earlier error wins if
        // both fail.
        if (ErrCode crc = UaClose(t.ua, &e); !rc) rc = crc;
        if (failed("submit", rc)) return kExitFailed;
    }
    return 0;
}

int ua_file(const char* dir, const std::string& name, const char* refnoText,
            const char* folderText) {
    int32_t refno = 0;
    if (!parse_long(refnoText, &refno) || refno <= 0)
        return usage((std::string("not a refno: ") + refnoText).c_str());
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessWrite)) return kExitFailed;
    int32_t folder = 0;
    if (!find_folder(UaStore(t.ua), folderText, &folder)) return kExitFailed;
    UaHandle e = 0;
    if (failed("entry", UaOpen(t.ua, &e, UaKindEntry, refno, 0, UaAccessWrite))) return kExitFailed;
    // Writing the folder number to the open entry is what files it there. The command succeeds
    // only if the close that follows succeeds too.
    UaAttr item{UaAttrFolderNumber, &folder, 4, nullptr};
    ErrCode rc = UaWAttr(t.ua, e, 1, &item);
    if (ErrCode crc = UaClose(t.ua, &e); !rc) rc = crc;
    return failed("folder", rc) ? kExitFailed : 0;
}

// The content of body part PART of entry REFNO, as stored, on standard output.
int ua_body(const char* dir, const std::string& name, const char* refnoText, const char* partText) {
    int32_t refno = 0, part = 0;
    if (!parse_long(refnoText, &refno) || refno <= 0)
        return usage((std::string("not a refno: ") + refnoText).c_str());
    if (!parse_long(partText, &part) || part <= 0)
        return usage((std::string("not a body part number: ") + partText).c_str());
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessRead)) return kExitFailed;
    UaHandle e = 0, b = 0;
    if (failed("entry", UaOpen(t.ua, &e, UaKindEntry, refno, 0, UaAccessRead))) return kExitFailed;
    ErrCode rc = UaOpen(t.ua, &b, UaKindBodyPart, refno, part, UaAccessRead);
    // Without this, Windows would turn each line feed into two bytes and the output would differ
    // from the stored content.
    plat::stdout_binary();
    std::vector<char> buf(4096);
    int32_t got = 0;
    // Attribute 201 fetches the first piece and 202 each later one. If each read fills the
    // 4096-byte buffer as far as it can, a content of 10000 bytes arrives as 4096, 4096 and 1808
    // bytes, and a read that yields nothing ends the loop.
    for (uint32_t id = 201; !rc; id = 202) {
        UaAttr item{ua_id(id), buf.data(), static_cast<int32_t>(buf.size()), &got};
        // Reset before each read, so a call that succeeds without setting the length ends the loop
        // and does not print the previous piece again.
        got = 0;
        if ((rc = UaRAttr(t.ua, b, -5, 0, 1, &item)) || got <= 0) break;
        std::fwrite(buf.data(), 1, static_cast<size_t>(got), stdout);
    }
    // The part's handle is still 0 if its open failed. The part is closed before the entry it
    // belongs to.
    if (b) UaClose(t.ua, &b);
    UaClose(t.ua, &e);
    return failed("body part", rc) ? kExitFailed : 0;
}

void TBXAPI on_ua_event(int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2,
                        const char* text) {
    // Findings about the store itself share the wording and counting of on_event; the branch below
    // handles those about entries. Any other event is ignored.
    if (cls == static_cast<int16_t>(ClassStore)) {
        on_event(kind, cls, event, v1, v2, text);
    } else if (kind == 2 && cls == static_cast<int16_t>(ClassUserAgent) && event != 0) {
        // The findings of the entry check, by event number.
        static const char* const findings[] = {nullptr,
                                               "user entry without user bit",
                                               "header field missing",
                                               "X-QV-REFNO differs from the refno",
                                               "header file missing",
                                               "body-part file missing",
                                               "folders differ from the header's",
                                               "forwarded message missing",
                                               "parts lost with the header file"};
        ++g_problems;
        if (event == kEvPartsLost) ++g_unrepairable;
        // Event numbers outside the table, negative ones included, are still counted and printed,
        // under the general word "finding".
        const char* what = event > 0 && event <= kEvPartsLost ? findings[event] : "finding";
        std::string detail = text && *text ? text : "";
        // Paths in the form of this system.
        if (event == 4 || event == 5) detail = plat::path_native(detail);
        std::string value = event == 3 || event == 5 || event == 7 || event == kEvPartsLost
                                ? " " + std::to_string(v2)
                                : "";
        if (event == kEvPartsLost) {
            // For this event v2 is a count and is put into words, so the bare number is dropped.
            // With v1 12 and v2 2 the line reads "refno 12: parts lost with the header file: 2
            // recipients or body parts (event 8)".
            value.clear();
            detail = std::to_string(v2) +
                     (v2 == 1 ? " recipient or body part" : " recipients or body parts");
        }
        // A detail that only repeats the finding's own text is left out, along with the colon
        // before it.
        std::printf("  refno %ld: %s%s%s%s (event %d)\n", static_cast<long>(v1), what,
                    value.c_str(), detail.empty() || detail == what ? "" : ": ",
                    detail == what ? "" : detail.c_str(), event);
    }
}

int ua_verify(const char* dir, const std::string& name, bool repair) {
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, repair ? UaAccessWrite : UaAccessRead))
        return kExitFailed;
    // Assigning to a variable of the callback type first lets the compiler check the signature,
    // which the cast to void* below would hide.
    WormholeProc w = on_ua_event;
    UaAttr a{UaAttrWormhole, reinterpret_cast<void*>(w), 0, nullptr};
    if (failed("verify", UaWAttr(t.ua, 0, 1, &a))) return kExitFailed;
    int32_t flags = repair ? 0x08 : 0;
    if (failed("verify", UaVerifyLms(t.ua, &flags))) return kExitFailed;
    return verify_summary(repair);
}

// Raised by event 1 of a regeneration and shown in the last line as the number of header files
// read.
int g_regenerated = 0;

void TBXAPI on_regen_event(int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2,
                           const char* text) {
    // Only events of kind 4 from the user agent belong to the rebuilding itself. Everything else
    // goes to on_ua_event, which does its own counting, so the return keeps it from being counted
    // twice.
    if (kind != 4 || cls != static_cast<int16_t>(ClassUserAgent)) {
        on_ua_event(kind, cls, event, v1, v2, text);
        return;
    }
    const char* t = text ? text : "";
    switch (event) {
    case 0:
        std::printf("  cannot open %s (%s)\n", plat::path_native(t).c_str(),
                    code_text(err_runtime(static_cast<int>(v1))).c_str());
        break;
    case 1:
        ++g_regenerated;
        // Returns instead of breaking, because a file that was read is not a problem and must not
        // reach the count at the end. Unknown events leave the same way.
        return;
    case 2:
        std::printf("  %s: not stored (%s)\n", plat::path_native(t).c_str(),
                    code_text(static_cast<ErrCode>(v1)).c_str());
        break;
    case 3:
        std::printf("  %s: skipped\n", plat::path_native(t).c_str());
        break;
    case 10:
        std::printf("  record %ld: %s\n", static_cast<long>(v2), t);
        break;
    case 11:
        std::printf("  refno %ld: body part %ld missing, replaced\n", static_cast<long>(v1),
                    static_cast<long>(v2));
        break;
    case 12:
        std::printf("  refno %ld: forwarded message %ld missing, replaced\n", static_cast<long>(v1),
                    static_cast<long>(v2));
        break;
    default:
        return;
    }
    // Reached only by the cases that end in break, each of which has printed a line. A new case
    // has to choose between break and return accordingly.
    ++g_problems;
}

// A store whose database files are damaged or gone cannot be opened: it is
// regenerated closed, from its directory.
int ua_regenerate(const char* dir, const std::string& name) {
    UaTool t;
    if (!t.start(dir, name)) return kExitFailed;
    if (!std::filesystem::is_directory(t.path)) {
        std::fprintf(stderr, "lmstool: no store %s\n", t.path.c_str());
        return kExitFailed;
    }
    WormholeProc w = on_regen_event;
    // Path, user name and callback are all set on the session itself, since the open below may
    // fail and the regeneration has to manage without it.
    UaAttr items[] = {{UaAttrLmsPath, t.path.data(), 0, nullptr},
                      {UaAttrUsername, const_cast<char*>(name.c_str()), 0, nullptr},
                      {UaAttrWormhole, reinterpret_cast<void*>(w), 0, nullptr}};
    if (failed("user", UaWAttr(t.ua, 0, 3, items))) return kExitFailed;
    // A failure here is expected for a damaged store and is not reported. The handle is set back
    // to 0 so that the destructor does not try to close it.
    if (UaOpen(t.ua, &t.user, UaKindUser, 0, 0, UaAccessWrite) != 0) t.user = 0;
    if (failed("regenerate", UaRegenerate(t.ua))) return kExitFailed;
    std::printf("%d header file%s read, %d problem%s\n", g_regenerated,
                g_regenerated == 1 ? "" : "s", g_problems, g_problems == 1 ? "" : "s");
    // Problems met on the way are printed and counted but do not change the exit code, unlike in a
    // verification.
    return 0;
}

int run_ua(const std::string& cmd, int argc, char** argv) {
    // The name is compared before the arguments are counted, so a mistyped command is reported as
    // unknown and not as lacking DIR or USER. A new command needs an entry here as well as a
    // branch below.
    const char* const known[] = {"ua-create", "ua-letter", "ua-verify", "ua-regenerate",
                                 "ua-submit", "ua-file",   "ua-body",   "ua-list"};
    if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return cmd == k; }) ==
        std::end(known))
        return usage(("unknown command " + cmd).c_str());
    if (argc < 4) return usage((cmd + " needs DIR and USER").c_str());
    const char* dir = argv[2];
    std::string user = argv[3];
    // The count includes the program name and the command, so 4 stands for DIR and USER alone. A
    // nonzero result means that the usage message has already been printed.
    auto takes = [&](int count, const char* form) {
        return argc == count ? 0 : usage((cmd + " takes " + form).c_str());
    };
    if (cmd == "ua-create") return takes(4, "DIR USER") ? kExitUsage : ua_create(dir, user);
    if (cmd == "ua-letter") return ua_letter(dir, user, argc, argv);
    if (cmd == "ua-verify") {
        if (argc == 5 && std::strcmp(argv[4], "--repair") != 0)
            return usage((std::string("not an option of ua-verify: ") + argv[4]).c_str());
        if (argc > 5) return usage("ua-verify takes DIR USER [--repair]");
        // A fifth argument can only be --repair at this point, so its presence alone decides.
        return ua_verify(dir, user, argc == 5);
    }
    if (cmd == "ua-regenerate") return takes(4, "DIR USER") ? kExitUsage : ua_regenerate(dir, user);
    if (cmd == "ua-submit") return ua_submit(dir, user, argc, argv);
    if (cmd == "ua-file")
        return takes(6, "DIR USER REFNO FOLDER") ? kExitUsage
                                                 : ua_file(dir, user, argv[4], argv[5]);
    if (cmd == "ua-body")
        return takes(6, "DIR USER REFNO PART") ? kExitUsage : ua_body(dir, user, argv[4], argv[5]);
    bool full = argc == 6 && std::strcmp(argv[5], "--full") == 0;
    if (argc > 6 || (argc == 6 && !full)) return usage("ua-list takes DIR USER [FOLDER [--full]]");
    // Without a folder argument the null pointer makes ua_list print the folders instead of
    // entries.
    return ua_list(dir, user, argc >= 5 ? argv[4] : nullptr, full);
}
} // namespace

int main(int argc, char** argv) {
    tool_find_catalogue();
    g_lms = LmsInit();
    if (!g_lms) {
        std::fputs("lmstool: out of memory\n", stderr);
        return kExitFailed;
    }
    // Handled before run, which would take a lone --help for a command without its DIR. The handle
    // already exists by now, so this way out frees it too.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        LmsFinal(g_lms);
        return 0;
    }
    // The result is kept until the handle has been closed and freed, so every command passes
    // through the same clean-up whatever its exit code.
    int rc = run(argc, argv);
    LmsClose(g_lms);
    LmsFinal(g_lms);
    return rc;
}
