// Library start, sessions, their attribute tables, trace and dump, and the
// user-name and password hand-over.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/env.h"
#include "platform/profile.h"
#include "platform/shared.h"
#include "platform/time.h"
#include "ua_internal.h"
#include "ua_prepare.h"
#include "util/liberr.h"
#include "util/memory.h"
#include "util/stream.h"

namespace {

constexpr char kModule[] = "uasession";

#define UA_FIELD(f) static_cast<uintptr_t>(offsetof(UaSession, f))

ParEntry session_rows[] = {
    {UaAttrVersion, 0, kParNotSettable, "Version", kParInt16, UA_FIELD(Version), 2},
    {UaAttrRevision, 0, kParNotSettable, "Revision", kParInt16, UA_FIELD(Revision), 2},
    {UaAttrMaxRefNo, 0, kParNotSettable, "MaxRefNo", kParOwner, 0, 0},
    {UaAttrErrno, 0, kParNotSettable, "Errno", kParInt32, UA_FIELD(Errno), 4},
    {UaAttrErrAttrNo, 0, kParNotSettable, "ErrAttrNo", kParInt32, UA_FIELD(ErrAttrNo), 4},
    {UaAttrLastFuncName, 0, kParNotSettable, "LastFuncName", kParCharPtr, UA_FIELD(LastFuncName),
     32},
    {UaAttrLastFuncNumber, 0, kParNotSettable, "LastFuncNumber", kParInt32,
     UA_FIELD(LastFuncNumber), 4},
    {UaAttrTraceFunction, 0, 0, "TraceFunction", kParOwner, UA_FIELD(TraceFunction), 0},
    {UaAttrTraceFile, 0, 0, "TraceFile", kParOwner, UA_FIELD(TraceFile), 0},
    {UaAttrTraceLevel, 0, 0, "TraceLevel", kParInt32, UA_FIELD(TraceLevel), 4},
    {UaAttrTraceText, 0, 0, "TraceText", kParHeapText, UA_FIELD(TraceText), 0},
    {UaAttrWormhole, 0, 0, "Wormhole", kParOwner, UA_FIELD(Wormhole), 0},
    {UaAttrMsgRec, 0, 0, "MsgRec", kParOwner, UA_FIELD(msgRec), 0},
    {UaAttrTimezone, 0, kParNotReadable, "Timezone", kParOwner, 0, 0},
    {UaAttrWormText, 0, 0, "WormText", kParHeapText, UA_FIELD(WormText), 0},
    {UaAttrCreateSysFolders, 0, 0, "CreateSysFolders", kParBool, UA_FIELD(CreateSysFolders), 4},
    {UaAttrFlagfileDir, 0, 0, "Flagfile-Dir", kParHeapText, UA_FIELD(FlagfileDir), 0},
    {UaAttrServerHostName, 0, 0, "ServerHostName", kParHeapText, UA_FIELD(ServerHostName), 0},
    {UaAttrRemoteShellSend, 0, 0, "Remote-Shell-Send", kParBool, UA_FIELD(RemoteShellSend), 4},
    {UaAttrLanguage, 0, 0, "Language", kParHeapText, UA_FIELD(Language), 0},
    {UaAttrUaPath, 0, 0, "uaPath", kParHeapText, UA_FIELD(uaPath), 0},
    {UaAttrAutoNotifications, 0, 0, "AutoNotifications", kParBool, UA_FIELD(AutoNotifications), 4},
    {UaAttrHeaderInitdata, 0, 0, "HeaderInitdata", kParBool, UA_FIELD(HeaderInitdata), 4},
    {UaAttrRegenerating, 0, kParNotSettable, "Regenerating", kParBool, UA_FIELD(Regenerating), 4},
    {UaAttrCancel, 0, 0, "Cancel", kParBool, UA_FIELD(Cancel), 4},
    {UaAttrCancelFlags, 0, 0, "CancelFlags", kParInt32, UA_FIELD(CancelFlags), 4},
    {UaAttrPassword, 0, 0, "Password", kParHeapText, UA_FIELD(Password), 0},
    {0, 0, 0, "uass", kParCharPtr, UA_FIELD(uass), 0},
    {0, 0, 0, "SubmitCommand", kParHeapText, UA_FIELD(SubmitCommand), 0},
    {0, 0, 0, "CreateFlagfile", kParBool, UA_FIELD(CreateFlagfile), 4},
    {0, 0, 0, "LmsFileName", kParHeapText, UA_FIELD(LmsFileName), 0},
    {0, 0, 0, "OwnHostName", kParHeapText, UA_FIELD(OwnHostName), 0},
    {0, 0, 0, "uassProcNo", kParInt32, UA_FIELD(uassProcNo), 4},
    {kParEnd, 0, 0, nullptr, 0, 0, 0},
};

ParEntry user_rows[] = {
    {UaAttrUsername, 0, 0, "Username", kParHeapText, UA_FIELD(Username), 0},
    {UaAttrLmsPath, 0, 0, "LmsPath", kParHeapText, UA_FIELD(LmsPath), 0},
    {UaAttrMaxFolders, 0, 0, "MaxFolders", kParInt16, UA_FIELD(MaxFolders), 2},
    {UaAttrNumSysFolders, 0, 0, "NumSysFolders", kParInt16, UA_FIELD(NumSysFolders), 2},
    {UaAttrDataSize, 0, 0, "DataSize", kParInt16, UA_FIELD(DataSize), 2},
    {UaAttrExclusiveMode, 0, 0, "ExclusiveMode", kParBool, UA_FIELD(ExclusiveMode), 4},
    {UaAttrRemoteMode, 0, 0, "RemoteMode", kParBool, UA_FIELD(RemoteMode), 4},
    {UaAttrLoginDialog, 0, 0, "LoginDialog", kParBool, UA_FIELD(LoginDialog), 4},
    {kParEnd, 0, 0, nullptr, 0, 0, 0},
};

// Library-wide state.
struct Library {
    int16_t debug = 0;
    char timezone[32] = {};
    std::once_flag started;
};
Library& library() {
    static Library lib;
    return lib;
}

// The library's start: the debug switch from the profile that WIN.INI names.
void library_start() {
    std::call_once(library().started, [] {
        std::string initFile = plat::profile_get("WIN.INI", "QVPost", "InitFile", "QVPOST.INI");
        if (initFile.size() > 199) initFile.resize(199);
        library().debug =
            static_cast<int16_t>(plat::profile_get_int(initFile, "QVUAAPI.DLL", "Debug", 0));
    });
}

// A TZ setting that the run time can take: "TZ=" and a zone of letters,
// digits and the punctuation of POSIX zone rules.
bool timezone_setting_valid(const char* text, size_t len) {
    if (len < 4 || std::strncmp(text, "TZ=", 3) != 0) return false;
    for (size_t i = 3; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::strchr("+-:,./<>_", c);
        if (!ok) return false;
    }
    return true;
}

ErrCode set_timezone(const void* value) {
    if (!value) return par_error(kParErrTooLong);
    const char* text = static_cast<const char*>(value);
    size_t len = strnlen(text, 32);
    if (len >= 32) return par_error(kParErrTooLong);
    // Only a time-zone assignment reaches the environment.
    if (!timezone_setting_valid(text, len)) return UaErrTimezoneOnly;
    std::memcpy(library().timezone, text, len + 1);
    if (plat::env_set("TZ", std::string(text + 3, len - 3)) != 0)
        return static_cast<ErrCode>(EINVAL);
    plat::time_reset_zone();
    return 0;
}

// The hand-over area: name and password with their lengths.
struct Handover {
    char name[64];
    int16_t nameLength;
    char password[64];
    int16_t passwordLength;
};

// Shared by the user's programs where the platform shares it (a per-user
// named mapping that only the user may open).
Handover* handover() {
    static Handover fallback{};
    uint8_t* block = plat::user_handover_block(sizeof(Handover));
    return block ? reinterpret_cast<Handover*>(block) : &fallback;
}
std::mutex& handover_mutex() {
    static std::mutex m;
    return m;
}

} // namespace

const char* ua_text(const ParHeapText& t) {
    return t.text ? t.text : "";
}

void ua_wipe_text(ParHeapText* t) {
    if (t->text) {
        volatile char* p = t->text;
        for (uint16_t i = 0; i < t->size; ++i)
            p[i] = 0;
    }
}

ParEntry* ua_session_table() {
    return session_rows;
}
ParEntry* ua_user_table() {
    return user_rows;
}

bool ua_session_valid(const UaSession* ua) {
    return ua && ua->Version == 2;
}

UaCall::UaCall(UaSession* ua, int32_t funcNumber) : ua_(ua) {
    if (!ua_session_valid(ua)) {
        status_ = UaErrBadSession;
        return;
    }
    if (funcNumber) ua->LastFuncNumber = funcNumber;
    // While the store is open its lock object stays; before that the
    // store's own calls lock for themselves.
    if (ua->store && ua->userHandle) lock_ = LmsStoreLock(ua->store);
    if (lock_ && lock_->lock() != 0) lock_ = nullptr;
}

UaCall::~UaCall() {
    if (lock_) lock_->unlock();
}

ErrCode TBXAPI ua_session_callback(ParEntry* row, void* base, void* value, int32_t size,
                                   uint32_t flags) {
    auto* ua = static_cast<UaSession*>(base);
    uint32_t n = row->id & 0xFFFF;
    bool text = flags & kParText;
    bool pointerRow = n == 6 || n == 9 || n == 10 || n == 23;
    if (!pointerRow) {
        if (n == 31) return set_timezone(value);
        if (n == 18) return par_error(kParErrNoCallback);
        return par_error(kParErrNoCallback);
    }
    // Reads only: writes go through session_write_callback.
    uintptr_t p = 0;
    switch (n) {
    case 6:
        p = reinterpret_cast<uintptr_t>(ua->TraceFunction);
        break;
    case 9:
        p = reinterpret_cast<uintptr_t>(ua->TraceFile);
        break;
    case 10:
        p = reinterpret_cast<uintptr_t>(ua->Wormhole);
        break;
    case 23:
        p = reinterpret_cast<uintptr_t>(ua->msgRec);
        break;
    }
    if (text) {
        if (size <= 20) return par_error(kParErrTooLong);
        std::snprintf(static_cast<char*>(value), static_cast<size_t>(size), "0x%lx",
                      static_cast<unsigned long>(p));
        return 0;
    }
    if (size < static_cast<int32_t>(sizeof p)) return par_error(kParErrTooLong);
    std::memcpy(value, &p, sizeof p);
    return 0;
}

namespace {

// Writes of the owner rows in raw form.
ErrCode TBXAPI session_write_callback(ParEntry* row, void* base, void* value, int32_t,
                                      uint32_t flags) {
    auto* ua = static_cast<UaSession*>(base);
    uint32_t n = row->id & 0xFFFF;
    if (n == 31) return set_timezone(value);
    if (flags & kParText) return par_error(kParErrNoCallback);
    switch (n) {
    case 6:
        ua->TraceFunction = reinterpret_cast<UaTraceProc>(value);
        return 0;
    case 10:
        ua->Wormhole = reinterpret_cast<WormholeProc>(value);
        return 0;
    case 23:
        ua->msgRec = static_cast<MsgRec*>(value);
        return 0;
    case 9:
        if (!value) return static_cast<ErrCode>(EINVAL);
        std::memcpy(&ua->TraceFile, value, sizeof ua->TraceFile);
        return 0;
    }
    return par_error(kParErrNoCallback);
}

ErrCode session_set(UaSession* ua, ParEntry* table, const UaAttr& item, ParCallback cb) {
    ParEntry* row = ParNumLocate(table, item.id);
    if (!row) return par_error(kParErrNoRow);
    uint32_t flags = 0;
    return ParSet(row, ua, item.value, item.size, &flags, cb);
}

ErrCode session_get(UaSession* ua, ParEntry* table, const UaAttr& item) {
    ParEntry* row = ParNumLocate(table, item.id);
    if (!row) return par_error(kParErrNoRow);
    uint32_t flags = 0;
    ErrCode rc = ParGet(row, ua, item.value, item.size, &flags, ua_session_callback);
    if (rc == 0 && item.length &&
        (row->type == kParHeapText || row->type == kParChars || row->type == kParCharPtr))
        *item.length = static_cast<int32_t>(std::strlen(static_cast<char*>(item.value)));
    return rc;
}

} // namespace

ErrCode ua_write_user_attrs(UaSession* ua, int32_t count, UaAttr* list) {
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        ErrCode rc;
        if ((item.id >> 16) == ClassStore) {
            rc = LmsWAttr(ua->store, static_cast<int32_t>(item.id), 0, item.value, item.size,
                          nullptr);
        } else {
            rc = session_set(ua, session_rows, item, session_write_callback);
            if (rc == par_error(kParErrNoRow) && ua->userHandle == 0)
                rc = session_set(ua, user_rows, item, nullptr);
            if (rc == 0 && item.id == UaAttrServerHostName) {
                // The host name is not kept on this platform.
                static char empty[] = "";
                ParNumSet(session_rows, item.id, ua, 0, empty, 0, nullptr, nullptr);
            }
        }
        if (rc) return rc;
    }
    return 0;
}

ErrCode ua_read_user_attrs(UaSession* ua, int32_t count, UaAttr* list) {
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        ErrCode rc;
        if ((item.id >> 16) == ClassStore) {
            rc = LmsRAttr(ua->store, static_cast<int32_t>(item.id), 0, item.value, item.size,
                          nullptr);
        } else {
            rc = session_get(ua, session_rows, item);
            if (rc == par_error(kParErrNoRow)) rc = session_get(ua, user_rows, item);
        }
        if (rc) return rc;
    }
    return 0;
}

void ua_wormhole(UaSession* ua, int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2,
                 const char* text) {
    if (!ua->Wormhole) return;
    plat::StoreLock* lock = LmsStoreLock(ua->store);
    if (lock) {
        plat::StoreLockRelease release(*lock);
        ua->Wormhole(kind, cls, event, v1, v2, text);
    } else {
        ua->Wormhole(kind, cls, event, v1, v2, text);
    }
}

ErrCode ua_cancelled(UaSession* ua) {
    ua->Cancel = 0;
    int32_t off = 0;
    LmsWAttr(ua->store, static_cast<int32_t>(LmsAttrCancel), 0, &off, 4, nullptr);
    return UaErrCancelled;
}

LmsHandle* UaStore(UaSession* ua) {
    return ua_session_valid(ua) ? ua->store : nullptr;
}

TBX_EXPORT UaSession* TBXAPI UaInit() {
    library_start();
    auto* ua = static_cast<UaSession*>(std::calloc(1, sizeof(UaSession)));
    if (!ua) return nullptr;
    ua->Version = 2;
    ua->Revision = 1;
    ua->handleCount = 64;
    ua->LastFuncNumber = 109;
    ua->LastFuncName = kModule;
    ua->MaxFolders = 128;
    ua->NumSysFolders = 32;
    ua->DataSize = 196;
    ua->LoginDialog = -1;
    ua->AutoNotifications = -1;
    ua->HeaderInitdata = -1;
    ua->RemoteShellSend = -1;
    ua->store = LmsInit();
    if (!ua->store) {
        std::free(ua);
        return nullptr;
    }
    ua->handles = static_cast<UaObject**>(
        std::calloc(static_cast<size_t>(ua->handleCount), sizeof(UaObject*)));
    bool ok = ua->handles != nullptr;
    auto set = [&](uint32_t number, const std::string& v) {
        if (!ok) return;
        if (ParNumSet(session_rows, ua_id(number), ua, 0, const_cast<char*>(v.c_str()), 0, nullptr,
                      nullptr))
            ok = false;
    };
    set(28, plat::env_get("QV_UAPATH").value_or("/usr/etc/qv/ua/cmds"));
    if (ok) {
        std::string uass = plat::env_get("QV_UASS").value_or("uass");
        ua->uass = MemStrDup(uass.c_str());
        ua->uassOwned = true;
        if (!ua->uass) ok = false;
    }
    if (auto host = plat::env_get("QVPOST_SERVER")) set(24, *host);
    if (!ok) {
        ua->Version = 0;
        LmsFinal(ua->store);
        std::free(ua->handles);
        MemFree(ua->uaPath.text);
        MemFree(ua->ServerHostName.text);
        if (ua->uass) MemFree(ua->uass);
        std::free(ua);
        return nullptr;
    }
    return ua;
}

TBX_EXPORT ErrCode TBXAPI UaInitExt(UaSession** session, int16_t* version, int32_t count,
                                    UaAttr* list) {
    if (!session) return static_cast<ErrCode>(EINVAL);
    *session = UaInit();
    if (!*session) return static_cast<ErrCode>(LibErrno() ? LibErrno() : ENOMEM);
    if (version) *version = 2;
    if (count > 0 && !list) return static_cast<ErrCode>(EINVAL);
    return UaWAttr(*session, 0, count, list);
}

TBX_EXPORT ErrCode TBXAPI UaExit(UaSession* ua) {
    if (!ua_session_valid(ua)) return UaErrBadSession;
    ua->LastFuncNumber = 106;
    if (ua->userHandle) {
        UaHandle h = ua->userHandle;
        if (ErrCode rc = ua_close_object(ua, &h)) return rc;
    }
    if (ErrCode rc = LmsFinal(ua->store)) return rc;
    ua->store = nullptr;
    for (ParHeapText* t :
         {&ua->LmsPath, &ua->Username, &ua->Password, &ua->TraceText, &ua->traceLine, &ua->WormText,
          &ua->uaPath, &ua->SubmitCommand, &ua->ServerHostName, &ua->OwnHostName, &ua->FlagfileDir,
          &ua->Language, &ua->LmsFileName}) {
        ua_wipe_text(t);
        MemFree(t->text);
        t->text = nullptr;
    }
    if (ua->uassOwned) MemFree(ua->uass);
    ua_dorn_free(ua);
    std::free(ua->regenBuffer);
    std::free(ua->handles);
    ua->Version = 0;
    std::free(ua);
    return 0;
}

TBX_EXPORT int32_t TBXAPI UaTrace(UaSession* ua, int16_t kind, int16_t unnamed,
                                  const char* function, int32_t number, const char* text) {
    if (!ua_session_valid(ua) || ua->TraceLevel == 0) return 0;
    const char* labels[] = {"Enter function", "-Exit function", "Debug trace", "Exception"};
    std::string label;
    if (unnamed == 0 && kind >= 1 && kind <= 4)
        label = labels[kind - 1];
    else
        label = "Unknown (" + std::to_string(kind) + ")";
    std::string line = "UA: ";
    line += ua_text(ua->TraceText);
    line += label;
    line += "(" + std::to_string(number) + ":" + (function ? function : "") + ")(" +
            (text ? text : "") + ")";
    // The line buffer of the session keeps the last line.
    ParHeapText& buf = ua->traceLine;
    if (!buf.text || buf.size < line.size() + 1) {
        if (line.size() + 1 > 0xFFFF) line.resize(0xFFFE);
        auto* block = static_cast<char*>(MemAlloc(static_cast<uint16_t>(line.size() + 1)));
        if (!block) return static_cast<int32_t>(ENOMEM);
        MemFree(buf.text);
        buf.text = block;
        buf.size = static_cast<uint16_t>(line.size() + 1);
    }
    std::memcpy(buf.text, line.c_str(), line.size() + 1);
    if (ua->TraceFunction) {
        ua->TraceFunction(number, buf.text);
    } else if (ua->TraceFile) {
        StreamPuts(buf.text, ua->TraceFile);
        StreamPuts("\n", ua->TraceFile);
    } else if (library().debug) {
        std::fprintf(stderr, "%s\n", buf.text);
    }
    return 0;
}

void ua_dump_handles(UaSession* ua, Stream* out);

TBX_EXPORT ErrCode TBXAPI UaDump(UaSession* ua, Stream* out) {
    if (!ua_session_valid(ua)) return UaErrBadSession;
    UaCall call(ua, 104);
    Stream* own = nullptr;
    if (!out) {
        own = StreamOpen("uadump.dmp", "a");
        if (!own) return static_cast<ErrCode>(LibErrno() ? LibErrno() : EIO);
        out = own;
    }
    if (ua->store)
        LmsDump(ua->store, out);
    else
        StreamPuts("LMS not initialized\n", out);
    StreamPuts("UA attributes:\n", out);
    // The password's value is never written.
    ParHeapText password = ua->Password;
    ua->Password = ParHeapText{};
    uint32_t flags = 0;
    ParDump(session_rows, 0, 20, 1, ua, out, &flags, ua_session_callback);
    flags = 0;
    ParDump(user_rows, 0, 20, 1, ua, out, &flags, ua_session_callback);
    ua->Password = password;
    StreamPuts("UA handles:\n", out);
    ua_dump_handles(ua, out);
    if (own) StreamClose(own);
    return 0;
}

TBX_EXPORT int32_t TBXAPI PutUserNameAndPassword(const char* name, int16_t nameLength,
                                                 const char* password, int16_t passwordLength) {
    std::lock_guard<std::mutex> g(handover_mutex());
    Handover* h = handover();
    if (name && nameLength >= 0 && nameLength < 64) {
        std::memcpy(h->name, name, static_cast<size_t>(nameLength));
        h->nameLength = nameLength;
    }
    if (password && passwordLength >= 0 && passwordLength < 64) {
        std::memcpy(h->password, password, static_cast<size_t>(passwordLength));
        h->passwordLength = passwordLength;
    }
    return 0;
}

TBX_EXPORT int32_t TBXAPI GetUserNameAndPassword(char* name, int16_t* nameLength, char* password,
                                                 int16_t* passwordLength) {
    std::lock_guard<std::mutex> g(handover_mutex());
    Handover* h = handover();
    if (h->nameLength <= 0 || h->nameLength >= 64 || !name || !nameLength) return -1;
    std::memcpy(name, h->name, static_cast<size_t>(h->nameLength));
    *nameLength = h->nameLength;
    if (password && passwordLength) {
        if (h->passwordLength > 0 && h->passwordLength < 64) {
            std::memcpy(password, h->password, static_cast<size_t>(h->passwordLength));
            *passwordLength = h->passwordLength;
        } else {
            password[0] = 0;
            *passwordLength = 0;
        }
    }
    return 0;
}
