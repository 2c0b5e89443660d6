// Several programs working on one store through the interface at once.
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ua_fixture.h"

namespace {

// The verify callback has no parameter for caller data, so its findings are collected in a global,
// which the test clears before use.
std::vector<int> g_problems;
void TBXAPI on_verify(int16_t kind, int16_t, int16_t event, int32_t, int32_t, const char*) {
    if (kind == 2 && event != 1) g_problems.push_back(event);
}

// One program's work: letters with a recipient and a body part, every
// third one deleted again. Returns 0 when every call succeeded.
int worker(const std::string& path, int letters) {
    // Each process starts a session of its own. Every failing step returns a different number,
    // which becomes the exit status and so names the step in the parent's report.
    UaSession* ua = UaInit();
    if (!ua) return 1;
    UaAttr where{UaAttrLmsPath, const_cast<char*>(path.c_str()), 0, nullptr};
    UaHandle user = 0;
    if (UaWAttr(ua, 0, 1, &where) || UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite)) return 2;
    for (int i = 0; i < letters; ++i) {
        UaHandle f = 0;
        if (UaOpen(ua, &f, UaKindFolder, UaFolderOuttray, 0, UaAccessWrite)) return 3;
        UaEntryRecord r = ua_letter_record("busy");
        UaAttr item{UaAttrEntryRecord, &r, 0, nullptr};
        int32_t e = 0;
        if (UaCreate(ua, f, UaKindEntry, 1, &item, nullptr, nullptr, &e)) return 4;
        UaRecipient to{};
        std::strcpy(reinterpret_cast<char*>(to.bytes + RcOffAddress), "/S=Many/C=SE/");
        UaAttr ri{UaAttrRecipient, &to, 0, nullptr};
        if (UaCreate(ua, e, UaKindRecipient, 1, &ri, nullptr, nullptr, nullptr)) return 5;
        int32_t part = 0;
        if (UaCreate(ua, e, UaKindBodyPart, 0, nullptr, nullptr, nullptr, &part)) return 6;
        char text[] = "content";
        UaAttr w{UaAttrContentFirst, text, 7, nullptr};
        if (UaWAttr(ua, part, 1, &w) || UaClose(ua, &part)) return 7;
        // With 12 letters, i is 2, 5, 8 and 11 here, so each worker deletes 4 and keeps 8. A
        // deleted entry needs no UaClose after it.
        if (i % 3 == 2) {
            if (UaDelete(ua, &e)) return 8;
        } else if (UaClose(ua, &e)) {
            return 9;
        }
        if (UaClose(ua, &f)) return 10;
    }
    return UaExit(ua) ? 11 : 0;
}

} // namespace

TEST_F(UaTest, ThreeProgramsAtOnceLeaveAConsistentStore) {
    create_store();
    // The parent gives up its user object before forking, so the children do not inherit a store
    // that is open in this session.
    UaHandle u = user;
    ASSERT_EQ(UaClose(ua, &u), 0u);
    std::string path = dir + "/lms";
    constexpr int kPrograms = 3, kLetters = 12;
    std::vector<pid_t> children;
    for (int i = 0; i < kPrograms; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit ends the child at once; returning would let it carry on with the parent's tests,
        // and exit would run the parent's exit handlers a second time.
        if (pid == 0) _exit(worker(path, kLetters));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    ASSERT_EQ(UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite), 0u);
    // 3 * 12 * 2 / 3 gives 24 kept, and 36 / 3 gives 12 deleted. The formulas hold only while
    // kLetters is a multiple of 3: with 13, the workers would still delete 12 in all, not 39 / 3 =
    // 13.
    EXPECT_EQ(list_folder(UaFolderOuttray).size(),
              static_cast<size_t>(kPrograms * kLetters * 2 / 3));
    EXPECT_EQ(list_folder(UaFolderDeleted).size(), static_cast<size_t>(kPrograms * kLetters / 3));
    g_problems.clear();
    ASSERT_EQ(LmsWAttr(UaStore(ua), static_cast<int32_t>(LmsAttrWormhole), 0,
                       reinterpret_cast<const void*>(&on_verify), 0, nullptr),
              0u);
    // Both results matter: the return value tells whether the verification ran, the collected
    // events whether it found anything.
    EXPECT_EQ(LmsVerify(UaStore(ua), nullptr), 0u);
    EXPECT_TRUE(g_problems.empty()) << g_problems.size() << " findings";
}
#endif
