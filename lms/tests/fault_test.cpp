// Write failures injected at every write of a sequence of store operations:
// each failure is reported, and afterwards verification with repair leaves
// a clean store in which every entry whose create succeeded reads back.
#include <algorithm>
#include <set>

#include "lms/hdr_util.h"
#include "lms_fixture.h"
#include "lms_internal.h"
#include "util/faultpoint.h"

namespace {
int g_countdown = -1; // writes until the injected failure; -1: none
int g_problems = 0;

int fail_nth_write(const char* point) {
    if (std::string(point) != "file.write" || g_countdown < 0) return 0;
    return g_countdown-- == 0 ? 28 /* ENOSPC */ : 0;
}

void TBXAPI count_problems(int16_t kind, int16_t, int16_t event, int32_t, int32_t, const char*) {
    if (!((kind == 2 && event == 1) || (kind == 1 && (event == 0 || event == 1)))) ++g_problems;
}
} // namespace

using FaultTest = StoreTest;

TEST_F(FaultTest, EveryWriteFailureIsReportedAndRepairable) {
    int32_t n = 2;
    ASSERT_EQ(LmsFlCreate(lms, "work", nullptr, &n, nullptr), 0u);
    SetFaultHook(&fail_nth_write);
    int failures = 0;
    for (int nth = 0; nth < 60; ++nth) {
        std::set<int32_t> created;
        g_countdown = nth;
        bool failed = false;
        int32_t h = 0;
        ErrCode rc = LmsFlOpen(lms, 2, &h);
        for (int i = 0; rc == 0 && i < 4; ++i) {
            Entry e;
            e.fill(static_cast<uint8_t>(i));
            e.set_flags(LmsFlagUserEntry | (1 << 16));
            rc = LmsCreate(lms, e.data(), nullptr);
            if (rc) break;
            created.insert(e.refno());
            if ((rc = LmsFlAddRefno(lms, h, e.refno(), 0, 3))) break;
            if (i == 1 && (rc = LmsDelete(lms, e.refno()))) break;
            if (i == 2 && (rc = LmsMarkAsRead(lms, e.refno()))) break;
            // A remove that fails half way may have taken the entry already.
            if (i == 3) created.erase(e.refno());
            if (i == 3 && (rc = LmsRemove(lms, e.refno()))) break;
        }
        failed = rc != 0;
        if (failed) {
            ++failures;
            EXPECT_EQ(rc, LmsErrWrite) << "write " << nth;
        }
        g_countdown = -1;
        LmsFlClose(lms, &h);
        // Repair, then check that nothing is left to repair.
        LmsWAttr(lms, 3501 << 16 | 14, 0, reinterpret_cast<const void*>(&count_problems), 0,
                 nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            g_problems = 0;
            char sflags = pass == 0 ? LmsVerifyRepair : 0;
            ASSERT_EQ(LmsVerify(lms, &sflags), 0u);
            for (int32_t folder : {0, 1, 2}) {
                int32_t fh = open_folder(folder);
                int32_t flags = pass == 0 ? LmsVerifyRepair | LmsVerifyCompact : 0;
                ASSERT_EQ(LmsFlVerify(lms, fh, &flags), 0u);
                LmsFlClose(lms, &fh);
            }
        }
        EXPECT_EQ(g_problems, 0) << "write " << nth;
        for (int32_t r : created) {
            Entry e;
            EXPECT_EQ(LmsRead(lms, r, e.data(), nullptr), 0u) << "refno " << r << " write " << nth;
        }
        if (!failed) break; // the whole sequence ran: every write was tried
    }
    SetFaultHook(nullptr);
    EXPECT_GT(failures, 10);
}

namespace {
const char* g_point = "file.write";
int g_hits = 0; // calls of g_point seen since the plan was set

int fail_nth(const char* point) {
    if (std::string(point) != g_point) return 0;
    ++g_hits;
    if (g_countdown < 0) return 0;
    return g_countdown-- == 0 ? 5 /* EIO */ : 0;
}

std::string header_text(LmsHandle* lms, int32_t refno) {
    char name[512];
    EXPECT_EQ(LmsHdrFileName(lms, refno, -1, name, sizeof name), 0u);
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<uint8_t> raw = read_bytes(path);
    return std::string(raw.begin(), raw.end());
}

// Writes a header of four fields through a handle; the first failure is the
// result, and the handle is closed in any case.
ErrCode write_header(LmsHandle* lms, int32_t refno, int16_t mode, const std::string& longValue) {
    int32_t h = 0;
    ErrCode rc = LmsHdrOpen(lms, &h, refno, mode);
    if (rc) return rc;
    if (mode == 2) rc = LmsHdrTruncate(lms, h);
    if (!rc) rc = LmsHdrUpdateField(lms, h, "To", "a", HdrOpAppendField, 0);
    if (!rc) rc = LmsHdrUpdateField(lms, h, "To", "b", HdrOpAddValue, 0);
    if (!rc) rc = LmsHdrUpdateField(lms, h, "Subject", "hi", HdrOpReplaceField, 0);
    if (!rc) rc = LmsHdrFlush(lms, &h);
    if (!rc) rc = LmsHdrUpdateField(lms, h, "X-Long", longValue.c_str(), HdrOpAppendField, 0);
    ErrCode closed = LmsHdrClose(lms, &h);
    EXPECT_EQ(h, 0);
    return rc ? rc : closed;
}
} // namespace

// A write or commit fails at each successive one of writing a header: the
// failure is reported (3501:114, or 3501:113 for a commit of the flush),
// the handle is gone all the same, and a second write makes the whole
// header.
TEST_F(FaultTest, EveryHeaderWriteFailureIsReported) {
    const std::string longValue(1500, 'v');
    const std::string expected = "To\t:a,\n\tb\nSubject\t:hi\nX-Long\t:" + longValue + "\n";
    SetFaultHook(&fail_nth);
    for (const char* point : {"file.write", "file.commit"}) {
        g_point = point;
        int failures = 0;
        for (int nth = 0;; ++nth) {
            SCOPED_TRACE(std::string(point) + " " + std::to_string(nth));
            int32_t r = create_entry();
            g_countdown = nth;
            g_hits = 0;
            ErrCode rc = write_header(lms, r, 3, longValue);
            bool hit = g_hits > nth;
            g_countdown = -1;
            std::string raw = header_text(lms, r);
            if (rc == 0) {
                EXPECT_EQ(raw, expected);
                if (!hit) break;
                continue;
            }
            ++failures;
            EXPECT_TRUE(rc == LmsErrWrite || rc == LmsErrFile) << std::hex << rc;
            ASSERT_EQ(write_header(lms, r, 2, longValue), 0u);
            EXPECT_EQ(header_text(lms, r), expected);
            // No handle was left behind.
            EXPECT_EQ(capture([&](Stream* out) { LmsHdrDump(lms, out); }), "LMS header handles:\n");
            if (r >= 90) break;
        }
        EXPECT_GT(failures, 0) << point;
    }
    SetFaultHook(nullptr);
}

// A header rewritten from the cache keeps either its old text or the new
// one, whatever write or commit fails.
TEST_F(FaultTest, HeaderRewriteKeepsTheOldOrTheNewText) {
    if (!lms->HdrWriteUseCache) GTEST_SKIP() << "headers are edited in place";
    const std::string longValue(700, 'v');
    const std::string old = "To\t:a,\n\tb\nSubject\t:hi\nX-Long\t:" + longValue + "\n";
    const std::string shorter = "To\t:a,\n\tb\nSubject\t:new\n";
    SetFaultHook(&fail_nth);
    for (const char* point : {"file.write", "file.commit"}) {
        g_point = point;
        for (int nth = 0;; ++nth) {
            SCOPED_TRACE(std::string(point) + " " + std::to_string(nth));
            int32_t r = create_entry();
            ASSERT_EQ(write_header(lms, r, 3, longValue), 0u);
            g_countdown = nth;
            g_hits = 0;
            int32_t h = 0;
            ErrCode rc = LmsHdrOpen(lms, &h, r, 2);
            if (!rc) rc = LmsHdrUpdateField(lms, h, "Subject", "new", HdrOpReplaceField, 0);
            if (!rc) rc = LmsHdrUpdateField(lms, h, "X-Long", nullptr, HdrOpDeleteField, 0);
            ErrCode closed = h ? LmsHdrClose(lms, &h) : 0;
            bool hit = g_hits > nth;
            g_countdown = -1;
            std::string text = header_text(lms, r);
            // Blank lines fill the place of a cut that failed.
            if (text.size() > shorter.size() && text.compare(0, shorter.size(), shorter) == 0 &&
                text.find_first_not_of(" \n", shorter.size()) == std::string::npos)
                text.resize(shorter.size());
            if (rc || closed)
                EXPECT_TRUE(text == old || text == shorter) << text;
            else
                EXPECT_EQ(text, shorter);
            if (!hit || r >= 90) break;
        }
    }
    SetFaultHook(nullptr);
}

// The free space of the store's disk, as a fault hook makes it: ENOSPC is
// a disk with 1 KB free, another value a failed query.
TEST_F(FaultTest, FreeSpaceQueryCanBeFaulted) {
    const int32_t diskSpace = 3501 << 16 | 36;
    int32_t kb = 0;
    ASSERT_EQ(LmsRAttr(lms, diskSpace, 0, &kb, 4, nullptr), 0u);
    EXPECT_GT(kb, 1);
    SetFaultHook([](const char* point) { return std::string(point) == "disk.free" ? 28 : 0; });
    ASSERT_EQ(LmsRAttr(lms, diskSpace, 0, &kb, 4, nullptr), 0u);
    EXPECT_EQ(kb, 1);
    SetFaultHook([](const char* point) { return std::string(point) == "disk.free" ? 5 : 0; });
    EXPECT_EQ(LmsRAttr(lms, diskSpace, 0, &kb, 4, nullptr), err_runtime(5));
    SetFaultHook(nullptr);
}
