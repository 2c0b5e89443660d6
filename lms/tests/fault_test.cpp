// Write failures injected at every write of a sequence of store operations:
// each failure is reported, and afterwards verification with repair leaves
// a clean store in which every entry whose create succeeded reads back.
#include <set>

#include "lms_fixture.h"
#include "lms_internal.h"
#include "util/faultpoint.h"

namespace {
int g_countdown = -1;   // writes until the injected failure; -1: none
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
            EXPECT_EQ(rc, lms_err(114)) << "write " << nth;
        }
        g_countdown = -1;
        LmsFlClose(lms, &h);
        // Repair, then check that nothing is left to repair.
        LmsWAttr(lms, 3501 << 16 | 14, 0, reinterpret_cast<const void*>(&count_problems), 0, nullptr);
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
        if (!failed) break;   // the whole sequence ran: every write was tried
    }
    SetFaultHook(nullptr);
    EXPECT_GT(failures, 10);
}
