// Store verification: clean stores, a missing header file, repair.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "lms/hdr_util.h"
#include "lms/lms.h"
#include "ua_fixture.h"
#include "uaapi/uaapi.h"

namespace {

using Event = UaEvent;
// Another name for the fixture's recorder, so it holds whatever the callback of the watched
// session reports.
std::vector<UaEvent>& events = ua_events;

class UaVerifyTest : public UaTest {
  protected:
    void SetUp() override {
        UaTest::SetUp();
        create_store();
        // Installed once the store exists, so that creating it leaves no events behind.
        ASSERT_EQ(ua_watch_events(ua), 0u);
    }
    // Entry findings (class 3502, kind 2) other than "checking".
    std::vector<Event> findings() const {
        // Covers the latest run only, because verify empties the list first. Event 0 just says
        // that an entry is being looked at; the others name a problem.
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == 2 && e.cls == static_cast<int16_t>(ClassUserAgent) && e.event != 0)
                out.push_back(e);
        return out;
    }
    bool checked(int32_t refno) const {
        for (const Event& e : events)
            if (e.kind == 2 && e.cls == static_cast<int16_t>(ClassUserAgent) && e.event == 0 &&
                e.v1 == refno)
                return true;
        return false;
    }
    std::string header_path(int32_t refno, int32_t bodyNo = -1) {
        char name[512] = {};
        // With bodyNo -1 this names the header file of the entry itself, otherwise the file of
        // that body part. The name comes with backslashes, which are turned round outside Windows,
        // and a relative one is resolved against the test directory.
        EXPECT_EQ(LmsHdrFileName(UaStore(ua), refno, bodyNo, name, sizeof name), 0u);
        std::string text = name;
#ifndef _WIN32
        std::replace(text.begin(), text.end(), '\\', '/');
#endif
        std::filesystem::path p(text);
        return p.is_absolute() ? p.string() : (std::filesystem::path(dir) / p).string();
    }
    ErrCode verify(int32_t flags) {
        // Without this, findings and checked would also see the events of earlier runs. `flags` is
        // a copy, so UaVerifyLms gets the address of a local.
        events.clear();
        return UaVerifyLms(ua, &flags);
    }
};

TEST_F(UaVerifyTest, ConsistentStoreReportsOnlyChecks) {
    int32_t a = create_letter(UaFolderOuttray, "one");
    int32_t b = create_letter(UaFolderIntray, "two");
    for (int32_t flags : {0, 0x20}) {
        ASSERT_EQ(verify(flags), 0u) << flags;
        // gtest evaluates the streamed text only when the check fails, so findings()[0] is not
        // reached on an empty list.
        EXPECT_TRUE(findings().empty()) << flags << ": event " << findings()[0].event;
        EXPECT_TRUE(checked(a) && checked(b));
        bool storeEvent = false;
        for (const Event& e : events)
            storeEvent |= e.cls == static_cast<int16_t>(ClassStore);
        EXPECT_TRUE(storeEvent) << "the store's own checks report through the same callback";
    }
}

TEST_F(UaVerifyTest, MissingHeaderIsReportedAndRepaired) {
    int32_t a = create_letter(UaFolderOuttray, "one");
    int32_t b = create_letter(UaFolderOuttray, "two");
    std::string path = header_path(b);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    std::filesystem::remove(path);
    // Listed after the file is gone: the folder still shows both entries, so its list does not
    // depend on the header file.
    std::vector<int32_t> before = list_folder(UaFolderOuttray);

    ASSERT_EQ(verify(0), 0u);
    std::vector<Event> f = findings();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].event, 4);
    EXPECT_EQ(f[0].v1, b);
    EXPECT_FALSE(f[0].text.empty());
    EXPECT_FALSE(std::filesystem::exists(path)) << "verification without repair changes nothing";
    EXPECT_EQ(list_folder(UaFolderOuttray), before);

    // 0x08 asks for repair. The file must exist again afterwards, under the path noted before it
    // was removed.
    ASSERT_EQ(verify(0x08), 0u);
    EXPECT_TRUE(std::filesystem::exists(path));
    // A further run is needed to show success, as verify discards the events of the repair.
    ASSERT_EQ(verify(0x20), 0u);
    EXPECT_TRUE(findings().empty()) << "event " << findings()[0].event;
    EXPECT_TRUE(checked(a) && checked(b));
    EXPECT_EQ(list_folder(UaFolderOuttray), before);
}

TEST_F(UaVerifyTest, FalseRefnoAndFolderListAreRepaired) {
    int32_t a = create_letter(UaFolderOuttray, "one");
    // X-QV-REFNO pointing elsewhere, X-QV-FOLDER with system-folder numbers.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"X-QV-REFNO", "999", 3}, {"X-QV-FOLDER", "0 1", 6}, {"X-QV-FOLDER", "", 6}};
    // The cases share one entry, and each is repaired before the next begins, so a single finding
    // per round means that nothing was left over from the last.
    for (const auto& [field, value, event] : cases) {
        int32_t h = 0;
        ASSERT_EQ(LmsHdrOpen(UaStore(ua), &h, a, 2), 0u);
        ASSERT_EQ(LmsHdrUpdateField(UaStore(ua), h, field, value, HdrOpReplaceField, 0), 0u);
        // Closed before verifying, so the run does not meet a header that is still open here.
        ASSERT_EQ(LmsHdrClose(UaStore(ua), &h), 0u);
        ASSERT_EQ(verify(0), 0u) << field;
        std::vector<Event> f = findings();
        ASSERT_EQ(f.size(), 1u) << field << " " << value;
        EXPECT_EQ(f[0].event, event);
        EXPECT_EQ(f[0].v1, a);
        ASSERT_EQ(verify(0x08), 0u);
        ASSERT_EQ(verify(0), 0u);
        EXPECT_TRUE(findings().empty()) << field << " " << value;
    }
    // A list without a valid folder leaves the entry in LOST_AND_FOUND alone.
    EXPECT_EQ(list_folder(UaFolderLostAndFound), std::vector<int32_t>{a});
    // The folder fields written above named no valid folder, so repair had nothing that could lead
    // the entry back to OUTTRAY.
    EXPECT_EQ(list_folder(UaFolderOuttray), std::vector<int32_t>{});
}

TEST_F(UaVerifyTest, MissingBodyPartFileIsReported) {
    int32_t a = create_letter(UaFolderOuttray, "with attachment");
    UaHandle e = open(UaKindEntry, a);
    std::string src = dir + "/attachment.bin";
    std::ofstream(src, std::ios::binary) << std::string(100, 'z');
    UaBodyPart bp{};
    int32_t type = UaBodyBilateral;
    std::memcpy(bp.bytes + BpOffType, &type, 4);
    UaAttr items[] = {{UaAttrBodyPart, &bp, 0, nullptr}, {UaAttrMoveFile, src.data(), 0, nullptr}};
    int32_t id = 0, sub = 0;
    // `sub` receives the number of the part within its entry; header_path needs it to name the
    // part's file.
    ASSERT_EQ(UaCreate(ua, e, UaKindBodyPart, 2, items, &id, &sub, nullptr), 0u);
    close(e);
    // A clean run first, so the later finding can come only from the removed file.
    ASSERT_EQ(verify(0), 0u);
    EXPECT_TRUE(findings().empty());
    std::string path = header_path(a, sub);
    ASSERT_TRUE(std::filesystem::remove(path)) << path;
    ASSERT_EQ(verify(0), 0u);
    std::vector<Event> f = findings();
    ASSERT_EQ(f.size(), 1u);
    // Event 5 is a missing body part, with the entry in v1 and the part number in v2; a missing
    // entry header was event 4.
    EXPECT_EQ(f[0].event, 5);
    EXPECT_EQ(f[0].v1, a);
    EXPECT_EQ(f[0].v2, sub);
    EXPECT_FALSE(f[0].text.empty());
}

TEST_F(UaVerifyTest, CancelFromTheCallbackStopsAndIsCleared) {
    int32_t a = create_letter(UaFolderOuttray, "one");
    int32_t b = create_letter(UaFolderOuttray, "two");
    // The first entry check cancels the running verification.
    ua_cancel_on(ua, 2, 0);
    // verify clears the events but not the armed cancellation. Entry `a` is checked first and
    // recorded before the cancel, so it counts as checked while `b` is never reached.
    EXPECT_EQ(verify(0), UaErrCancelled);
    EXPECT_TRUE(checked(a));
    EXPECT_FALSE(checked(b));
    // Completes because the hook disarmed itself and the session no longer holds the cancel
    // request.
    EXPECT_EQ(verify(0), 0u);
    EXPECT_TRUE(checked(a) && checked(b));
}

TEST_F(UaVerifyTest, RejectsSomethingThatIsNoSession) {
    UaSession* none = nullptr;
    // The flags pointer is null as well, and the session error is the one returned.
    EXPECT_EQ(UaVerifyLms(none, nullptr), UaErrBadSession);
}

} // namespace
