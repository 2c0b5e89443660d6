/*
 * Gives the tests temporary directories, ready-made records, a recorder for callback events and
 * the methods of the fixture class. SetUp makes a directory and a session; create_store then opens
 * a user in it, and the folder and letter helpers rely on that open user. Recorded events and the
 * armed cancellation are globals without a lock, shared by the sessions that use the recorder.
 * Most helpers note a failure with EXPECT and carry on, so a test can continue with a handle of 0.
 */
#include "ua_fixture.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::string ua_temp_dir(const std::string& tag) {
    // The counter separates directories made within one process. The low 16 bits of its address
    // help to separate processes where addresses are randomized.
    static std::atomic<int> counter{0};
    fs::path p =
        fs::temp_directory_path() /
        ("uaapi-" + tag + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(counter++) + "-" +
         std::to_string(reinterpret_cast<uintptr_t>(&counter) & 0xFFFF));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

void ua_remove_tree(const std::string& dir) {
    std::error_code ec;
    // The error_code overload doesn't throw, so a file that can't be removed doesn't break off the
    // teardown.
    fs::remove_all(dir, ec);
}

std::vector<uint8_t> ua_read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector, just like an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

UaEntryRecord ua_letter_record(const char* subject, const char* sender) {
    UaEntryRecord r{};
    r.bytes[UaOffClass] = 2;
    r.bytes[UaOffKind] = 1;
    // The record starts zeroed and the last byte is left alone, so a longer subject is cut but
    // still terminated.
    std::strncpy(reinterpret_cast<char*>(r.bytes + UaOffSubject), subject, UaSubjectSize - 1);
    std::strncpy(reinterpret_cast<char*>(r.bytes + UaOffSender), sender, UaSenderSize - 1);
    r.bytes[UaOffImportance] = 1;
    return r;
}

std::vector<UaEvent> ua_events;

namespace {

struct CancelOn {
    UaSession* ua = nullptr;
    int16_t kind = 0, event = 0;
} cancel_on;

void TBXAPI record_event(int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2,
                         const char* text) {
    // Recorded before the cancellation below, so the event that triggers it is in the list too.
    // The text is copied, as the pointer belongs to the caller.
    ua_events.push_back({kind, cls, event, v1, v2, text ? text : ""});
    if (cancel_on.ua && kind == cancel_on.kind && cls == static_cast<int16_t>(ClassUserAgent) &&
        event == cancel_on.event) {
        UaCancel(cancel_on.ua, nullptr);
        // Disarmed after one hit, so the next run of the same call can finish.
        cancel_on.ua = nullptr;
    }
}

} // namespace

ErrCode ua_watch_events(UaSession* ua) {
    ua_events.clear();
    // This also drops an armed cancellation, so ua_cancel_on has to come after ua_watch_events.
    cancel_on = {};
    // The typed variable lets the compiler check the signature before the cast hides it.
    WormholeProc w = record_event;
    UaAttr a{UaAttrWormhole, reinterpret_cast<void*>(w), 0, nullptr};
    return UaWAttr(ua, 0, 1, &a);
}

void ua_cancel_on(UaSession* ua, int16_t kind, int16_t event) {
    cancel_on = {ua, kind, event};
}

UaRecipient ua_recipient(int16_t kind, const char* address, const char* name, uint8_t flags) {
    UaRecipient r{};
    std::memcpy(r.bytes + RcOffKind, &kind, 2);
    std::strncpy(reinterpret_cast<char*>(r.bytes + RcOffName), name, 63);
    std::strncpy(reinterpret_cast<char*>(r.bytes + RcOffAddress), address, 255);
    r.bytes[RcOffFlags] = flags;
    return r;
}

void UaTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = ua_temp_dir(info->name());
    ua = UaInit();
    ASSERT_TRUE(ua != nullptr);
}

void UaTest::TearDown() {
    // gtest runs TearDown even after a fatal failure in SetUp, when there may be no session.
    if (ua) {
        EXPECT_EQ(UaExit(ua), 0u);
    }
    ua_remove_tree(dir);
}

void UaTest::create_store(bool systemFolders) {
    std::string path = dir + "/lms";
    UaAttr items[] = {{UaAttrLmsPath, path.data(), 0, nullptr}};
    int32_t h = 0;
    // A failed ASSERT leaves only this method; the test itself goes on, with `user` still 0.
    ASSERT_EQ(UaCreate(ua, 0, UaKindUser, 1, items, nullptr, nullptr, &h), 0u);
    user = h;
    if (systemFolders) {
        ASSERT_EQ(UaCreateSystemFolders(ua), 0u);
    }
}

int32_t UaTest::create_letter(int32_t folderNo, const char* subject, UaEntryRecord* rec) {
    UaHandle f = open(UaKindFolder, folderNo);
    UaEntryRecord r = rec ? *rec : ua_letter_record(subject);
    UaAttr items[] = {{UaAttrEntryRecord, &r, 0, nullptr},
                      {UaAttrSubject, const_cast<char*>(subject), 0, nullptr}};
    int32_t refno = 0;
    EXPECT_EQ(UaCreate(ua, f, UaKindEntry, 2, items, &refno, nullptr, nullptr), 0u);
    close(f);
    return refno;
}

UaHandle UaTest::open(int16_t kind, int32_t id, int16_t access) {
    UaHandle h = 0;
    EXPECT_EQ(UaOpen(ua, &h, kind, id, 0, access), 0u) << "kind " << kind << " id " << id;
    return h;
}

void UaTest::close(UaHandle h) {
    EXPECT_EQ(UaClose(ua, &h), 0u);
}

std::vector<int32_t> UaTest::list_folder(int32_t folderNo) {
    std::vector<int32_t> out;
    UaHandle f = open(UaKindFolder, folderNo, UaAccessRead);
    UaEntryRecord r{};
    UaAttr item{UaAttrEntryRecord, &r, 0, nullptr};
    // Position -1 reads the first row and -3 each one after it. An error other than the end of the
    // list also stops the loop, which could otherwise repeat it forever.
    for (int32_t pos = -1;; pos = -3) {
        ErrCode rc = UaRAttr(ua, f, pos, 3, 1, &item);
        if (rc == UaErrEndOfList) break;
        EXPECT_EQ(rc, 0u);
        if (rc) break;
        out.push_back(ua_rec_refno(r));
    }
    close(f);
    return out;
}

int32_t UaTest::read_long(UaHandle h, uint32_t number, int16_t part) {
    int32_t v = -12345;
    UaAttr item{ua_id(number), &v, 4, nullptr};
    EXPECT_EQ(UaRAttr(ua, h, -5, part, 1, &item), 0u) << number;
    return v;
}

std::string UaTest::read_text(UaHandle h, uint32_t number, int16_t part) {
    char buf[4096] = {}; // a field as long as a header line
    int32_t len = -1;
    UaAttr item{ua_id(number), buf, sizeof buf, &len};
    EXPECT_EQ(UaRAttr(ua, h, -5, part, 1, &item), 0u) << number;
    return buf;
}
