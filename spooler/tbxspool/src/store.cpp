// The log-on to the user's store, the folder counts and the unread count.
#include "tbxspool.h"

#include "mail/common.h"
#include "platform/path.h"
#include "resources/tbxspool_res.h"
#include "util/err_ua.h"

#include <cstdlib>
#include <cstring>

#include <mmsystem.h>

namespace tbxspool {

namespace {

// The conversion maps byte for byte, so the result has the length of the input and out is large
// enough. An empty text is returned as it is.
std::string ToOem(const std::string& text) {
    std::string out(text);
    if (!out.empty()) CharToOemBuffA(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
    return out;
}

std::string UsersFile() {
    return app().programDir + "USERS.DAT";
}

// The bytes are zeroed before clear(), which by itself only sets the length to 0 and would leave
// the characters in the buffer.
void Wipe(std::string& s) {
    SecureZeroMemory(s.data(), s.size());
    s.clear();
}

// The name and password the client left, when the name is the one asked
// for and the password is that user's.
struct LeftCredential {
    bool matches = false;
    std::string password;
};
// Reads the pair anew at each call, unscrambles it and checks it against the users file. On any
// failure matches stays false and password empty, so a caller needs no separate error path.
LeftCredential ClientCredential(const std::string& userName) {
    LeftCredential c;
    char name[64] = {}, password[64] = {};
    int16_t nameLength = 0, passwordLength = 0;
    if (GetUserNameAndPassword(name, &nameLength, password, &passwordLength) != 0) return c;
    // The client leaves both scrambled as the users file keeps them.
    uint8_t clear[64] = {};
    users::UnscrambleField(reinterpret_cast<const uint8_t*>(name), clear,
                           static_cast<uint16_t>(nameLength));
    const std::string left(reinterpret_cast<const char*>(clear), static_cast<size_t>(nameLength));
    // The same buffer is used again, so the name had to be copied into left first. The password is
    // cut by its own length, since the tail of a longer name may still follow it.
    users::UnscrambleField(reinterpret_cast<const uint8_t*>(password), clear,
                           static_cast<uint16_t>(passwordLength));
    std::string pw(reinterpret_cast<const char*>(clear), static_cast<size_t>(passwordLength));
    SecureZeroMemory(clear, sizeof clear);
    SecureZeroMemory(password, sizeof password);
    users::UsersDatRecord record;
    int16_t index = users::kNoSuchUser;
    // The lookup must both return 0 and give an index: a return of 0 with a negative index means
    // that no user was found.
    bool verified = users::FindLocalUser(left, pw, UsersFile(), &record, &index) == 0 && index >= 0;
    const auto decision = spooler::DecideLogOn("", userName, left, verified);
    if (decision == spooler::LogOnDecision::Allowed) {
        c.matches = true;
        c.password = pw;
    }
    Wipe(pw);
    return c;
}

// Parts of _UARATTR: a folder's record through the user object, the
// entries of an open folder; and the positions of a walk through them.
constexpr int16_t kPartFolderRecord = 2, kPartFolderEntries = 3;
constexpr int32_t kPosFirst = -2, kPosNext = -4;
// Priorities of the entry record.
constexpr int kPriorityNormal = 0, kPriorityUrgent = 2;

// The folder counts through the user-agent session.
class UaCounter : public spooler::StoreCounter {
  public:
    // Reads the total from the folder's record without walking its entries. On an error *count is
    // left unwritten.
    ErrCode CountFolderEntries(int16_t folder, int32_t* count) override {
        App& a = app();
        if (!a.session || !a.user) return UaErrBadHandle;
        LmsFolderInfo info{};
        UaAttr item{UaAttrFolderInfo, &info, 0, nullptr};
        if (ErrCode rc = UaRAttr(a.session, a.user, folder, kPartFolderRecord, 1, &item)) return rc;
        *count = info.totalEntries;
        return 0;
    }
    ErrCode CountOutboxMessages(int kind, int32_t* count) override {
        App& a = app();
        *count = 0;
        UaHandle send = 0;
        if (ErrCode rc =
                UaOpen(a.session, &send, UaKindFolder, spooler::FolderSend, 0, UaAccessRead))
            return rc;
        // Carries a read error past the loop, so that the folder is closed on that path as well.
        ErrCode result = 0;
        // Bounded by the folder: the library answers the end of the list.
        for (int32_t position = kPosFirst, guard = 0; guard < 100000;
             position = kPosNext, ++guard) {
            UaEntryRecord record{};
            UaAttr item{UaAttrEntryRecord, &record, sizeof record, nullptr};
            ErrCode rc = UaRAttr(a.session, send, position, kPartFolderEntries, 1, &item);
            // Either code is the normal end of the walk. Another error is returned, with *count
            // holding the entries counted until then.
            if (rc == UaErrEndOfList || rc == UaErrNotFound) break;
            if (rc) {
                result = rc;
                break;
            }
            // OutboxUrgent counts priority 2 only; any other kind counts 0 and 2. For entries with
            // priorities 0, 1 and 2 the results are 1 and 2, as priority 1 is counted for neither.
            const int priority = record.bytes[UaOffPriority];
            if (kind == spooler::OutboxUrgent
                    ? priority == kPriorityUrgent
                    : (priority == kPriorityNormal || priority == kPriorityUrgent))
                ++*count;
        }
        UaClose(a.session, &send);
        return result;
    }
};

} // namespace

// One object serves all callers. It keeps no state and reads app() at each call, so it follows a
// change of user.
spooler::StoreCounter& Counter() {
    static UaCounter counter;
    return counter;
}

// Goes from the inside out: the runner, the user handle, then the session the handle was opened
// in. It may be called with nobody logged on, and leaves userName, record and storeDir as they
// were.
void LogOffStore() {
    App& a = app();
    a.runner.reset();
    if (a.session) {
        if (a.user) UaClose(a.session, &a.user);
        UaExit(a.session);
    }
    a.session = nullptr;
    a.user = 0;
    a.loggedOn = false;
    Wipe(a.password);
}

// The new store is opened before the old one is let go: a failure leaves
// the old log-on as it was, and a switch ends the old user-agent session.
ErrCode LogOnToStore(const std::string& userName) {
    App& a = app();
    users::UsersDatRecord record;
    int16_t index = users::kNoSuchUser;
    int rc = users::find_user_by_name(plat::path_native(UsersFile()),
                                      users::StripHighBitChars(userName), &record, &index);
    // A nonzero rc is a failure to read the users file; a file that was read but lacks the name
    // shows in the negative index.
    if (rc) return ProgErrFileOpen;
    if (index < 0) return spooler::SpoolErrUnknownUser;
    const std::string dir = mail::AppendUserDirectory(a.settings.lmsPath, userName);
    if (dir.empty()) return ProgErrUserNameRefused;
    std::string storeDir = ToOem(dir);
    UaSession* session = nullptr;
    int16_t version = 0;
    UaAttr init{UaAttrLmsPath, storeDir.data(), 0, nullptr};
    // The call can fail and still have set session, which then has to be closed here.
    if (ErrCode e = UaInitExt(&session, &version, 1, &init)) {
        if (session) UaExit(session);
        return e;
    }
    UaHandle user = 0;
    if (ErrCode e = UaOpen(session, &user, UaKindUser, 0, 0, UaAccessWrite)) {
        UaExit(session);
        return e;
    }
    // May be empty when the profile's own user is logged on at start without a hand-over; the
    // log-on goes on with an empty password.
    const LeftCredential credential = ClientCredential(userName);
    // Has to come before the assignments: it closes whatever a.session and a.user hold and wipes
    // a.password, so any later it would undo the new log-on.
    LogOffStore();
    a.session = session;
    a.user = user;
    a.loggedOn = true;
    a.userName = userName;
    a.record = record;
    a.password = credential.password;
    a.storeDir = storeDir;
    a.serviceProfile =
        spooler::ServiceProfilePath(a.programDir, spooler::ServiceProfileName(a.profile, userName));
    return 0;
}

void SpoolerLogOnUser(const std::string& userName, bool atStart) {
    App& a = app();
    // This comparison heeds case, unlike the one with the profile's user below: with "Anna" logged
    // on, "anna" goes through the whole log-on.
    if (a.loggedOn && userName == a.userName) return;
    // Another user's store only with the credential the client left; at
    // start also the profile's own user.
    const bool configured =
        atStart && lstrcmpiA(userName.c_str(), a.settings.userName.c_str()) == 0;
    // For the configured user the credential is not asked for here; LogOnToStore reads it by
    // itself to obtain the password.
    if (!configured && !ClientCredential(userName).matches) {
        WritePollLog("LogOn refused: " + users::StripHighBitChars(userName) + "\n");
        if (atStart)
            ShowErrorBox(a.window, spooler::SpoolErrLogOnRefused);
        else
            ReportSpoolerError(spooler::SpoolErrLogOnRefused);
        return;
    }
    if (ErrCode rc = LogOnToStore(userName)) {
        if (atStart)
            ShowErrorBox(a.window, rc);
        else
            ReportSpoolerError(rc);
        return;
    }
    // No folder count equals -1, so RefreshMailStatus does not stop at its test for an unchanged
    // count. Without this, going from a user with 3 unread letters to another with 3 would look
    // like no change.
    a.counters.unreadMessages = -1;
    RefreshMailStatus();
    a.counters.errorStatus = 0;
    a.errorText.clear();
    AdviseItem("Mail");
    AdviseItem("ErrorText");
}

// Text that is not a number reads as 0 and does nothing, as "0" does. The message is posted, so
// this returns before the window handles the close.
void SpoolerLogOffUser(const std::string& flag) {
    if (std::atol(flag.c_str()) == 1) PostMessageA(app().window, WM_CLOSE, 0, 0);
}

namespace {

// Looks the function up at run time and returns 0 when the library or the function is missing,
// which makes the caller beep instead. SND_NODEFAULT keeps Windows from playing its default sound
// for a file it cannot find.
int PlayNewMailSound(const std::string& file) {
    HMODULE mm = LoadLibraryA("winmm.dll");
    if (!mm) return 0;
    using Play = BOOL(WINAPI*)(LPCSTR, UINT);
    auto play =
        reinterpret_cast<Play>(reinterpret_cast<void*>(GetProcAddress(mm, "sndPlaySoundA")));
    int result = play ? play(file.c_str(), SND_ASYNC | SND_NODEFAULT) : 0;
    FreeLibrary(mm);
    return result;
}

} // namespace

void RefreshMailStatus() {
    App& a = app();
    if (!a.loggedOn) return;
    int32_t count = 0;
    // On an error the old count and title stay, so the next successful refresh compares with the
    // last known count.
    if (ErrCode rc = Counter().CountFolderEntries(spooler::FolderUnread, &count)) {
        ReportSpoolerError(rc);
        return;
    }
    // During start-up an unchanged count goes on as well, so the title is written at least once.
    if (count == a.counters.unreadMessages && !a.startup) return;
    // Sounds only when the count grows: 3 to 5 does, 5 to 3 just changes the title. Nothing sounds
    // during start-up.
    if (a.settings.beepOnNewMail && count > a.counters.unreadMessages && !a.startup) {
        // A configured file that does not play falls back to the exclamation sound; with no file
        // configured the plain beep is used.
        if (a.settings.mailBeep.empty() || !PlayNewMailSound(a.settings.mailBeep))
            MessageBeep(a.settings.mailBeep.empty() ? 0 : MB_ICONEXCLAMATION);
    }
    SetWindowTextA(a.window, (LoadResString(IDS_TITLE) + std::to_string(count)).c_str());
    // Stored only now, since the tests above need the previous count, and before AdviseItem, so
    // that the item is announced with its new value in place.
    a.counters.unreadMessages = count;
    a.counters.errorStatus = 0;
    AdviseItem("Mail");
    AdviseItem("ErrorText");
}

} // namespace tbxspool
