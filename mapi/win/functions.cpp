// The Simple MAPI functions over the user's store.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "dialogs.h"
#include "mail/address_book.h"
#include "mail/common.h"
#include "mail/dates.h"
#include "mail/docmagic.h"
#include "mail/store_letter.h"
#include "mapi/resolve.h"
#include "mapi/rules.h"
#include "platform/profile.h"
#include "provider.h"
#include "users/users.h"
#include "util/err_program.h"
#include "util/err_ua.h"

namespace mapi {

namespace {

using SessionPtr = std::shared_ptr<MapiSession>;

// Names and passwords are cut to 63 bytes, so that each still fits with its terminator in the
// 64-byte fields of kept_credentials and keep_credentials.
constexpr size_t kCredentialMax = 63;
constexpr size_t kContentPiece = 1024;
// Depth 0 is the message being read. Parts at depth 16 are still listed, but a forwarded message
// found there is refused, so sixteen levels of forwarding can be read.
constexpr int kForwardDepthLimit = 16;
// 1 << 24 is 16,777,216 entries. MapiFindNext answers MapiENoMessages when it runs out, so a
// folder whose chain never ends cannot hold the caller for good.
constexpr int kFolderWalkLimit = 1 << 24; // entries a folder walk reads at most

// For fixed-width record fields, which may be full and then have no terminator: the text ends at
// the first zero byte or after n bytes, whichever comes first.
std::string text_at(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p),
                       strnlen(reinterpret_cast<const char*>(p), n));
}

// A null pointer gives an empty text, so callers treat null and "" alike. A text longer than max
// is cut without an error, and no byte past max is read.
std::string c_text(const char* p, size_t max) {
    return p ? std::string(p, strnlen(p, max)) : std::string();
}

// --- Log-on --------------------------------------------------------------------

void read_user_overrides(const std::string& section) {
    // Settings() is shared by the whole library, and its current values serve as the fallbacks
    // here, so a key the user's section lacks leaves the setting as it was. log_on_local_user has
    // to call this before it copies the files and the free-form name into the session.
    ProviderSettings& s = Settings();
    const std::string& f = s.profile;
    s.freeFormName = plat::profile_get(f, section, "FreeFormName").substr(0, 63);
    s.addressFile = plat::profile_get(f, section, "AddressFile", s.addressFile).substr(0, 259);
    s.formsFile = plat::profile_get(f, section, "FormsFile", s.formsFile).substr(0, 259);
    s.importance = static_cast<int>(plat::profile_get_int(f, section, "Importance", s.importance));
    s.priority = static_cast<int>(plat::profile_get_int(f, section, "Priority", s.priority));
    s.notifications =
        static_cast<int>(plat::profile_get_int(f, section, "Notifications", s.notifications));
    s.sensitivity =
        static_cast<int>(plat::profile_get_int(f, section, "Sensitivity", s.sensitivity));
}

ErrCode set_time_zone(const UaEntries& ua, MapiSession& s) {
    std::string offset =
        plat::profile_get(Settings().commFile, "Communication", "UTC_OFFSET", "+1").substr(0, 31);
    // The text has to live in a local of its own, because the attribute holds only a pointer to it
    // until wattr returns. s.user must already be open.
    std::string tz = TimeZoneText(offset);
    UaAttr item{UaAttrTimezone, tz.data(), 0, nullptr};
    return ua.wattr(s.ua, s.user, 1, &item);
}

// Checks the user against "USERS.DAT" and opens the user's store.
ErrCode log_on_local_user(const std::string& name, const std::string& password, SessionPtr* out) {
    const UaEntries& ua = *Ua();
    ProviderSettings& settings = Settings();
    users::UsersDatRecord rec;
    int16_t index = users::kNoSuchUser;
    int rc =
        users::FindLocalUser(name, password, settings.programDirectory + "USERS.DAT", &rec, &index);
    // A failed look-up and, below, a user without a directory give the same code, so the caller
    // cannot tell one cause from the other.
    if (rc != 0 || index < 0) return ProgErrUnknownUser;
    std::string storeDir = mail::AppendUserDirectory(settings.lmsPath, name);
    if (storeDir.empty()) return ProgErrUnknownUser;

    // The session is built up here and handed to *out only on the last step, so after an error the
    // caller's pointer is as it was.
    auto s = std::make_shared<MapiSession>();
    // The attributes take writable pointers, hence the copies. Only this copy of the password is
    // wiped after initExt; the caller's own remains the caller's to wipe.
    std::string n = name, p = password;
    std::vector<UaAttr> items{{UaAttrLmsPath, storeDir.data(), 0, nullptr}};
    if (!n.empty()) items.push_back({UaAttrUsername, n.data(), 0, nullptr});
    if (!p.empty()) items.push_back({UaAttrPassword, p.data(), 0, nullptr});
    int16_t version = 0;
    ErrCode e = ua.initExt(&s->ua, &version, static_cast<int32_t>(items.size()), items.data());
    SecureZeroMemory(p.data(), p.size());
    // initExt can fail and still have set its handle. It is given back here and cleared, so that
    // nothing later takes it for an open one.
    if (e) {
        if (s->ua) ua.exit(s->ua);
        s->ua = nullptr;
        return e;
    }
    e = ua.open(s->ua, &s->user, UaKindUser, 0, 0, UaAccessWrite);
    // UaErrStoreOpen does not end the log-on; any other code does.
    if (e && e != UaErrStoreOpen) return e;
    s->userName = name;
    s->storeDirectory = storeDir;
    s->userSection = "User." + users::StripHighBitChars(name);
    // This writes to the shared settings, and the copies below take their values from there. Moved
    // after them, it would leave the session without the user's own address file, forms file and
    // free-form name.
    read_user_overrides(s->userSection);
    s->ownOrName = users::or_address(rec);
    s->freeFormName = settings.freeFormName;
    if ((e = set_time_zone(ua, *s))) return e;
    // The session keeps its own copies of these paths, so a later log-on that changes the shared
    // settings does not change the files of a session already open.
    s->magicFile = settings.magicFile;
    s->addressFile = settings.addressFile;
    s->formsFile = settings.formsFile;
    *out = std::move(s);
    return 0;
}

// The pair of name and password the programs of the user keep in the
// user-agent library, unscrambled.
bool kept_credentials(const UaEntries& ua, std::string* name, std::string* password) {
    // The buffers are one byte larger than the longest length accepted and start as zeros, so the
    // texts stay terminated.
    char n[64] = {}, p[64] = {};
    int16_t nl = 0, pl = 0;
    if (ua.getUserAndPassword(n, &nl, p, &pl) != 0) return false;
    // The lengths come from the library as signed 16-bit numbers and are forced into 0 to 63
    // before they index anything: 80 becomes 63, and -1 becomes 0.
    nl = std::max<int16_t>(0, std::min<int16_t>(nl, 63));
    pl = std::max<int16_t>(0, std::min<int16_t>(pl, 63));
    uint8_t un[64] = {}, up[64] = {};
    users::UnscrambleField(reinterpret_cast<uint8_t*>(n), un, static_cast<uint16_t>(nl));
    users::UnscrambleField(reinterpret_cast<uint8_t*>(p), up, static_cast<uint16_t>(pl));
    *name = text_at(un, static_cast<size_t>(nl));
    *password = text_at(up, static_cast<size_t>(pl));
    // Both forms of the password are wiped, since the scrambled one can be turned back with
    // UnscrambleField just as easily.
    SecureZeroMemory(p, sizeof p);
    SecureZeroMemory(up, sizeof up);
    return true;
}

// The counterpart of kept_credentials: both texts are cut to 63 bytes, scrambled and handed over
// with their lengths, which the reader needs to unscramble them. The name and password passed in
// are left unchanged.
void keep_credentials(const UaEntries& ua, const std::string& name, const std::string& password) {
    uint8_t n[64] = {}, p[64] = {};
    uint16_t nl = static_cast<uint16_t>(std::min<size_t>(name.size(), 63));
    uint16_t pl = static_cast<uint16_t>(std::min<size_t>(password.size(), 63));
    users::ScrambleField(reinterpret_cast<const uint8_t*>(name.data()), n, nl);
    users::ScrambleField(reinterpret_cast<const uint8_t*>(password.data()), p, pl);
    ua.putUserAndPassword(reinterpret_cast<char*>(n), static_cast<int16_t>(nl),
                          reinterpret_cast<char*>(p), static_cast<int16_t>(pl));
    SecureZeroMemory(p, sizeof p);
}

// Entry checks of the calls that take a session.
Ulong session_of(Lhandle handle, Ulong reserved, SessionPtr* s) {
    // The order of the checks decides the code when several things are wrong: a nonzero reserved
    // together with handle 0 gives MapiEFailure, not MapiEInvalidSession. On success *s holds a
    // share of the session, which keeps the object alive for as long as the caller keeps it.
    if (reserved != 0) return MapiEFailure;
    if (handle == 0 || IsNegativeHandle(handle)) return MapiEInvalidSession;
    if (!Ua()) return MapiEFailure;
    *s = Sessions().Find(handle);
    return *s ? SuccessSuccess : MapiEInvalidSession;
}

// Declared ahead because session_for_call logs on through it, while its body stands further down.
Ulong log_on(HWND owner, const char* name, const char* password, Ulong flags, Lhandle* session);

// The session of a call that may come without one: the default shared
// session, or a log-on for the length of the call (ended with the call).
struct CallSession {
    SessionPtr session;
    // Set only when session_for_call logged on by itself. It stays 0 for a session the caller
    // named or the default shared one, so the destructor leaves those logged on.
    Lhandle temporary = 0;
    CallSession() = default;
    // A copy would release the same temporary handle a second time.
    CallSession(const CallSession&) = delete;
    CallSession& operator=(const CallSession&) = delete;
    ~CallSession() {
        // The own share is dropped first, so that this object is not what keeps the session alive
        // when Release gives up the table's entry.
        session.reset();
        if (temporary) Sessions().Release(temporary, true);
    }
};

// dialogLogOn: the address calls, whose own log-on always shows the
// dialog and takes no stored name.
Ulong session_for_call(Lhandle handle, ULONG_PTR owner, Ulong reserved, Ulong flags,
                       bool dialogLogOn, CallSession* call) {
    // With a handle given, the owner and the flags play no part: the handle is valid or the call
    // fails, and no dialog appears.
    if (handle != 0) return session_of(handle, reserved, &call->session);
    if (reserved != 0) return MapiEFailure;
    if (!Ua()) return MapiEFailure;
    // MapiNewSession skips the default shared session. Find can come back empty when that session
    // ended in the meantime; the call then goes on as if there were none.
    if (!(flags & MapiNewSession)) {
        Lhandle shared = Sessions().DefaultShared();
        if (shared && (call->session = Sessions().Find(shared))) return SuccessSuccess;
    }
    // Without MapiLogonUi no log-on is attempted at all, not even with the stored name and
    // password.
    if (!(flags & MapiLogonUi)) return MapiELoginFailure;
    // For the address calls only MapiNewSession survives from the caller's flags.
    // LogonNoStoredCredentials leaves the name in log_on empty, which leads straight to the
    // dialog. For the other calls LogonShared is taken out, since with it log_on would share this
    // short-lived session and rewrite the kept user name and password.
    Ulong logonFlags = dialogLogOn
                           ? (MapiLogonUi | (flags & MapiNewSession) | LogonNoStoredCredentials)
                           : (flags & ~static_cast<Ulong>(LogonShared));
    Lhandle h = 0;
    if (Ulong rc = log_on(reinterpret_cast<HWND>(owner), nullptr, "", logonFlags, &h)) return rc;
    // Noted before the look-up, so that the destructor ends the log-on even when Find gives
    // nothing.
    call->temporary = h;
    call->session = Sessions().Find(h);
    return call->session ? SuccessSuccess : MapiELoginFailure;
}

// Tries three ways in turn: the default shared session, then the given or kept name and password,
// then the dialog. The first two look-ups of shared session and kept pair apply only when no name
// was given. *session is 0 after every failure.
Ulong log_on(HWND owner, const char* name, const char* password, Ulong flags, Lhandle* session) {
    *session = 0;
    const UaEntries* ua = Ua();
    if (!ua) return MapiELoginFailure;
    std::string n = c_text(name, kCredentialMax), p = c_text(password, kCredentialMax);
    if (n.empty()) {
        if (!(flags & MapiNewSession)) {
            Lhandle shared = Sessions().DefaultShared();
            // The added reference pairs with the log-off this caller will make, so that it does
            // not end the session under the others who share it. AddReference may refuse when the
            // session has just ended, and the log-on then goes on below.
            if (shared && Sessions().AddReference(shared)) {
                *session = shared;
                return SuccessSuccess;
            }
        }
        if (!(flags & LogonNoStoredCredentials)) {
            std::string keptName, keptPassword;
            if (kept_credentials(*ua, &keptName, &keptPassword)) {
                // The kept name also becomes the shared setting, which is what the dialog offers
                // as its default if this pair fails. The kept password replaces one the caller
                // passed without a name. When there is no kept pair, the name from the settings is
                // tried with the caller's password.
                Settings().userName = keptName;
                p = keptPassword;
                SecureZeroMemory(keptPassword.data(), keptPassword.size());
            }
            n = Settings().userName;
        }
    }
    SessionPtr s;
    // An empty name goes straight to the next step without touching the user list. The error code
    // of a failed try is not passed on: it leads to the dialog or, without MapiLogonUi, to
    // MapiELoginFailure.
    if (n.empty() || log_on_local_user(n, p, &s)) {
        if (!(flags & MapiLogonUi)) {
            SecureZeroMemory(p.data(), p.size());
            return MapiELoginFailure;
        }
        // The dialog calls the same log_on_local_user for its tries, so a session from either way
        // is set up alike and arrives in s.
        int shown = LogOnDialog(owner, log_on_local_user, Settings().userName, p, &s);
        if (shown != 0) {
            SecureZeroMemory(p.data(), p.size());
            return shown == 1 ? MapiUserAbort : MapiELoginFailure;
        }
    }
    // Set here because log_on_local_user has the fixed signature of a LogOnFunction and sees no
    // flags. It must be set before the session goes into the table, where other calls can reach
    // it.
    s->extended = (flags & LogonExtended) != 0;
    // Copied now, since the next line moves s away and leaves it empty, while both texts are still
    // needed for the profile.
    std::string user = s->userName, ownOrName = s->ownOrName;
    Lhandle h = Sessions().Add(std::move(s), user);
    if (flags & LogonShared) {
        SessionTable<MapiSession>::ShareResult shared = Sessions().Share(h);
        if (shared.result) {
            // The session already stands in the table under h. Without this release it would stay
            // there with no caller knowing its handle.
            Sessions().Release(h, true);
            SecureZeroMemory(p.data(), p.size());
            return shared.result;
        }
        // The handle to give back is the one Share returns, which need not be the one Add made.
        h = shared.handle;
        const std::string& profile = Settings().profile;
        plat::profile_write(profile, "Telbrix", "UserName", user);
        // An empty own name is not written, so it does not overwrite one that the profile holds.
        if (!ownOrName.empty()) plat::profile_write(profile, "Telbrix", "OwnORName", ownOrName);
        keep_credentials(*ua, user, p);
    }
    SecureZeroMemory(p.data(), p.size());
    *session = h;
    return SuccessSuccess;
}

// --- Reading -------------------------------------------------------------------

// An open handle, closed at the end of its scope.
struct Handle {
    // Filled as Handle{ua, session}, after which ua.open writes to h. A handle still 0 is not
    // closed. The session must outlive this object, and a copy of it would close the same handle
    // twice.
    const UaEntries& ua;
    UaSession* session;
    UaHandle h = 0;
    ~Handle() {
        if (h) ua.close(session, &h);
    }
};

struct RecipientTextsOf {
    std::string name, address;
};

// A stored name is kept as it is; only an empty one is replaced by the display form of the
// address. The address becomes its semicolon form when it decodes and encodes. Otherwise both
// texts come back unchanged, so an address the library cannot read still reaches the caller.
RecipientTextsOf texts_of(const UaEntries& ua, const std::string& display,
                          const std::string& stored) {
    RecipientTextsOf t{display, stored};
    UaOrName decoded{};
    if (!stored.empty() && ua.orDecode(stored.c_str(), &decoded) == 0) {
        if (t.name.empty())
            if (const char* form2 = ua.orEncode(&decoded, UaOrDisplay); form2 && *form2)
                t.name = form2;
        if (const char* form1 = ua.orEncode(&decoded, UaOrSemicolon); form1 && *form1)
            t.address = form1;
        // Only a decode that succeeded is freed, which is why this stands inside the condition.
        ua.orFree(&decoded);
    }
    return t;
}

// One body part of a message, a forwarded message's parts in its place.
struct FlatPart {
    // The entry that holds the part: the message itself or a forwarded message within it. Together
    // with number it tells read_content what to open.
    int32_t refno;
    int32_t number;
    int32_t type;
    int32_t size;
    bool forwarded; // a part of a forwarded message: its entry is opened to read it
};

// Walks the parts depth first and in stored order. A message of text, a forwarded message with a
// text and a file, and a closing text gives four entries: text, text, file, text. The forwarded
// message gets no entry of its own. The walk ends at the first nonzero code from rattr.
Ulong flatten_parts(const UaEntries& ua, UaSession* session, int32_t refno, UaHandle entry,
                    int depth, std::set<int32_t>& visiting, std::vector<FlatPart>* out) {
    UaBodyPart bp{};
    UaAttr item{UaAttrBodyPart, &bp, sizeof bp.bytes, nullptr};
    for (int32_t pos = LmsPosFirst; ua.rattr(session, entry, pos, UaKindBodyPart, 1, &item) == 0;
         pos = LmsPosNext) {
        int32_t number, type, size, reference;
        // Copied byte by byte, because the fields lie at offsets in a byte array and need not be
        // aligned for a 32-bit read.
        std::memcpy(&number, bp.bytes + BpOffNumber, 4);
        std::memcpy(&type, bp.bytes + BpOffType, 4);
        std::memcpy(&size, bp.bytes + BpOffSize, 4);
        std::memcpy(&reference, bp.bytes + BpOffReference, 4);
        if (type != UaBodyIpm) {
            out->push_back({refno, number, type, size, depth > 0});
            continue;
        }
        // A forwarded message that reaches itself, or nests without end, is
        // a damaged store: its parts are not followed further.
        if (depth >= kForwardDepthLimit || visiting.count(reference)) return MapiEFailure;
        // Declared inside the loop, so each forwarded message is closed before the next part is
        // read, and on the error returns too.
        Handle fwd{ua, session};
        if (ua.open(session, &fwd.h, UaKindEntry, reference, 0, UaAccessRead)) return MapiEFailure;
        visiting.insert(reference);
        Ulong rc = flatten_parts(ua, session, reference, fwd.h, depth + 1, visiting, out);
        // Taken out again once its parts are listed. The set therefore holds just the messages on
        // the way down to here, and the same message forwarded twice side by side is accepted,
        // while one that contains itself is refused.
        visiting.erase(reference);
        if (rc) return rc;
    }
    return SuccessSuccess;
}

// Reads a body part's content piece by piece; put returns false to stop.
template <class Put>
ErrCode read_content(const UaEntries& ua, UaSession* session, const FlatPart& part, Put put) {
    // A part of a forwarded message is read with that message's entry open. b is declared after
    // entry and so is closed before it. The result is 0 at the end of the content, 1 when put
    // asked to stop, or else the library's code; callers have to tell a wanted stop from a
    // failure.
    Handle entry{ua, session};
    if (part.forwarded)
        if (ErrCode rc = ua.open(session, &entry.h, UaKindEntry, part.refno, 0, UaAccessRead))
            return rc;
    Handle b{ua, session};
    if (ErrCode rc = ua.open(session, &b.h, UaKindBodyPart, part.refno, part.number, UaAccessRead))
        return rc;
    std::vector<char> buf(kContentPiece);
    // The first read asks for the start of the content and the later ones for what follows. A
    // length of 0 or less marks the end, so an empty part ends without a call of put.
    for (UaAttrId id = UaAttrContentFirst;; id = UaAttrContentNext) {
        int32_t got = 0;
        UaAttr item{id, buf.data(), static_cast<int32_t>(buf.size()), &got};
        if (ErrCode rc = ua.rattr(session, b.h, LmsPosCurrent, 0, 1, &item)) return rc;
        if (got <= 0) return 0;
        // The length reported is capped at the buffer's size, so put is not given bytes beyond it.
        if (!put(buf.data(), static_cast<size_t>(std::min<int32_t>(got, kContentPiece)))) return 1;
    }
}

// A temporary "MAPIDLL" file with the extension asked for, created new.
HANDLE create_temp_file(const std::string& ext, std::string* path) {
    char dir[MAX_PATH] = {};
    // A result of MAX_PATH or more is the size needed, not a length written, and dir then holds no
    // usable path.
    DWORD n = GetTempPathA(MAX_PATH, dir);
    if (n == 0 || n >= MAX_PATH) return INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[MAX_PATH] = {};
        // With 0 as its number the call creates a file to reserve the name. That file is deleted
        // again, because the one wanted has another extension. Changing the extension loses the
        // reservation, so CREATE_NEW below makes sure that an existing file is not taken over.
        if (!GetTempFileNameA(dir, "MAPIDLL", 0, name)) return INVALID_HANDLE_VALUE;
        DeleteFileA(name);
        *path = WithExtension(name, ext);
        HANDLE h = CreateFileA(path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already in use is worth another try. Any other failure, such as a directory
        // that cannot be written, goes back at once as INVALID_HANDLE_VALUE.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// The extension of a body part's file: by the document type of its first
// bytes in the magic file, else by its body-part type.
std::string part_extension(const UaEntries& ua, UaSession* session, const FlatPart& part,
                           const std::string& magicFile) {
    std::string head;
    // The result is not looked at, because a read stopped with enough bytes also gives a nonzero
    // code. After a failed read the type is judged from the bytes that did arrive.
    read_content(ua, session, part, [&](const char* data, size_t n) {
        // Takes no more than the room left in the window. The subtraction cannot fall below zero,
        // since reading stops as soon as head is full.
        head.append(data, std::min(n, mail::kMagicWindow - head.size()));
        return head.size() < mail::kMagicWindow;
    });
    mail::MagicFields fields;
    mail::MagicRequest request;
    request.magicFile = magicFile.c_str();
    request.data = reinterpret_cast<const uint8_t*>(head.data());
    request.length = head.size();
    // Without any bytes or without a match the extension is emptied, which leaves the choice to
    // the body-part type.
    if (head.empty() || mail::DFORMAT(request, &fields) != mail::kMagicMatched)
        fields.extension.clear();
    return AttachmentExtension(fields.extension, part.type);
}

Ulong write_attachment(const UaEntries& ua, UaSession* session, const FlatPart& part,
                       const std::string& magicFile, FileData* file) {
    std::string path;
    HANDLE h = create_temp_file(part_extension(ua, session, part, magicFile), &path);
    if (h == INVALID_HANDLE_VALUE) return MapiEAttachmentOpenFailure;
    // Kept apart from rc, because read_content reports a stop by put only as 1. A failed write
    // sets MapiEDiskFull here, and the later test then does not overwrite it with MapiEFailure.
    Ulong result = SuccessSuccess;
    ErrCode rc = read_content(ua, session, part, [&](const char* data, size_t n) {
        DWORD written = 0;
        if (!WriteFile(h, data, static_cast<DWORD>(n), &written, nullptr) || written != n) {
            result = MapiEDiskFull;
            return false;
        }
        return true;
    });
    // The file was opened without sharing, so it has to be closed before DeleteFileA can remove it
    // and before the caller can open it.
    CloseHandle(h);
    if (rc && result == SuccessSuccess) result = MapiEFailure;
    if (result != SuccessSuccess) {
        DeleteFileA(path.c_str());
        return result;
    }
    file->pathName = path;
    file->fileName = FileNameOf(path);
    return SuccessSuccess;
}

struct ReadState {
    MessageData data;
    // A path is entered once its file is complete. An early return from read_message deletes the
    // files listed here; on success the list is emptied first, and they stay.
    std::vector<std::string> written; // temporary files of this call
    ~ReadState() {
        for (const std::string& p : written)
            DeleteFileA(p.c_str());
    }
};

// Gathers everything into st.data, then builds the caller's block, and only then marks the message
// as read. *out is set on success alone, and each failure before that leaves no file and no block
// behind.
Ulong read_message(const SessionPtr& s, uint32_t refno, Ulong flags, MapiMessage** out) {
    const UaEntries& ua = *Ua();
    UaSession* session = s->ua;
    Handle e{ua, session};
    // Opened for writing because markAsRead further down works through the same handle.
    if (ua.open(session, &e.h, UaKindEntry, static_cast<int32_t>(refno), 0, UaAccessWrite))
        return MapiEFailure;
    UaEntryRecord rec{};
    UaAttr recItem{UaAttrEntryRecord, &rec, sizeof rec.bytes, nullptr};
    if (ua.rattr(session, e.h, LmsPosCurrent, UaKindEntry, 1, &recItem)) return MapiEFailure;

    // Taken before the message is marked as read, so d.flags describes the message as this call
    // found it.
    EntryFacts facts{ua_rec_class(rec), ua_rec_kind(rec),
                     static_cast<ErrCode>(ua_rec_long(rec, UaOffStatus)),
                     static_cast<uint32_t>(ua_rec_long(rec, UaOffFlags)),
                     static_cast<uint32_t>(ua_rec_long(rec, UaOffMsgFlags))};
    ReadState st;
    MessageData& d = st.data;
    SubjectParts subject = SplitStoredSubject(text_at(rec.bytes + UaOffSubject, UaSubjectSize));
    d.subject = subject.subject;
    d.messageType = subject.messageType;
    d.dateReceived = mail::FormatStoreTime(
        mail::ReadIntlSettings(), ua_rec_long(rec, UaOffStatusTime), mail::StyleSimpleMapi, true);
    d.flags = MessageFlagsOf(facts, s->extended);

    UaRecipient orig{};
    UaAttr origItem{UaAttrOriginator, &orig, sizeof orig.bytes, nullptr};
    if (ua.rattr(session, e.h, LmsPosCurrent, UaKindEntry, 1, &origItem)) return MapiEFailure;
    std::string origAddress = text_at(orig.bytes + RcOffAddress, 256);
    // Without an address in the originator record, the X.400 originator is read instead. One byte
    // less than the zeroed buffer is offered, which leaves a terminator in place.
    if (origAddress.empty()) {
        std::vector<char> text(1024, 0);
        int32_t len = 0;
        UaAttr x{UaAttrX400Originator, text.data(), static_cast<int32_t>(text.size() - 1), &len};
        if (ua.rattr(session, e.h, LmsPosCurrent, UaKindEntry, 1, &x)) return MapiEFailure;
        origAddress = text.data();
    }
    RecipientTextsOf o = texts_of(ua, text_at(orig.bytes + RcOffName, 64), origAddress);
    d.originator = RecipientData{MapiOrig, o.name, o.address};

    UaRecipient r{};
    UaAttr rItem{UaAttrRecipient, &r, sizeof r.bytes, nullptr};
    // One record buffer serves all the rows; its texts are copied out before the next read
    // overwrites them.
    for (int32_t pos = LmsPosFirst; ua.rattr(session, e.h, pos, UaKindRecipient, 1, &rItem) == 0;
         pos = LmsPosNext) {
        int16_t kind;
        std::memcpy(&kind, r.bytes + RcOffKind, 2);
        std::optional<Ulong> cls = ClassOfStoredKind(kind);
        // A stored kind that has no MAPI class is left out of the caller's list; it is not an
        // error.
        if (!cls) continue;
        RecipientTextsOf t =
            texts_of(ua, text_at(r.bytes + RcOffName, 64), text_at(r.bytes + RcOffAddress, 256));
        d.recipients.push_back({*cls, t.name, t.address});
    }

    std::vector<FlatPart> parts;
    // Starts with the message itself, so that one which forwards itself is caught at the first
    // step.
    std::set<int32_t> visiting{static_cast<int32_t>(refno)};
    if (Ulong rc =
            flatten_parts(ua, session, static_cast<int32_t>(refno), e.h, 0, visiting, &parts))
        return rc;
    std::vector<std::pair<int32_t, int32_t>> typeAndSize;
    for (const FlatPart& p : parts)
        typeAndSize.push_back({p.type, p.size});
    // The plan is made from types, sizes and flags alone, before any content is read. It says
    // whether parts[0] is the note text and which run of parts becomes files; its indexes refer to
    // parts, so the two lists must keep the same order.
    ReadPlan plan = PlanRead(typeAndSize, flags);
    if (plan.result) return plan.result;
    if (plan.noteFromFirst) {
        std::string note;
        if (read_content(ua, session, parts[0], [&](const char* data, size_t n) {
                note.append(data, n);
                return note.size() < static_cast<size_t>(kNoteTextLimit);
            }))
            return MapiEFailure;
        d.noteText = WithCrLf(note);
    }
    for (size_t i = plan.firstFile; i < plan.firstFile + plan.fileCount; ++i) {
        FileData f;
        if (Ulong rc = write_attachment(ua, session, parts[i], s->magicFile, &f)) return rc;
        // Entered right after the file is written, so that a failure at the next part also removes
        // this one.
        st.written.push_back(f.pathName);
        d.files.push_back(std::move(f));
    }

    MapiMessage* m = nullptr;
    const BlockAllocator& allocator = CallerAllocator();
    if (Ulong rc = BuildMessageBlock(d, allocator, &m)) return rc;
    // Marking comes last, so a message whose reading failed stays unread. The block is not
    // registered yet and has to be released by hand here. MapiPeek leaves the message unread.
    if (!(flags & MapiPeek) && IsUnread(facts) && ua.markAsRead(session, e.h)) {
        allocator.release(m);
        return MapiEFailure;
    }
    st.written.clear(); // the files are the caller's now
    // The block is registered with the release function of the allocator that built it, and
    // MapiFreeBuffer later uses just that one.
    Blocks().Add(m, allocator.release);
    *out = m;
    return SuccessSuccess;
}

// --- Sending and saving --------------------------------------------------------

const mail::UaCalls& bound_calls() {
    // Static, since store_letter passes on a pointer to it that has to outlive this function. It
    // is filled again at each call from the current Ua(), and the entries must stand in the order
    // of the members of UaCalls.
    static mail::UaCalls calls;
    const UaEntries& ua = *Ua();
    calls = {ua.open,  ua.close,  ua.remove, ua.erase, ua.rattr,
             ua.wattr, ua.create, ua.submit, ua.copy};
    return calls;
}

// The rows of the caller's recipients; every one of them resolves, or the
// whole message is refused with MAPI_E_UNKNOWN_RECIPIENT.
mail::RecipientRow stored_row(int kind, const std::string& address, const std::string& name,
                              bool receipt) {
    RecipientTexts t = StoredRecipientTexts(address, name);
    mail::RecipientRow row;
    row.kind = kind;
    // The level comes from the user's settings, limited to 0 to 3: a profile value of 5 counts as
    // 3. store_composed replaces it where a row has facts of its own.
    row.receiptLevel = std::clamp(Settings().notifications, 0, 3);
    row.replyRequested = receipt;
    row.address = t.address;
    row.display = t.display.empty() ? t.address : t.display;
    return row;
}

Ulong recipient_rows(const MapiSession& s, const MapiMessage& m,
                     std::vector<mail::RecipientRow>* rows) {
    ResolveContext context{s.formsFile, s.addressFile};
    bool receipt = (m.flFlags & MapiReceiptRequested) != 0;
    auto add = [&](int kind, const std::string& address, const std::string& name) {
        rows->push_back(stored_row(kind, address, name, receipt));
    };
    // A count without an array is refused here; a count of 0 passes and gives no rows.
    if (m.nRecipCount && !m.lpRecips) return MapiEInvalidRecips;
    for (Ulong i = 0; i < m.nRecipCount; ++i) {
        const MapiRecipDesc& r = m.lpRecips[i];
        std::string name = c_text(r.lpszName, 1024), address = c_text(r.lpszAddress, 1024);
        // The address is what gets resolved when there is one; the name is used only in its
        // absence.
        std::string text = address.empty() ? name : address;
        std::vector<ResolvedAddress> resolved;
        Resolution res = ResolveRecipientText(text, name, context, &resolved);
        if (res.result || resolved.empty()) return MapiEUnknownRecipient;
        // One text may stand for several addresses. Each becomes a row of its own with the class
        // of the recipient it came from, so there can be more rows than recipients.
        for (const ResolvedAddress& a : resolved)
            add(StoredKindOfClass(r.ulRecipClass), a.address, a.name);
    }
    // In an extended session the caller's originator goes in as an authorising row. Its address is
    // taken as given, without being resolved. In other sessions it is ignored.
    if (s.extended && m.lpOriginator && m.lpOriginator->lpszAddress && *m.lpOriginator->lpszAddress)
        add(StoredAuthorising, c_text(m.lpOriginator->lpszAddress, 1024),
            c_text(m.lpOriginator->lpszName, 1024));
    return SuccessSuccess;
}

// The body-part type of a file to attach, by its document type in the
// magic file; -1 when it cannot be sent.
int32_t file_body_type(const std::string& path, const std::string& magicFile) {
    mail::MagicFields fields;
    mail::MagicRequest request;
    request.file = path.c_str();
    request.magicFile = magicFile.c_str();
    int recognised = mail::DFORMAT(request, &fields);
    return AttachmentBodyType(recognised, fields.name);
}

Ulong attachments_of(const MapiMessage& m, const std::string& magicFile,
                     std::vector<mail::LetterAttachment>* out) {
    // Only the path of each file description is used here; its position and its display name are
    // not looked at.
    if (m.nFileCount && !m.lpFiles) return MapiEFailure;
    for (Ulong i = 0; i < m.nFileCount; ++i) {
        const MapiFileDesc& f = m.lpFiles[i];
        // OLE objects are refused, and with them the whole message, before their path is examined.
        if (f.flFlags & (MapiOle | MapiOleStatic)) return MapiEFailure;
        std::string path = c_text(f.lpszPathName, MAX_PATH);
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return MapiEAttachmentOpenFailure;
        mail::LetterAttachment a;
        a.source = mail::LetterAttachment::Source::File;
        a.type = file_body_type(path, magicFile);
        // The file exists at this point but its type cannot be sent, which is why the code differs
        // from that of a file that cannot be opened.
        if (a.type < 0) return MapiEFailure;
        a.path = path;
        out->push_back(std::move(a));
    }
    return SuccessSuccess;
}

Ulong result_of_store(ErrCode rc) {
    if (rc == 0) return SuccessSuccess;
    // The exact codes are tested before the class of the code, so that those named here get their
    // own answer whatever class they belong to.
    if (rc == ProgErrUnknownRecipient || rc == ProgErrNoRecipients) return MapiEUnknownRecipient;
    if (rc == UaErrDiskFull) return MapiEDiskFull;
    if (err_class(rc) == mail::ClassSystemError) return MapiEAttachmentOpenFailure;
    return MapiEFailure;
}

// The user's own name in the address book, so that the address book knows
// the user; an entry the user already keeps under that name stays.
void remember_own_name(const MapiSession& s, const std::string& display) {
    if (display.empty() || s.ownOrName.empty() || mail::AddressBookHas(s.addressFile, display))
        return;
    mail::WriteAddressBookEntry(s.addressFile, display, s.ownOrName);
}

// The free-form name wins; otherwise it is the display form of the user's own address. If that
// address does not decode the result is empty, and remember_own_name then writes nothing.
std::string originator_display(const MapiSession& s) {
    if (!s.freeFormName.empty()) return s.freeFormName;
    return texts_of(*Ua(), "", s.ownOrName).name;
}

// Stores a letter of the given rows, subject, body and attachments in the
// out-tray with the user as originator: 0 or StoreLetter's code.
ErrCode store_letter(const SessionPtr& s, mail::LetterToStore& letter, bool send, int32_t* refno) {
    // Completes a letter in which the callers have filled rows, subject, body and attachments.
    // Importance, priority and sensitivity come from the settings, not from the caller's message.
    letter.kind = mail::WriteNew;
    const ProviderSettings& settings = Settings();
    letter.importance = settings.importance;
    letter.priority = settings.priority;
    letter.sensitivity = settings.sensitivity;
    letter.originatorAddress = s->ownOrName;
    std::string display = originator_display(*s);
    letter.originatorName = display;
    mail::StoreLetterEnv env;
    env.session = s->ua;
    env.ua = &bound_calls();
    env.storePath = s->storeDirectory;
    mail::StoredLetter stored;
    ErrCode rc = mail::StoreLetter(env, letter, send, &stored);
    // On failure *refno stays untouched and the address book is not changed.
    if (rc) return rc;
    *refno = stored.refno;
    remember_own_name(*s, display);
    return 0;
}

Ulong store_message(const SessionPtr& s, const MapiMessage& m, bool send, int32_t* refno) {
    mail::LetterToStore letter;
    // Recipients and files are both checked in full before StoreLetter is reached, so a message
    // with one bad entry leaves nothing in the out-tray.
    if (Ulong rc = recipient_rows(*s, m, &letter.rows)) return rc;
    if (Ulong rc = attachments_of(m, s->magicFile, &letter.attachments)) return rc;
    letter.subject = StoredSubject(c_text(m.lpszSubject, 1024), c_text(m.lpszMessageType, 1024));
    // Taken whole, while the subject and the message type are cut at 1024 bytes. The note text
    // must therefore be terminated.
    if (m.lpszNoteText) letter.body = m.lpszNoteText;
    return result_of_store(store_letter(s, letter, send, refno));
}

// What the compose dialog stores: its rows resolved again (a row may hold
// a short name the caller gave), the extended originator as in a direct
// send, and its files.
ErrCode store_composed(const SessionPtr& s, const MapiMessage& m, const ComposedLetter& c,
                       bool send, std::string* unknown) {
    mail::LetterToStore letter;
    ResolveContext context{s->formsFile, s->addressFile};
    bool receipt = (m.flFlags & MapiReceiptRequested) != 0;
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const RecipientData& r = c.rows[i];
        // facts may be shorter than rows. A row without facts counts as typed or given by the
        // caller and is resolved.
        bool fromDialog = i < c.facts.size() && c.facts[i].fromDialog;
        std::string text = r.address.empty() ? r.name : r.address;
        std::vector<ResolvedAddress> resolved;
        Resolution res;
        if (fromDialog)
            resolved.push_back({r.address, r.name});
        else
            res = ResolveRecipientText(text, r.name, context, &resolved);
        // For an address from the dialogs res keeps its default state and resolved has one entry,
        // so this test passes. *unknown gets the first part that failed, or the whole text when
        // the resolver names none.
        if (res.result || resolved.empty()) {
            *unknown = res.firstUnknown.empty() ? text : res.firstUnknown;
            return ProgErrUnknownRecipient;
        }
        for (const ResolvedAddress& a : resolved) {
            mail::RecipientRow row =
                stored_row(StoredKindOfClass(r.recipClass), a.address, a.name, receipt);
            // The receipt and reply requests of the row (its address dialog's choice).
            if (i < c.facts.size()) {
                // 0x00020001 splits into the high word 2, the receipt level, and the low word 1, a
                // reply request. The level replaces the one from the settings. The reply request
                // is added to the caller's flag, so a row cannot switch off what
                // MapiReceiptRequested asked for.
                uint32_t word = c.facts[i].receiptWord;
                row.receiptLevel =
                    std::clamp(static_cast<int>(word >> 16), 0, mail::kReceiptLevels - 1);
                row.replyRequested = row.replyRequested || (word & 0xFFFF) != 0;
            }
            letter.rows.push_back(std::move(row));
        }
    }
    if (s->extended && m.lpOriginator && m.lpOriginator->lpszAddress &&
        *m.lpOriginator->lpszAddress)
        letter.rows.push_back(stored_row(StoredAuthorising,
                                         c_text(m.lpOriginator->lpszAddress, 1024),
                                         c_text(m.lpOriginator->lpszName, 1024), receipt));
    for (size_t i = 0; i < c.files.size(); ++i) {
        const std::string& path = c.files[i];
        mail::LetterAttachment a;
        a.source = mail::LetterAttachment::Source::File;
        // The type chosen in the Attach dialog, else the file's own.
        a.type = i < c.types.size() ? c.types[i] : file_body_type(path, s->magicFile);
        if (a.type < 0) {
            *unknown = path;
            // For a file that cannot be sent, *unknown carries its path instead of a recipient.
            return ProgErrFileOpen;
        }
        a.path = path;
        letter.attachments.push_back(std::move(a));
    }
    // The subject goes in as it stands, because compose_message has already added the message type
    // to it; StoredSubject would be one step too many here.
    letter.subject = c.subject;
    letter.body = c.body;
    int32_t refno = 0;
    return store_letter(s, letter, send, &refno);
}

// The compose dialog on the caller's message: SuccessSuccess once the
// letter went to the out-tray, MapiUserAbort when the person cancelled.
Ulong compose_message(const SessionPtr& s, HWND owner, const MapiMessage& m) {
    ComposeRequest request;
    request.subject = c_text(m.lpszSubject, 1024);
    std::string type = c_text(m.lpszMessageType, 1024);
    // The subject "Offer" with the type "Order" is shown as "Offer <<Order>>".
    if (!type.empty()) request.subject += " <<" + type + ">>";
    request.body = c_text(m.lpszNoteText, 1 << 20);
    if (m.nRecipCount && !m.lpRecips) return MapiEInvalidRecips;
    for (Ulong i = 0; i < m.nRecipCount; ++i) {
        const MapiRecipDesc& r = m.lpRecips[i];
        request.recipients.push_back(
            {r.ulRecipClass, c_text(r.lpszName, 1024), c_text(r.lpszAddress, 1024)});
    }
    std::vector<mail::LetterAttachment> files;
    // The caller's files are checked before the dialog opens, so a missing one is reported without
    // showing it. Only the paths are passed on; store_composed determines the types when it
    // stores.
    if (Ulong rc = attachments_of(m, s->magicFile, &files)) return rc;
    for (const mail::LetterAttachment& a : files)
        request.files.push_back(a.path);
    request.addressFile = s->addressFile;
    request.formsFile = s->formsFile;
    request.magicFile = s->magicFile;
    request.userSection = s->userSection;
    // The lambda holds s and m by reference. That works because request is a local and
    // ComposeDialog returns before this function does; it must not be kept for later use.
    request.store = [&](const ComposedLetter& c, bool send, std::string* unknown) {
        return store_composed(s, m, c, send, unknown);
    };
    int shown = ComposeDialog(owner, request);
    if (shown < 0) return MapiEFailure;
    return shown == 0 ? SuccessSuccess : MapiUserAbort;
}

// Tells the mail client and the spooler that the out-tray changed.
void broadcast_sending_message() {
    // Registered once per process. Programs that register the same text get the same number, which
    // is how they recognise the message.
    static const UINT message = RegisterWindowMessageA("SMAPI_SENDING_MESSAGE");
    if (!message) return;
    DWORD_PTR answer = 0;
    // The time limit of 5000 milliseconds and SMTO_ABORTIFHUNG keep a program that does not answer
    // from blocking the mail call. The result is not needed, since the letter is stored by then.
    SendMessageTimeoutA(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, 5000,
                        &answer);
}

// Own letters and received messages only: never a report, a notification
// or the stored copy of a forwarded message.
Ulong delete_message(const SessionPtr& s, const char* messageId, Ulong flags) {
    std::optional<uint32_t> refno = ParseMessageId(messageId);
    if (!refno) return MapiEFailure;
    const UaEntries& ua = *Ua();
    Handle e{ua, s->ua};
    if (ua.open(s->ua, &e.h, UaKindEntry, static_cast<int32_t>(*refno), 0, UaAccessWrite))
        return MapiEFailure;
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, sizeof rec.bytes, nullptr};
    if (ua.rattr(s->ua, e.h, LmsPosCurrent, UaKindEntry, 1, &item)) return MapiEFailure;
    // Class and kind are all that is filled in; the status and the flags were not taken from the
    // record and stand as 0.
    EntryFacts facts{ua_rec_class(rec), ua_rec_kind(rec), 0, 0, 0};
    if (!IsReadableMessage(facts)) return MapiEFailure;
    // DeleteToWasteBasket counts only in an extended session, where it selects ua.erase. In other
    // sessions the bit is ignored and ua.remove is used.
    ErrCode rc = (s->extended && (flags & DeleteToWasteBasket)) ? ua.erase(s->ua, &e.h)
                                                                : ua.remove(s->ua, &e.h);
    return rc ? MapiEFailure : SuccessSuccess;
}

} // namespace

} // namespace mapi

using namespace mapi;

extern "C" {

Ulong WINAPI MapiLogon(ULONG_PTR owner, char* name, char* password, Ulong flags, Ulong reserved,
                       Lhandle* session) {
    if (reserved != 0) return MapiEFailure;
    if (!session) return MapiELoginFailure;
    return log_on(reinterpret_cast<HWND>(owner), name, password, flags, session);
}

Ulong WINAPI MapiLogoff(Lhandle session, ULONG_PTR, Ulong flags, Ulong reserved) {
    if (reserved != 0) return MapiEFailure;
    if (session == 0 || IsNegativeHandle(session)) return MapiEInvalidSession;
    // The table decides whether this ends the session or only takes back one reference. r.live
    // tells whether the handle still stood for a session, so logging off an ended one gives
    // MapiEInvalidSession.
    SessionTable<MapiSession>::ReleaseResult r =
        Sessions().Release(session, (flags & MapiLogoffShared) != 0);
    return r.live ? SuccessSuccess : MapiEInvalidSession;
}

Ulong WINAPI MapiFindNext(Lhandle session, ULONG_PTR, char* messageType, char* seed, Ulong flags,
                          Ulong reserved, char* messageId) {
    SessionPtr s;
    if (Ulong rc = session_of(session, reserved, &s)) return rc;
    if (!messageId) return MapiEFailure;
    messageId[0] = '\0';
    const UaEntries& ua = *Ua();
    Handle f{ua, s->ua};
    int32_t folder = (flags & FindInOuttray) ? UaFolderOuttray : UaFolderIntray;
    if (ua.open(s->ua, &f.h, UaKindFolder, folder, 0, UaAccessWrite)) return MapiEFailure;
    // The folder is walked from its last entry towards the first, so without a seed the last
    // matching message is found.
    int32_t pos = LmsPosLast;
    std::string seedText = c_text(seed, 64);
    if (!seedText.empty()) {
        std::optional<uint32_t> refno = ParseMessageId(seedText.c_str());
        if (!refno) return MapiEInvalidMessage;
        int32_t at = static_cast<int32_t>(*refno);
        // The seek places the folder at the seed's entry, and the walk starts with the one before
        // it. The seed itself is thus not returned again, and passing each answer as the next seed
        // goes through the folder once.
        UaAttr item{UaAttrFolderSeekLast, &at, 4, nullptr};
        if (ua.wattr(s->ua, f.h, 1, &item)) return MapiEInvalidMessage;
        pos = LmsPosPrevious;
    }
    std::string type = c_text(messageType, 1024);
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, sizeof rec.bytes, nullptr};
    // The step to the previous entry stands in the loop header, so that the continue statements
    // below also move on.
    for (int n = 0; n < kFolderWalkLimit; ++n, pos = LmsPosPrevious) {
        ErrCode rc = ua.rattr(s->ua, f.h, pos, UaKindEntry, 1, &item);
        if (rc == UaErrEndOfList || rc == UaErrNotFound) return MapiENoMessages;
        if (rc) return MapiEFailure;
        EntryFacts facts{ua_rec_class(rec), ua_rec_kind(rec), 0,
                         static_cast<uint32_t>(ua_rec_long(rec, UaOffFlags)), 0};
        if (!IsReadableMessage(facts)) continue;
        if ((flags & MapiUnreadOnly) && !IsUnread(facts)) continue;
        if (!SubjectMatchesType(text_at(rec.bytes + UaOffSubject, UaSubjectSize), type)) continue;
        std::string id = MessageId(static_cast<uint32_t>(ua_rec_refno(rec)));
        // The terminator is copied too. The caller's buffer has to hold the whole identifier and
        // that byte, since its size is not passed.
        std::memcpy(messageId, id.c_str(), id.size() + 1);
        return SuccessSuccess;
    }
    return MapiENoMessages;
}

Ulong WINAPI MapiReadMail(Lhandle session, ULONG_PTR, char* messageId, Ulong flags, Ulong reserved,
                          MapiMessage** message) {
    SessionPtr s;
    if (Ulong rc = session_of(session, reserved, &s)) return rc;
    if (!message) return MapiEFailure;
    std::optional<uint32_t> refno = ParseMessageId(messageId);
    if (!refno) return MapiEFailure;
    return CallerResult(read_message(s, *refno, flags, message));
}

Ulong WINAPI MapiDeleteMail(Lhandle session, ULONG_PTR, char* messageId, Ulong flags,
                            Ulong reserved) {
    SessionPtr s;
    if (Ulong rc = session_of(session, reserved, &s)) return rc;
    return delete_message(s, messageId, flags);
}

Ulong WINAPI MapiFreeBuffer(void* block) {
    if (!block) return SuccessSuccess;
    // Take removes the block from the registry and hands over its release function. A pointer that
    // was not given out by this library, or was already freed, is not found and gives MapiEFailure
    // without being touched.
    BlockRegistry::Release release = Blocks().Take(block);
    if (!release) return MapiEFailure;
    release(block);
    return SuccessSuccess;
}

Ulong WINAPI MapiResolveName(Lhandle session, ULONG_PTR owner, char* name, Ulong flags,
                             Ulong reserved, MapiRecipDesc** recip) {
    CallSession call;
    // The log-on, and its dialog if one is needed, comes before the checks of recip and name.
    if (Ulong rc = session_for_call(session, owner, reserved, flags, true, &call)) return rc;
    const SessionPtr& s = call.session;
    if (!recip) return MapiEFailure;
    *recip = nullptr;
    // No name is not an error: the call succeeds with *recip set to null.
    if (!name) return SuccessSuccess;
    std::string key = c_text(name, 1024);
    std::optional<std::string> value = mail::AddressBookValue(s->addressFile, key, 19999);
    // A second look-up with the name in brackets: "sales" is tried as "(sales)". Cut to 125
    // characters, the key with its brackets has at most 127.
    if (!value)
        value = mail::AddressBookValue(s->addressFile, "(" + key.substr(0, 125) + ")", 19999);
    if (!value) return MapiEUnknownRecipient;
    MapiRecipDesc* block = nullptr;
    const BlockAllocator& allocator = CallerAllocator();
    if (Ulong rc = BuildRecipientBlock({{MapiOrig, key, *value, true}}, allocator, &block))
        return rc;
    Blocks().Add(block, allocator.release);
    *recip = block;
    return SuccessSuccess;
}

Ulong WINAPI MapiSendMail(Lhandle session, ULONG_PTR owner, MapiMessage* message, Ulong flags,
                          Ulong reserved) {
    if (reserved != 0 || !message) return MapiEFailure;
    CallSession call;
    // A given handle is checked ahead of the recipients, so a bad one gives the session's code
    // even when the recipients are missing as well.
    if (session != 0)
        if (Ulong rc = session_of(session, reserved, &call.session)) return rc;
    // Refused before session_for_call, so that a message which cannot be sent does not first bring
    // up a log-on dialog. With MapiDialog the recipients can still be entered by hand.
    if (!(flags & MapiDialog) && (message->nRecipCount == 0 || !message->lpRecips))
        return MapiEUnknownRecipient;
    if (Ulong rc = session_for_call(session, owner, reserved, flags, false, &call)) return rc;
    const SessionPtr& s = call.session;
    int32_t refno = 0;
    Ulong rc = (flags & MapiDialog) ? compose_message(s, reinterpret_cast<HWND>(owner), *message)
                                    : store_message(s, *message, true, &refno);
    if (rc == SuccessSuccess) broadcast_sending_message();
    return rc;
}

Ulong WINAPI MapiSaveMail(Lhandle session, ULONG_PTR owner, MapiMessage* message, Ulong flags,
                          Ulong reserved, char* messageId) {
    if (reserved != 0 || !message) return MapiEFailure;
    // Handle 0 is allowed and leads to the shared session or a log-on of its own.
    if (IsNegativeHandle(session)) return MapiEInvalidSession;
    CallSession call;
    if (Ulong rc = session_for_call(session, owner, reserved, flags, false, &call)) return rc;
    const SessionPtr& s = call.session;
    if (!messageId) return MapiEFailure;
    std::string replace = c_text(messageId, 63);
    // A message to replace is checked before anything is stored.
    if (!replace.empty() && !ParseMessageId(replace.c_str())) return MapiEInvalidMessage;
    int32_t refno = 0;
    // The new letter is stored before the old one is deleted, so when storing fails the message to
    // be replaced is still there. messageId is read as input above and only now overwritten with
    // the new identifier.
    if (Ulong rc = store_message(s, *message, false, &refno)) return rc;
    broadcast_sending_message();
    std::string id = MessageId(static_cast<uint32_t>(refno));
    std::memcpy(messageId, id.c_str(), id.size() + 1);
    // The result is that of the deletion. When it fails, the new letter is nevertheless stored and
    // messageId already names it.
    if (!replace.empty()) return delete_message(s, replace.c_str(), flags);
    return SuccessSuccess;
}

Ulong WINAPI MapiSendDocuments(ULONG_PTR owner, char* delimiter, char* paths, char* names,
                               Ulong reserved) {
    if (reserved != 0) return MapiEFailure;
    if (!paths || !*paths || !names || !*names) return MapiEAttachmentOpenFailure;
    HWND window = reinterpret_cast<HWND>(owner);
    struct Disabled {
        HWND w;
        // Remembers the window only if it was enabled, so one that the caller had disabled itself
        // is not enabled at the end. The destructor covers every return below.
        explicit Disabled(HWND window) : w(window && IsWindowEnabled(window) ? window : nullptr) {
            if (w) EnableWindow(w, FALSE);
        }
        ~Disabled() {
            if (w) EnableWindow(w, TRUE);
        }
    } disabled(window);
    Lhandle session = 0;
    // No name is given, so an existing shared session is joined, and the dialog appears only when
    // neither it nor the kept name and password lead in.
    if (Ulong rc = log_on(window, nullptr, nullptr, MapiLogonUi | LogonShared, &session)) return rc;
    const char delim = delimiter && *delimiter ? *delimiter : ';';
    std::vector<std::string> pathList = SplitDocumentList(c_text(paths, 1 << 16), delim);
    std::vector<std::string> nameList = SplitDocumentList(c_text(names, 1 << 16), delim);
    // Gives both lists the same length. Missing names become empty and take the path below, and
    // surplus ones are dropped: for the paths a.doc;b.doc and the single name A, the files are
    // called A and b.doc.
    nameList.resize(pathList.size());
    std::vector<MapiFileDesc> files(pathList.size());
    for (size_t i = 0; i < pathList.size(); ++i) {
        if (nameList[i].empty()) nameList[i] = pathList[i];
        files[i].nPosition = static_cast<Ulong>(-1);
        // These point into the strings of the two lists, which must not change until MapiSendMail
        // has returned. The name is therefore completed before its pointer is taken.
        files[i].lpszPathName = pathList[i].data();
        files[i].lpszFileName = nameList[i].data();
    }
    MapiMessage message{};
    message.nFileCount = static_cast<Ulong>(files.size());
    message.lpFiles = files.data();
    Ulong sent = MapiSendMail(session, owner, &message, MapiLogonUi | MapiDialog, 0);
    // Done whether or not the letter went out, to give back the reference from log_on. Its result
    // counts only when sending succeeded.
    Ulong loggedOff = MapiLogoff(session, owner, 0, 0);
    return sent != SuccessSuccess ? sent : loggedOff;
}

Ulong WINAPI MapiAddress(Lhandle session, ULONG_PTR owner, char* caption, Ulong, char*, Ulong count,
                         MapiRecipDesc* recips, Ulong flags, Ulong reserved, Ulong* newCount,
                         MapiRecipDesc** newRecips) {
    CallSession call;
    if (Ulong rc = session_for_call(session, owner, reserved, flags, true, &call)) return rc;
    if (!newCount || !newRecips || (count && !recips)) return MapiEFailure;
    *newCount = 0;
    *newRecips = nullptr;
    AddressBookRequest request;
    request.caption = c_text(caption, 255);
    request.addressFile = call.session->addressFile;
    request.formsFile = call.session->formsFile;
    // At most 10,000 of the caller's recipients are shown in the dialog; those after that are left
    // out without an error.
    for (Ulong i = 0; i < count && i < 10000; ++i)
        request.initial.push_back({recips[i].ulRecipClass, c_text(recips[i].lpszName, 1024),
                                   c_text(recips[i].lpszAddress, 1024)});
    std::vector<RecipientData> chosen;
    int shown = AddressBookDialog(reinterpret_cast<HWND>(owner), request, &chosen);
    if (shown != 0) return shown == 1 ? MapiUserAbort : MapiEFailure;
    // Closing the dialog with nothing chosen is a success, with a count of 0, a null pointer and
    // no block to free.
    if (chosen.empty()) return SuccessSuccess;
    MapiRecipDesc* block = nullptr;
    const BlockAllocator& allocator = CallerAllocator();
    if (Ulong rc = BuildRecipientBlock(chosen, allocator, &block)) return rc;
    Blocks().Add(block, allocator.release);
    *newCount = static_cast<Ulong>(chosen.size());
    *newRecips = block;
    return SuccessSuccess;
}

Ulong WINAPI MapiDetails(Lhandle session, ULONG_PTR owner, MapiRecipDesc* recip, Ulong flags,
                         Ulong reserved) {
    if (reserved != 0) return MapiEFailure;
    // The arguments that can be judged without a session are checked first, so such a call fails
    // without a log-on dialog.
    if (!recip) return MapiEBadReciptype;
    CallSession call;
    if (Ulong rc = session_for_call(session, owner, reserved, flags, true, &call)) return rc;
    if (!recip->lpszName) return MapiEFailure;
    std::string name = c_text(recip->lpszName, 1024);
    std::optional<std::string> value = mail::AddressBookValue(Settings().addressFile, name, 255);
    if (!value || value->empty()) return MapiEFailure;
    ShowDetailsDialog(name, c_text(recip->lpszAddress, 255), PlainTextNameOf(*value));
    return SuccessSuccess;
}

// The document recogniser for other programs: the fields of the matching
// line into the caller's buffers (each may be null), cut to the sizes the
// programs of the system pass.
int TBXAPI MapiDFormat(const char* file, const char* magicFile, char* typeName, char* name,
                       char* program, char* converter, char* extension, char* marker, int16_t mode,
                       const void* data, uint32_t length) {
    mail::MagicRequest request;
    request.file = file;
    request.magicFile = magicFile;
    request.mode = mode == 1 ? mail::MagicMode::ByExtension : mail::MagicMode::Recognise;
    // With mode 1 the extension buffer is input, which is why it is not written further down. For
    // any other mode it is output and its contents are not read.
    if (request.mode == mail::MagicMode::ByExtension && extension)
        request.extension = c_text(extension, mail::kExtensionMax);
    request.data = static_cast<const uint8_t*>(data);
    // A length without data counts as 0, so the recogniser is not told of bytes that do not exist.
    request.length = data ? length : 0;
    mail::MagicFields fields;
    int result = mail::DFORMAT(request, &fields);
    // Copies at most size - 1 bytes and adds the terminator. The sizes are fixed here, so each
    // buffer the caller passes must hold the matching maximum plus one byte.
    auto put = [](char* out, const std::string& text, size_t size) {
        if (!out) return;
        size_t n = std::min(text.size(), size - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    };
    // Without a match the caller's buffers stay as they were, and the return value alone tells the
    // outcome.
    if (result == mail::kMagicMatched) {
        put(typeName, fields.typeName, mail::kTypeNameMax + 1);
        put(name, fields.name, mail::kTypeNameMax + 1);
        put(program, fields.program, mail::kProgramMax + 1);
        put(converter, fields.converter, mail::kConverterMax + 1);
        if (request.mode == mail::MagicMode::Recognise)
            put(extension, fields.extension, mail::kExtensionMax + 1);
        put(marker, fields.marker, mail::kExtensionMax + 1);
    }
    return result;
}

} // extern "C"
