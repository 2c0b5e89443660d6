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

#include "lms/lms.h"
#include "msgsys/msgsys.h"
#include "platform/file.h"
#include "uaapi/uaapi.h"
#include "util/stream.h"

namespace {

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
    "  ua-letter DIR USER --to ADDR [--to ADDR]... --subject TEXT [--body FILE]... [--attach FILE]...\n"
    "            [--ask rn,nr,re,dn,nd]   a letter in the user's out-tray (text files as body parts,\n"
    "                            attachments as bilaterally defined ones; --ask: the answers\n"
    "                            asked of every recipient)\n"
    "  ua-submit DIR USER REFNO...   send letters of the out-tray (they join the send folder)\n"
    "  ua-file DIR USER REFNO FOLDER   put an entry in a folder as well (number or name)\n"
    "  ua-list DIR USER [FOLDER] the user's folders, or a folder's entries (number or name)\n"
    "  ua-body DIR USER REFNO PART   the content of a body part on standard output\n"
    "  ua-verify DIR USER [--repair]   check every entry against its header file and folders\n"
    "  ua-regenerate DIR USER    rebuild the user's store from its header files\n";

LmsHandle* g_lms = nullptr;
int g_problems = 0;

void report(const char* what, ErrCode rc) {
    MsgRec m{};
    const char* text = nullptr;
    if (MsInitMsg(&m, "en") == 0) text = LmsGetMessage(g_lms, &m, static_cast<int16_t>(err_number(rc)),
                                                        static_cast<int16_t>(err_class_and_severity(rc)));
    std::fprintf(stderr, "lmstool: %s: %u:%u%s%s\n", what, err_class(rc), err_number(rc), text ? " " : "",
                 text ? text : "");
    if (m.openMark1 == MsgOpenMark1) MsQuitMsg(&m);
}

bool parse_long(const char* s, int32_t* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Runs f with a stream into a temporary file and copies what it wrote to
// the standard output.
ErrCode print_stream(const std::function<ErrCode(Stream*)>& f) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::temp_directory_path(ec) / ("lmstool-" + std::to_string(std::random_device{}()) + ".txt");
    Stream* s = StreamOpen(path.string().c_str(), "w");
    if (!s) {
        std::fprintf(stderr, "lmstool: cannot write %s\n", path.string().c_str());
        return err_runtime(0);
    }
    ErrCode rc = f(s);
    StreamClose(s);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    fs::remove(path, ec);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return rc;
}

const char* event_text(int kind, int event) {
    if (kind == 2) {
        switch (event) {
        case 2: return "the record carries another refno";
        case 3: return "the index points past the end of the data file";
        }
    } else if (kind == 1) {
        switch (event) {
        case 3: return "total entries differ (counted, stored)";
        case 4: return "total unread differ (counted, stored)";
        case 5: return "listed refno without a record";
        case 6: return "user entries differ (counted, stored)";
        case 7: return "unread user entries by kind differ (counted, stored)";
        case 8: return "listed entry without this folder's bit";
        }
    }
    return nullptr;
}

void TBXAPI on_event(int16_t kind, int16_t, int16_t event, int32_t v1, int32_t v2, const char*) {
    const char* text = event_text(kind, event);
    if (!text) return;
    ++g_problems;
    std::printf("  %s: %ld %ld\n", text, static_cast<long>(v1), static_cast<long>(v2));
}

int open_store(const char* dir, bool readOnly) {
    char flags = readOnly ? 1 : 0;
    if (ErrCode rc = LmsOpen(g_lms, dir, &flags)) {
        report("open", rc);
        return 2;
    }
    return 0;
}

int cmd_folders(LmsHandle* lms, bool withDeleted) {
    char flags = static_cast<char>(1 | (withDeleted ? 16 : 0));
    LmsFolderInfo info;
    std::printf("%6s %-19s %8s %8s %8s %8s  %s\n", "number", "name", "total", "unread", "user", "flags",
                "description");
    for (int32_t c = LmsPosFirst; LmsFlRead(lms, c, &flags, &info) == 0; c = LmsPosNext)
        std::printf("%6ld %-19s %8ld %8ld %8ld %8lx  %s\n", static_cast<long>(info.number), info.name,
                    static_cast<long>(info.totalEntries), static_cast<long>(info.totalUnread),
                    static_cast<long>(info.userEntries), static_cast<unsigned long>(info.flags), info.description);
    return 0;
}

int cmd_entries(int32_t folder) {
    int32_t h = 0;
    if (ErrCode rc = LmsFlOpen(g_lms, folder, &h)) {
        report("folder", rc);
        return 2;
    }
    int32_t dataSize = 0;
    int16_t ds = 0;
    LmsRAttr(g_lms, 3501 << 16 | 24, 0, &ds, 2, nullptr);
    dataSize = ds;
    std::vector<uint8_t> entry(16 + static_cast<size_t>(dataSize));
    std::printf("%10s %8s %8s %10s\n", "refno", "flags", "changes", "time");
    int32_t refno = 0;
    int rcode = 0;
    for (int32_t c = LmsPosFirst; LmsFlGetRefno(g_lms, h, c, &refno) == 0; c = LmsPosNext) {
        ErrCode rc = LmsRead(g_lms, refno, entry.data(), nullptr);
        if (rc) {
            std::printf("%10ld unreadable (%u:%u)\n", static_cast<long>(refno), err_class(rc), err_number(rc));
            rcode = 1;
            continue;
        }
        LmsEntryHeader hd;
        std::memcpy(&hd, entry.data(), sizeof hd);
        std::printf("%10ld %8lx %8ld %10ld\n", static_cast<long>(hd.refno), static_cast<unsigned long>(hd.flags),
                    static_cast<long>(hd.changeCount), static_cast<long>(hd.time));
    }
    LmsFlClose(g_lms, &h);
    return rcode;
}

int cmd_verify(bool repair, bool compact) {
    LmsWAttr(g_lms, 3501 << 16 | 14, 0, reinterpret_cast<const void*>(&on_event), 0, nullptr);
    char sflags = repair ? LmsVerifyRepair : 0;
    std::printf("store:\n");
    if (ErrCode rc = LmsVerify(g_lms, &sflags)) {
        report("verify", rc);
        return 2;
    }
    int32_t fflags = (repair ? LmsVerifyRepair : 0) | (compact ? LmsVerifyCompact : 0);
    char readFlags = 16;
    LmsFolderInfo info;
    std::vector<int32_t> folders;
    for (int32_t c = LmsPosFirst; LmsFlRead(g_lms, c, &readFlags, &info) == 0; c = LmsPosNext)
        folders.push_back(info.number);
    for (int32_t n : folders) {
        int32_t h = 0;
        if (LmsFlOpen(g_lms, n, &h) != 0) continue;
        std::printf("folder %ld:\n", static_cast<long>(n));
        ErrCode rc = LmsFlVerify(g_lms, h, &fflags);
        LmsFlClose(g_lms, &h);
        if (rc) {
            report("verify folder", rc);
            return 2;
        }
    }
    std::printf("%d problem%s%s\n", g_problems, g_problems == 1 ? "" : "s",
                repair && g_problems ? " repaired" : "");
    return g_problems && !repair ? 1 : 0;
}

int run_ua(const std::string& cmd, int argc, char** argv);

int run(int argc, char** argv) {
    if (argc >= 2 && std::strncmp(argv[1], "ua-", 3) == 0) return run_ua(argv[1], argc, argv);
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string cmd = argv[1];
    const char* dir = argv[2];
    auto flag = [&](const char* f) {
        for (int i = 3; i < argc; ++i)
            if (std::strcmp(argv[i], f) == 0) return true;
        return false;
    };
    if (cmd == "create") {
        int32_t v[3] = {128, 32, 196};
        if (argc != 3 && argc != 6) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        for (int i = 0; argc == 6 && i < 3; ++i)
            if (!parse_long(argv[3 + i], &v[i])) {
                std::fprintf(stderr, "lmstool: not a number: %s\n", argv[3 + i]);
                return 2;
            }
        if (ErrCode rc = LmsCreDb(g_lms, dir, v[0], v[1], v[2])) {
            report("create", rc);
            return 2;
        }
        return 0;
    }
    if (cmd != "open" && cmd != "info" && cmd != "dump" && cmd != "folders" && cmd != "entries" && cmd != "verify") {
        std::fprintf(stderr, "lmstool: unknown command %s\n%s", cmd.c_str(), kUsage);
        return 2;
    }
    bool repair = flag("--repair") || flag("--compact");
    if (int rc = open_store(dir, !repair)) return rc;
    int result = 0;
    if (cmd == "info") {
        int32_t all = flag("-a") ? 1 : 0;
        if (ErrCode rc = print_stream([&](Stream* s) { return LmsInfo(g_lms, s, &all); })) {
            report("info", rc);
            result = 2;
        }
    } else if (cmd == "dump") {
        print_stream([&](Stream* s) { return LmsDump(g_lms, s); });
    } else if (cmd == "folders") {
        result = cmd_folders(g_lms, flag("-d"));
    } else if (cmd == "entries") {
        int32_t folder = 0;
        if (argc < 4 || !parse_long(argv[3], &folder)) {
            std::fputs(kUsage, stderr);
            result = 2;
        } else {
            result = cmd_entries(folder);
        }
    } else if (cmd == "verify") {
        result = cmd_verify(flag("--repair"), flag("--compact"));
    }
    LmsClose(g_lms);
    return result;
}

// The user-agent commands: a user's store lies in DIR/USER.
const char* const kRecipientKinds[] = {"To", "Cc", "Bcc", "Reply-To", "From", "X400-Recipients",
                                       "Notification-Recipients"};

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool failed(const char* what, ErrCode rc) {
    if (rc) report(what, rc);
    return rc != 0;
}

// A user name names one directory below DIR, never another path.
bool valid_user(const std::string& user) {
    return !user.empty() && user.size() <= 63 && user != "." && user != ".." &&
           user.find_first_of("/\\:") == std::string::npos;
}

std::string cut(const uint8_t* field, size_t size) {
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), size));
}

void put_text(uint8_t* field, size_t size, const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

template <typename T> T field(const uint8_t* bytes, int offset) {
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

std::string friendly(const std::string& address) {
    char out[100];
    if (UuGetFriendlyName(address.c_str(), 1, out, sizeof out) != 0) return address;
    return out;
}

struct UaTool {
    UaSession* ua = nullptr;
    UaHandle user = 0;
    std::string path;
    ~UaTool() {
        if (user) UaClose(ua, &user);
        if (ua) UaExit(ua);
    }
    bool start(const char* dir, const std::string& name) {
        if (!valid_user(name)) {
            std::fprintf(stderr, "lmstool: not a user name: %s\n", name.c_str());
            return false;
        }
        path = (std::filesystem::path(dir) / name).string();
        ua = UaInit();
        if (!ua) std::fputs("lmstool: out of memory\n", stderr);
        return ua != nullptr;
    }
    bool open(const std::string& name, int16_t access) {
        UaAttr items[] = {{ua_id(15), path.data(), 0, nullptr},
                          {ua_id(13), const_cast<char*>(name.c_str()), 0, nullptr}};
        return !failed("user", UaWAttr(ua, 0, 2, items)) &&
               !failed("open", UaOpen(ua, &user, UaKindUser, 0, 0, access));
    }
};

int ua_create(const char* dir, const std::string& name) {
    UaTool t;
    if (!t.start(dir, name)) return 2;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    UaAttr items[] = {{ua_id(15), t.path.data(), 0, nullptr},
                      {ua_id(13), const_cast<char*>(name.c_str()), 0, nullptr}};
    if (failed("create", UaCreate(t.ua, 0, UaKindUser, 2, items, nullptr, nullptr, &t.user))) return 2;
    return failed("system folders", UaCreateSystemFolders(t.ua)) ? 2 : 0;
}

struct BodyFile {
    std::string name, content;
    bool attachment;
};

int ua_letter(const char* dir, const std::string& name, int argc, char** argv) {
    std::vector<std::string> to;
    std::vector<BodyFile> bodies;
    std::string subject;
    bool haveSubject = false;
    uint8_t ask = 0;
    for (int i = 4; i < argc; i += 2) {
        std::string opt = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[i + 1];
        if (opt == "--to") {
            if (value.empty() || value.size() > 255) {
                std::fprintf(stderr, "lmstool: an address has 1 to 255 characters: %s\n", value.c_str());
                return 2;
            }
            to.push_back(value);
        } else if (opt == "--ask") {
            // Answers asked of every recipient: receipt, non-receipt,
            // reply, delivery report, no delivery report.
            const char* const words[] = {"rn", "nr", "re", "dn", "nd"};
            size_t start = 0;
            while (start <= value.size()) {
                size_t end = value.find(',', start);
                if (end == std::string::npos) end = value.size();
                std::string word = value.substr(start, end - start);
                size_t bit = 0;
                while (bit < 5 && word != words[bit]) ++bit;
                if (bit == 5) {
                    std::fprintf(stderr, "lmstool: not an answer (rn, nr, re, dn, nd): %s\n", word.c_str());
                    return 2;
                }
                ask |= static_cast<uint8_t>(1u << bit);
                start = end + 1;
            }
        } else if (opt == "--subject") {
            subject = value;
            haveSubject = true;
        } else if (opt == "--body" || opt == "--attach") {
            std::error_code ec;
            std::ifstream in(value, std::ios::binary);
            if (!in || std::filesystem::is_directory(value, ec)) {
                std::fprintf(stderr, "lmstool: cannot read %s\n", value.c_str());
                return 2;
            }
            std::string content((std::istreambuf_iterator<char>(in)), {});
            if (content.size() > static_cast<size_t>(INT32_MAX)) {
                std::fprintf(stderr, "lmstool: too large for a body part: %s\n", value.c_str());
                return 2;
            }
            bodies.push_back({std::filesystem::path(value).filename().string(), std::move(content), opt == "--attach"});
        } else {
            return usage();
        }
    }
    if (to.empty() || !haveSubject) return usage();

    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessWrite)) return 2;
    UaHandle folder = 0, entry = 0;
    if (failed("out-tray", UaOpen(t.ua, &folder, UaKindFolder, UaFolderOuttray, 0, UaAccessWrite))) return 2;
    UaEntryRecord rec{};
    rec.bytes[UaOffClass] = 2;
    rec.bytes[UaOffKind] = 1;
    rec.bytes[UaOffImportance] = 1;
    ua_rec_set_long(rec, UaOffStatus, static_cast<int32_t>(ua_err(1000)));
    put_text(rec.bytes + UaOffSubject, UaSubjectSize, subject);
    put_text(rec.bytes + UaOffSender, UaSenderSize, name);
    UaAttr items[] = {{ua_id(130), &rec, 0, nullptr}, {ua_id(153), subject.data(), 0, nullptr}};
    int32_t refno = 0;
    ErrCode rc = UaCreate(t.ua, folder, UaKindEntry, 2, items, &refno, nullptr, &entry);
    UaClose(t.ua, &folder);
    if (failed("letter", rc)) return 2;
    for (const std::string& address : to) {
        UaRecipient r{};
        put_text(r.bytes + RcOffAddress, 256, address);
        r.bytes[RcOffFlags] = ask;
        UaAttr item{ua_id(305), &r, 0, nullptr};
        if ((rc = UaCreate(t.ua, entry, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr))) break;
    }
    for (size_t i = 0; !rc && i < bodies.size(); ++i) {
        const BodyFile& b = bodies[i];
        bool plain = std::all_of(b.content.begin(), b.content.end(), [](char c) { return (c & 0x80) == 0; });
        UaBodyPart bp{};
        int32_t type = b.attachment ? UaBodyBilateral : plain ? UaBodyIa5 : UaBodyAccented;
        std::memcpy(bp.bytes + BpOffType, &type, 4);
        put_text(bp.bytes + BpOffComment, BpOffReference - BpOffComment, b.name);
        UaAttr item{ua_id(200), &bp, 0, nullptr};
        UaHandle part = 0;
        if ((rc = UaCreate(t.ua, entry, UaKindBodyPart, 1, &item, nullptr, nullptr, &part))) break;
        UaAttr content{ua_id(201), const_cast<char*>(b.content.data()), static_cast<int32_t>(b.content.size()),
                       nullptr};
        rc = UaWAttr(t.ua, part, 1, &content);
        if (ErrCode crc = UaClose(t.ua, &part); !rc) rc = crc;
    }
    if (ErrCode crc = UaClose(t.ua, &entry); !rc) rc = crc;
    if (failed("letter", rc)) return 2;
    std::printf("refno %ld\n", static_cast<long>(refno));
    return 0;
}

bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// A folder by number or by name.
bool find_folder(LmsHandle* lms, const char* text, int32_t* number) {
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

int ua_entry(UaSession* ua, int32_t refno) {
    UaHandle e = 0;
    if (failed("entry", UaOpen(ua, &e, UaKindEntry, refno, 0, UaAccessRead))) return 1;
    UaEntryRecord rec{};
    char subject[1100] = {};
    UaAttr items[] = {{ua_id(130), &rec, 0, nullptr}, {ua_id(153), subject, sizeof subject - 1, nullptr}};
    if (failed("entry", UaRAttr(ua, e, -5, 3, 2, items))) {
        UaClose(ua, &e);
        return 1;
    }
    bool unread = ua_rec_long(rec, 12) & LmsFlagUnreadMask;
    std::printf("refno %ld %s\n", static_cast<long>(refno), unread ? "unread" : "read");
    std::printf("  Subject: %s\n", subject);
    if (ErrCode status = static_cast<ErrCode>(ua_rec_long(rec, UaOffStatus)))
        std::printf("  Status: %u:%u\n", err_class(status), err_number(status));
    if (ua_rec_is_message(rec))
        std::printf("  Originator: %s\n", friendly(cut(rec.bytes + UaOffSender, UaSenderSize)).c_str());
    UaRecipient r{};
    UaAttr ri{ua_id(305), &r, 0, nullptr};
    for (int32_t pos = -1; UaRAttr(ua, e, pos, 4, 1, &ri) == 0; pos = -3) {
        int16_t kind = field<int16_t>(r.bytes, RcOffKind);
        std::string address = cut(r.bytes + RcOffAddress, RcOffTel - RcOffAddress);
        std::string name = cut(r.bytes + RcOffName, RcOffAddress - RcOffName);
        std::printf("  %s: %s <%s>\n", kind >= 0 && kind <= 6 ? kRecipientKinds[kind] : "?",
                    (name.empty() ? friendly(address) : name).c_str(), address.c_str());
    }
    UaBodyPart bp{};
    UaAttr bi{ua_id(200), &bp, 0, nullptr};
    for (int32_t pos = -1; UaRAttr(ua, e, pos, 5, 1, &bi) == 0; pos = -3) {
        std::string comment = cut(bp.bytes + BpOffComment, BpOffReference - BpOffComment);
        int32_t size = field<int32_t>(bp.bytes, BpOffSize);
        if (size >= 0) comment += (comment.empty() ? "" : " ") + std::string("(") + std::to_string(size) + " bytes)";
        std::printf("  Body %ld: %s %s\n", static_cast<long>(field<int32_t>(bp.bytes, BpOffNumber)),
                    cut(bp.bytes + BpOffTypeName, BpOffPath - BpOffTypeName).c_str(), comment.c_str());
    }
    UaClose(ua, &e);
    return 0;
}

int ua_list(const char* dir, const std::string& name, const char* folderText) {
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessRead)) return 2;
    if (!folderText) return cmd_folders(UaStore(t.ua), false);
    int32_t number = 0;
    if (!find_folder(UaStore(t.ua), folderText, &number)) return 2;
    UaHandle f = 0;
    if (failed("folder", UaOpen(t.ua, &f, UaKindFolder, number, 0, UaAccessRead))) return 2;
    std::vector<int32_t> refnos;
    UaEntryRecord rec{};
    UaAttr item{ua_id(130), &rec, 0, nullptr};
    ErrCode rc = 0;
    for (int32_t pos = -1; (rc = UaRAttr(t.ua, f, pos, 3, 1, &item)) == 0; pos = -3)
        refnos.push_back(ua_rec_refno(rec));
    UaClose(t.ua, &f);
    if (rc != ua_err(34) && failed("folder", rc)) return 2;
    int result = 0;
    for (int32_t refno : refnos) result |= ua_entry(t.ua, refno);
    return result;
}

int ua_submit(const char* dir, const std::string& name, int argc, char** argv) {
    std::vector<int32_t> refnos;
    for (int i = 4; i < argc; ++i) {
        int32_t refno = 0;
        if (!parse_long(argv[i], &refno) || refno <= 0) {
            std::fprintf(stderr, "lmstool: not a refno: %s\n", argv[i]);
            return 2;
        }
        refnos.push_back(refno);
    }
    if (refnos.empty()) return usage();
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessWrite)) return 2;
    for (int32_t refno : refnos) {
        UaHandle e = 0;
        if (failed("entry", UaOpen(t.ua, &e, UaKindEntry, refno, 0, UaAccessWrite))) return 2;
        ErrCode rc = UaSubmit(t.ua, e, 0, 0);
        if (ErrCode crc = UaClose(t.ua, &e); !rc) rc = crc;
        if (failed("submit", rc)) return 2;
    }
    return 0;
}

int ua_file(const char* dir, const std::string& name, const char* refnoText, const char* folderText) {
    int32_t refno = 0;
    if (!parse_long(refnoText, &refno) || refno <= 0) return usage();
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessWrite)) return 2;
    int32_t folder = 0;
    if (!find_folder(UaStore(t.ua), folderText, &folder)) return 2;
    UaHandle e = 0;
    if (failed("entry", UaOpen(t.ua, &e, UaKindEntry, refno, 0, UaAccessWrite))) return 2;
    UaAttr item{ua_id(102), &folder, 4, nullptr};
    ErrCode rc = UaWAttr(t.ua, e, 1, &item);
    if (ErrCode crc = UaClose(t.ua, &e); !rc) rc = crc;
    return failed("folder", rc) ? 2 : 0;
}

// The content of body part PART of entry REFNO, as stored, on standard output.
int ua_body(const char* dir, const std::string& name, const char* refnoText, const char* partText) {
    int32_t refno = 0, part = 0;
    if (!parse_long(refnoText, &refno) || !parse_long(partText, &part) || refno <= 0 || part <= 0) return usage();
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, UaAccessRead)) return 2;
    UaHandle e = 0, b = 0;
    if (failed("entry", UaOpen(t.ua, &e, UaKindEntry, refno, 0, UaAccessRead))) return 2;
    ErrCode rc = UaOpen(t.ua, &b, UaKindBodyPart, refno, part, UaAccessRead);
    plat::stdout_binary();
    std::vector<char> buf(4096);
    int32_t got = 0;
    for (uint32_t id = 201; !rc; id = 202) {
        UaAttr item{ua_id(id), buf.data(), static_cast<int32_t>(buf.size()), &got};
        got = 0;
        if ((rc = UaRAttr(t.ua, b, -5, 0, 1, &item)) || got <= 0) break;
        std::fwrite(buf.data(), 1, static_cast<size_t>(got), stdout);
    }
    if (b) UaClose(t.ua, &b);
    UaClose(t.ua, &e);
    return failed("body part", rc) ? 2 : 0;
}

void TBXAPI on_ua_event(int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2, const char* text) {
    if (cls == static_cast<int16_t>(ClassStore)) {
        on_event(kind, cls, event, v1, v2, text);
    } else if (kind == 2 && cls == static_cast<int16_t>(ClassUserAgent) && event != 0) {
        ++g_problems;
        std::printf("  refno %ld: %s (%d)\n", static_cast<long>(v1), text ? text : "", event);
    }
}

int ua_verify(const char* dir, const std::string& name, bool repair) {
    UaTool t;
    if (!t.start(dir, name) || !t.open(name, repair ? UaAccessWrite : UaAccessRead)) return 2;
    WormholeProc w = on_ua_event;
    UaAttr a{ua_id(10), reinterpret_cast<void*>(w), 0, nullptr};
    if (failed("verify", UaWAttr(t.ua, 0, 1, &a))) return 2;
    int32_t flags = repair ? 0x08 : 0;
    if (failed("verify", UaVerifyLms(t.ua, &flags))) return 2;
    std::printf("%d problem%s%s\n", g_problems, g_problems == 1 ? "" : "s", repair && g_problems ? " repaired" : "");
    return g_problems && !repair ? 1 : 0;
}

int g_regenerated = 0;

void TBXAPI on_regen_event(int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2, const char* text) {
    if (kind != 4 || cls != static_cast<int16_t>(ClassUserAgent)) {
        on_ua_event(kind, cls, event, v1, v2, text);
        return;
    }
    const char* t = text ? text : "";
    switch (event) {
    case 0: std::printf("  cannot open %s (error %ld)\n", t, static_cast<long>(v1)); break;
    case 1: ++g_regenerated; return;
    case 2: std::printf("  %s: not stored (%u:%u)\n", t, err_class(static_cast<ErrCode>(v1)), err_number(static_cast<ErrCode>(v1))); break;
    case 3: std::printf("  %s: skipped\n", t); break;
    case 10: std::printf("  record %ld: %s\n", static_cast<long>(v2), t); break;
    case 11: std::printf("  refno %ld: body part %ld missing, replaced\n", static_cast<long>(v1), static_cast<long>(v2)); break;
    case 12:
        std::printf("  refno %ld: forwarded message %ld missing, replaced\n", static_cast<long>(v1), static_cast<long>(v2));
        break;
    default: return;
    }
    ++g_problems;
}

// A store whose database files are damaged or gone cannot be opened: it is
// regenerated closed, from its directory.
int ua_regenerate(const char* dir, const std::string& name) {
    UaTool t;
    if (!t.start(dir, name)) return 2;
    if (!std::filesystem::is_directory(t.path)) {
        std::fprintf(stderr, "lmstool: no store %s\n", t.path.c_str());
        return 2;
    }
    WormholeProc w = on_regen_event;
    UaAttr items[] = {{ua_id(15), t.path.data(), 0, nullptr},
                      {ua_id(13), const_cast<char*>(name.c_str()), 0, nullptr},
                      {ua_id(10), reinterpret_cast<void*>(w), 0, nullptr}};
    if (failed("user", UaWAttr(t.ua, 0, 3, items))) return 2;
    if (UaOpen(t.ua, &t.user, UaKindUser, 0, 0, UaAccessWrite) != 0) t.user = 0;
    if (failed("regenerate", UaRegenerate(t.ua))) return 2;
    std::printf("%d header file%s read, %d problem%s\n", g_regenerated, g_regenerated == 1 ? "" : "s", g_problems,
                g_problems == 1 ? "" : "s");
    return 0;
}

int run_ua(const std::string& cmd, int argc, char** argv) {
    if (argc < 4) return usage();
    const char* dir = argv[2];
    std::string user = argv[3];
    if (cmd == "ua-create") return argc == 4 ? ua_create(dir, user) : usage();
    if (cmd == "ua-letter") return ua_letter(dir, user, argc, argv);
    if (cmd == "ua-verify") {
        bool repair = argc == 5 && std::strcmp(argv[4], "--repair") == 0;
        return argc == 4 || repair ? ua_verify(dir, user, repair) : usage();
    }
    if (cmd == "ua-regenerate") return argc == 4 ? ua_regenerate(dir, user) : usage();
    if (cmd == "ua-submit") return ua_submit(dir, user, argc, argv);
    if (cmd == "ua-file") return argc == 6 ? ua_file(dir, user, argv[4], argv[5]) : usage();
    if (cmd == "ua-body") return argc == 6 ? ua_body(dir, user, argv[4], argv[5]) : usage();
    if (cmd == "ua-list") return argc <= 5 ? ua_list(dir, user, argc == 5 ? argv[4] : nullptr) : usage();
    std::fprintf(stderr, "lmstool: unknown command %s\n%s", cmd.c_str(), kUsage);
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    g_lms = LmsInit();
    if (!g_lms) {
        std::fputs("lmstool: out of memory\n", stderr);
        return 2;
    }
    int rc = run(argc, argv);
    LmsClose(g_lms);
    LmsFinal(g_lms);
    return rc;
}
