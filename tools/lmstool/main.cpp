// lmstool: a command-line tool over a local message store, for tests,
// fixtures and a person repairing a store.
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
#include "util/stream.h"
#include "msgsys/msgsys.h"

namespace {

const char* const kUsage =
    "usage: lmstool COMMAND DIR [ARGS]\n"
    "  create DIR [MAXFOLDERS NUMSYSFOLDERS DATASIZE]   make an empty store (128 32 196)\n"
    "  open DIR                  open the store and close it again\n"
    "  info DIR [-a]             the store's headers (-a: with the header sizes)\n"
    "  dump DIR                  attributes and open handles\n"
    "  folders DIR [-d]          folders with their counters (-d: deleted ones too)\n"
    "  entries DIR FOLDER        the entries of a folder\n"
    "  verify DIR [--repair] [--compact]   check the store and every folder\n";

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

int cmd_folders(bool withDeleted) {
    char flags = static_cast<char>(1 | (withDeleted ? 16 : 0));
    LmsFolderInfo info;
    std::printf("%6s %-19s %8s %8s %8s %8s  %s\n", "number", "name", "total", "unread", "user", "flags",
                "description");
    for (int32_t c = LmsPosFirst; LmsFlRead(g_lms, c, &flags, &info) == 0; c = LmsPosNext)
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

int run(int argc, char** argv) {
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
        result = cmd_folders(flag("-d"));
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
