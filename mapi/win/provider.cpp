// Library start: the settings of the profile, tbxuaapi.dll and qvtable.dll
// loaded by full path from the library's own directory and bound by
// ordinal on the first call, and the forwarders to the user-agent library.
#include "provider.h"

#include <mutex>

#include "platform/profile.h"
#include "provider_codes.h"

namespace mapi {

namespace {

// Gathers what the provider needs at run time into one Bound record, filled once through
// bound_once() and shared by Ua(), UaEntryByOrdinal(), Settings() and the exported forwarders. A
// forwarder gives its ordinal to forward(), which takes the address from byOrdinal and calls it.
// DllMain has to store g_instance before that, since the directory of the libraries is derived
// from it. On release Unbind() ends the sessions first and frees the libraries afterwards.
// Separately, CallerAllocator() picks the functions that make and release the blocks given to
// callers.
HINSTANCE g_instance = nullptr;

// ok turns true only after both libraries and the whole ordinal list were found. byOrdinal may be
// partly filled while ok is false, so readers test ok first. It is indexed by the ordinal itself,
// up to 119, and ordinals missing from kBoundOrdinals stay null.
struct Bound {
    std::once_flag once;
    bool ok = false;
    HMODULE ua = nullptr;
    HMODULE table = nullptr;
    UaEntries entries{};
    FARPROC byOrdinal[120] = {};
    ProviderSettings settings;
};
Bound& bound() {
    static Bound b;
    return b;
}

// Every entry point of tbxuaapi.dll the provider calls or forwards.
const int kBoundOrdinals[] = {52, 53, 54, 55, 57, 58, 63, 65, 66, 67, 68,  69,  70,  71,  72, 73,
                              74, 76, 78, 81, 82, 85, 88, 89, 90, 98, 115, 116, 117, 118, 119};

// Keeps the trailing separator, so a file name can be appended directly: C:\APP\TBXMAPI.DLL gives
// C:\APP\. A path that fills the buffer counts as a failure, because GetModuleFileNameA then
// returns MAX_PATH with a truncated name.
std::string own_directory() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(g_instance, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    std::string p(path, n);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? "" : p.substr(0, slash + 1);
}

std::string cut(const std::string& s, size_t n) {
    return s.substr(0, n);
}

void read_settings(ProviderSettings& s) {
    s.profile = cut(plat::profile_get("WIN.INI", "Telbrix", "InitFile", "TELBRIX.INI"), 259);
    // f refers to s.profile, so the name of the profile has to be read from WIN.INI before the
    // other keys.
    const std::string& f = s.profile;
    s.debug = static_cast<int>(plat::profile_get_int(f, "Telbrix", "Debug", 0));
    s.lmsPath = cut(plat::profile_get(f, "Telbrix", "LmsPath", "C:\\TELBRIX\\LMS"), 259);
    s.addressFile = cut(plat::profile_get(f, "Telbrix", "AddressFile", "ADDRESS.INI"), 259);
    s.formsFile = cut(plat::profile_get(f, "Telbrix", "FormsFile", "FORMS.INI"), 259);
    s.helpFile = cut(plat::profile_get(f, "Telbrix", "HelpFile", "TELBRIX.HLP"), 259);
    s.messageFile = cut(plat::profile_get(f, "Telbrix", "MessageFile", "TBX%s.MSG"), 259);
    s.commFile = cut(plat::profile_get(f, "Telbrix", "CommFile", "COMM.CFG"), 259);
    s.magicFile = cut(plat::profile_get(f, "Telbrix", "MagicFile", "DOCMAGIC"), 259);
    s.userName = cut(plat::profile_get(f, "Telbrix", "UserName"), 63);
    // The profile's PassWord key is not read: a password is typed at the
    // log-on or comes from the pair the programs of the user hand over.
    s.freeFormName = cut(plat::profile_get(f, "Telbrix", "FreeFormName"), 63);
    s.importance = static_cast<int>(plat::profile_get_int(f, "Telbrix", "Importance", 1));
    s.priority = static_cast<int>(plat::profile_get_int(f, "Telbrix", "Priority", 0));
    s.notifications = static_cast<int>(plat::profile_get_int(f, "Telbrix", "Notifications", 1));
    s.sensitivity = static_cast<int>(plat::profile_get_int(f, "Telbrix", "Sensitivity", 0));
    // A MessageFile of C:\TBX\TBX%s.MSG gives C:\TBX\, while the default TBX%s.MSG has no
    // separator and gives an empty string.
    size_t slash = s.messageFile.find_last_of("\\/");
    s.programDirectory = slash == std::string::npos ? "" : s.messageFile.substr(0, slash + 1);
}

template <class F> F entry(Bound& b, int ordinal) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(b.byOrdinal[ordinal]));
}

// Settings are read first, so Settings() has its values even when a library is missing. Each early
// return leaves ok false, and a library already loaded stays in the record until Unbind() frees
// it.
void bind() {
    Bound& b = bound();
    read_settings(b.settings);
    std::string dir = own_directory();
    if (dir.empty()) return;
    // Stops Windows from showing its own error box when a load fails. The mode belongs to the
    // whole process, so the previous one is put back right after the two loads.
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    b.table = LoadLibraryA((dir + "QVTABLE.DLL").c_str());
    b.ua = LoadLibraryA((dir + "TBXUAAPI.DLL").c_str());
    SetErrorMode(mode);
    if (!b.table || !b.ua) return;
    for (int ordinal : kBoundOrdinals) {
        b.byOrdinal[ordinal] = GetProcAddress(b.ua, MAKEINTRESOURCEA(ordinal));
        if (!b.byOrdinal[ordinal]) return;
    }
    // Each number here must also be in kBoundOrdinals: an unlisted one would leave a null pointer
    // in entries although ok becomes true.
    UaEntries& e = b.entries;
    e.initExt = entry<decltype(e.initExt)>(b, 98);
    e.exit = entry<decltype(e.exit)>(b, 70);
    e.open = entry<decltype(e.open)>(b, 74);
    e.close = entry<decltype(e.close)>(b, 63);
    e.rattr = entry<decltype(e.rattr)>(b, 76);
    e.wattr = entry<decltype(e.wattr)>(b, 82);
    e.create = entry<decltype(e.create)>(b, 65);
    e.submit = entry<decltype(e.submit)>(b, 78);
    e.erase = entry<decltype(e.erase)>(b, 67);
    e.remove = entry<decltype(e.remove)>(b, 117);
    e.markAsRead = entry<decltype(e.markAsRead)>(b, 73);
    e.copy = entry<decltype(e.copy)>(b, 119);
    e.orDecode = entry<decltype(e.orDecode)>(b, 89);
    e.orEncode = entry<decltype(e.orEncode)>(b, 88);
    e.orFree = entry<decltype(e.orFree)>(b, 90);
    e.curTime = entry<decltype(e.curTime)>(b, 58);
    e.putUserAndPassword = entry<decltype(e.putUserAndPassword)>(b, 115);
    e.getUserAndPassword = entry<decltype(e.getUserAndPassword)>(b, 116);
    b.ok = true;
}

// Threads that arrive during the first bind wait for it and then see the finished record. A bind
// that returned with ok false also counts as done, so the libraries are not tried again.
Bound& bound_once() {
    Bound& b = bound();
    std::call_once(b.once, bind);
    return b;
}

// A forwarder: the bound entry point with the arguments as given; without
// the library, a failure of the forwarder's own kind.
template <class F, class... A> auto forward(int ordinal, A... args) {
    Bound& b = bound_once();
    // The failure result follows the return type of F: FwdUaInit gives a null pointer, FwdUaOpen
    // gives ProgErrProviderUnbound and FwdMsSetEnvironment just returns. The ordinal is not
    // range-checked here and must stay below 120.
    F f = b.ok ? entry<F>(b, ordinal) : nullptr;
    using R = decltype(std::declval<F>()(args...));
    if (!f) {
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return static_cast<R>(nullptr);
        else
            return static_cast<R>(ProgErrProviderUnbound);
    }
    return f(args...);
}

} // namespace

// Sessions go first because ~MapiSession() gets its entry points from Ua(), which returns null
// once ok is false; the close and exit calls would then be skipped. The once flag is not reset, so
// later calls find the library unbound.
void Unbind() {
    // The sessions still open end while the user-agent library is there.
    Sessions().TakeAll();
    Bound& b = bound();
    b.ok = false;
    if (b.ua) FreeLibrary(b.ua);
    if (b.table) FreeLibrary(b.table);
    b.ua = b.table = nullptr;
}

const UaEntries* Ua() {
    Bound& b = bound_once();
    return b.ok ? &b.entries : nullptr;
}

FARPROC UaEntryByOrdinal(int ordinal) {
    Bound& b = bound_once();
    return b.ok && ordinal > 0 && ordinal < 120 ? b.byOrdinal[ordinal] : nullptr;
}

ProviderSettings& Settings() {
    return bound_once().settings;
}

HINSTANCE Instance() {
    return g_instance;
}

// The user handle is closed while its session still exists. The local ua is the table of entry
// points and hides the member, hence this->ua for the session.
MapiSession::~MapiSession() {
    const UaEntries* ua = Ua();
    if (ua && this->ua) {
        if (user) ua->close(this->ua, &user);
        ua->exit(this->ua);
    }
}

SessionTable<MapiSession>& Sessions() {
    static SessionTable<MapiSession> table;
    return table;
}

BlockRegistry& Blocks() {
    static BlockRegistry blocks;
    return blocks;
}

namespace {

using AllocateBufferFn = LONG(WINAPI*)(ULONG, void**);
using FreeBufferFn = ULONG(WINAPI*)(void*);

// The buffer functions of the process's mapi32.dll, looked up at each use:
// the caller may free that library between two calls.
template <class F> F mapi32_function(const char* name) {
    HMODULE m = GetModuleHandleA("mapi32.dll");
    // If the provider itself was loaded under the name mapi32.dll, the lookup would return its own
    // exports, so that case counts as no library.
    if (!m || m == g_instance) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

void* mapi32_allocate(size_t bytes) {
    auto allocate = mapi32_function<AllocateBufferFn>("MAPIAllocateBuffer");
    void* block = nullptr;
    // ULONG has 32 bits: without the limit a request of 0x100000010 bytes would be cast to 16 and
    // could succeed with too small a block.
    if (!allocate || bytes > 0xFFFFFFFFu || allocate(static_cast<ULONG>(bytes), &block) != 0)
        return nullptr;
    return block;
}

void mapi32_release(void* block) {
    if (auto release = mapi32_function<FreeBufferFn>("MAPIFreeBuffer")) release(block);
}

} // namespace

const BlockAllocator& CallerAllocator() {
    static const BlockAllocator mapi32{mapi32_allocate, mapi32_release};
    // Both functions are required, since a block from MAPIAllocateBuffer has to go back through
    // MAPIFreeBuffer. The test is made at each call, so the answer can change when mapi32.dll is
    // loaded or freed.
    bool available = mapi32_function<AllocateBufferFn>("MAPIAllocateBuffer") &&
                     mapi32_function<FreeBufferFn>("MAPIFreeBuffer");
    return available ? mapi32 : HeapAllocator();
}

} // namespace mapi

using mapi::forward;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    // Only the handle is kept here: the settings and the libraries come on
    // the first call, outside the loader lock.
    if (reason == DLL_PROCESS_ATTACH) {
        // own_directory() and mapi32_function() depend on this handle; with null,
        // GetModuleFileNameA would give the path of the program instead of the DLL.
        mapi::g_instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    // Freed by the last caller (not at the end of the process, when the
    // libraries go anyway): what the library loaded goes with it.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) mapi::Unbind();
    return TRUE;
}

int32_t TBXAPI FwdUuGetFriendlyName(const char* a, int16_t k, char* o, int32_t n) {
    return forward<decltype(&UuGetFriendlyName)>(85, a, k, o, n);
}
ErrCode TBXAPI FwdUaVerifyLms(UaSession* s, int32_t* f) {
    return forward<decltype(&UaVerifyLms)>(81, s, f);
}
ErrCode TBXAPI FwdUaEmptyWasteBasket(UaSession* s) {
    return forward<decltype(&UaEmptyWasteBasket)>(69, s);
}
// Ordinal 119 also fills UaEntries::copy, so this export and the provider's own calls reach one
// function; a changed number has to be changed in bind() and kBoundOrdinals too.
ErrCode TBXAPI FwdUaCopy(UaSession* s, int32_t a, int32_t b, int32_t c, int32_t d) {
    return forward<decltype(&UaCopy)>(119, s, a, b, c, d);
}
UaSession* TBXAPI FwdUaInit() {
    return forward<decltype(&UaInit)>(72);
}
const char* TBXAPI FwdMsGetMessage(MsgRec* m, uint16_t n, uint16_t c) {
    return forward<decltype(&MsGetMessage)>(53, m, n, c);
}
ErrCode TBXAPI FwdUaDelete(UaSession* s, UaHandle* h) {
    return forward<decltype(&UaDelete)>(67, s, h);
}
ErrCode TBXAPI FwdUaDump(UaSession* s, Stream* o) {
    return forward<decltype(&UaDump)>(68, s, o);
}
const char* TBXAPI FwdMsGetSubMsg(MsgRec* m, uint16_t n, uint16_t c, int32_t p) {
    return forward<decltype(&MsGetSubMsg)>(54, m, n, c, p);
}
ErrCode TBXAPI FwdUaOpen(UaSession* s, UaHandle* h, int16_t k, int32_t i, int32_t j, int16_t a) {
    return forward<decltype(&UaOpen)>(74, s, h, k, i, j, a);
}
ErrCode TBXAPI FwdUaMarkAsRead(UaSession* s, int32_t h) {
    return forward<decltype(&UaMarkAsRead)>(73, s, h);
}
ErrCode TBXAPI FwdUaCreate(UaSession* s, int32_t p, int16_t k, int32_t n, UaAttr* l, int32_t* a,
                           int32_t* b, int32_t* c) {
    return forward<decltype(&UaCreate)>(65, s, p, k, n, l, a, b, c);
}
ErrCode TBXAPI FwdUaExit(UaSession* s) {
    return forward<decltype(&UaExit)>(70, s);
}
ErrCode TBXAPI FwdUaDAttr(UaSession* s, int32_t h, int32_t n, UaAttr* l) {
    return forward<decltype(&UaDAttr)>(66, s, h, n, l);
}
ErrCode TBXAPI FwdUaClose(UaSession* s, UaHandle* h) {
    return forward<decltype(&UaClose)>(63, s, h);
}
const char* TBXAPI FwdUaGetMessage(UaSession* s, MsgRec* m, int16_t n, int16_t c) {
    return forward<decltype(&UaGetMessage)>(71, s, m, n, c);
}
void TBXAPI FwdMsSetEnvironment(const char* e, const char* f) {
    forward<decltype(&MsSetEnvironment)>(57, e, f);
}
char* TBXAPI FwdMsCopyMsgPart(char* o, const char* t, int32_t p) {
    return forward<decltype(&MsCopyMsgPart)>(52, o, t, p);
}
ErrCode TBXAPI FwdUaWAttr(UaSession* s, int32_t h, int32_t n, UaAttr* l) {
    return forward<decltype(&UaWAttr)>(82, s, h, n, l);
}
// Without the library the error code is returned and *s keeps the value the caller gave it.
ErrCode TBXAPI FwdUaInitExt(UaSession** s, int16_t* v, int32_t n, UaAttr* l) {
    return forward<decltype(&UaInitExt)>(98, s, v, n, l);
}
ErrCode TBXAPI FwdUaCancel(UaSession* s, const int32_t* f) {
    return forward<decltype(&UaCancel)>(118, s, f);
}
ErrCode TBXAPI FwdUaRemove(UaSession* s, UaHandle* h) {
    return forward<decltype(&UaRemove)>(117, s, h);
}
ErrCode TBXAPI FwdUaSubmit(UaSession* s, int32_t h, int32_t a, int32_t b) {
    return forward<decltype(&UaSubmit)>(78, s, h, a, b);
}
ErrCode TBXAPI FwdUaRAttr(UaSession* s, int32_t h, int32_t p, int16_t part, int32_t n, UaAttr* l) {
    return forward<decltype(&UaRAttr)>(76, s, h, p, part, n, l);
}

} // extern "C"
