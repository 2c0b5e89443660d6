// The session record, the objects behind handles and the helpers that the
// parts of the interface share.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lms/lock.h"
#include "uaapi/uaapi.h"
#include "util/params.h"

using UaTraceProc = void(TBXAPI*)(int32_t number, const char* line);

struct UaObject {
    int16_t kind = 0;
    int16_t access = 0;
    // Folder.
    int32_t folderHandle = 0;
    int32_t folderNo = 0;
    int32_t filter = 0;
    // Entry.
    int32_t refno = 0;
    UaEntryRecord rec{};
    int32_t modified = 0;
    std::vector<uint8_t> bits;
    int16_t folderCursor = 0;
    int32_t hdrHandle = 0;
    int16_t rcptKind = 0;
    bool rcptStarted = false;
    int32_t rcptIndex = 0;
    int32_t traceField = 0; // trace line cursor: field and value from 1
    int32_t traceSub = 0;
    int32_t reportIndex = 0; // the report last read
    // The highest body-part number, once counted, while parts are added
    // through this handle (-1 not known): adding many parts stays linear.
    int32_t bodyHighest = -1;
    // Body part.
    UaBodyPart part{};
    int32_t fileHandle = 0;
    int32_t readOffset = 0;
    int32_t parent = 0;
    int32_t isMessage = 0;
    int32_t isExternal = 0;
};

struct UaSession {
    int16_t Version;
    int16_t Revision;
    int32_t handleCount;
    int32_t LastFuncNumber;
    const char* LastFuncName;
    LmsHandle* store;
    UaHandle userHandle;
    ParHeapText LmsPath;
    ParHeapText Username;
    ParHeapText Password;
    int16_t MaxFolders;
    int16_t NumSysFolders;
    int16_t DataSize;
    int32_t CreateSysFolders;
    int32_t ExclusiveMode;
    int32_t RemoteMode;
    int32_t LoginDialog;
    int32_t AutoNotifications;
    int32_t HeaderInitdata;
    int32_t Regenerating;
    UaTraceProc TraceFunction;
    ParHeapText TraceText;
    int32_t TraceLevel;
    Stream* TraceFile;
    ParHeapText traceLine;
    WormholeProc Wormhole;
    ParHeapText WormText;
    UaObject** handles;
    MsgRec* msgRec;
    int32_t ErrAttrNo;
    int32_t Errno;
    ParHeapText uaPath;
    char* uass;
    ParHeapText SubmitCommand;
    int32_t uassProcNo;
    ParHeapText ServerHostName;
    ParHeapText OwnHostName;
    ParHeapText FlagfileDir;
    void* commParams;
    int32_t RemoteShellSend;
    int32_t CreateFlagfile;
    ParHeapText Language;
    ParHeapText LmsFileName;
    void* regenBuffer;
    int32_t Cancel;
    int32_t CancelFlags;
    // Whether uass is a heap copy of our own.
    bool uassOwned;
    // While a resume applies a batch of lines: the store's files are
    // committed once at the batch's end, and the communication program's
    // files that were filed are removed only after that (owned by the
    // resume).
    bool deferCommit;
    std::vector<std::string>* batchRemovals;
};

// Session checks and the store lock held for the length of an export.
bool ua_session_valid(const UaSession* ua);
class UaCall {
  public:
    UaCall(UaSession* ua, int32_t funcNumber);
    ~UaCall();
    UaCall(const UaCall&) = delete;
    UaCall& operator=(const UaCall&) = delete;
    ErrCode status() const { return status_; }

  private:
    UaSession* ua_;
    plat::StoreLock* lock_ = nullptr;
    ErrCode status_ = 0;
};

// The other programs that have the session's store open: a session enters
// when it opens its store and leaves when it closes it; elsewhere is true
// while another process has the same store directory open.
void ua_users_enter(UaSession* ua);
void ua_users_leave(UaSession* ua);
bool ua_users_elsewhere(UaSession* ua);

// Reports an event to the session's Wormhole with the store lock let go
// for the call, so that other programs can use the store meanwhile.
void ua_wormhole(UaSession* ua, int16_t kind, int16_t cls, int16_t event, int32_t v1, int32_t v2,
                 const char* text);
// Clears the session's and the store's Cancel flags: 3502:220.
ErrCode ua_cancelled(UaSession* ua);

// Store maintenance (verification, regeneration) for its length: the header
// write cache and the index cache are off (the caches cleared), and the
// store's own reports reach the session's Wormhole. The destructor puts the
// switches and the store's callback back.
class UaMaintenance {
  public:
    explicit UaMaintenance(UaSession* ua);
    ~UaMaintenance();
    UaMaintenance(const UaMaintenance&) = delete;
    UaMaintenance& operator=(const UaMaintenance&) = delete;

  private:
    UaSession* ua_;
    UaSession* outer_;
    int32_t hdrCache_ = 0, inxCache_ = 0;
    WormholeProc storeWormhole_ = nullptr;
};

// The store's checks and the entries' against their header files and
// folders, with repair: what UaVerifyLms does with its repair flag, inside
// a call that holds the session already.
ErrCode ua_repair_store(UaSession* ua);

// The refnos of a store folder, listed before they are worked on (work on
// entries can change the list).
ErrCode ua_folder_refnos(UaSession* ua, int32_t folderNo, std::vector<int32_t>* refnos);

// Session and user attribute tables.
ParEntry* ua_session_table();
ParEntry* ua_user_table();
ErrCode TBXAPI ua_session_callback(ParEntry* row, void* base, void* value, int32_t size,
                                   uint32_t flags);
ErrCode ua_write_user_attrs(UaSession* ua, int32_t count, UaAttr* list);
ErrCode ua_read_user_attrs(UaSession* ua, int32_t count, UaAttr* list);
const char* ua_text(const ParHeapText& t);
void ua_wipe_text(ParHeapText* t);

// Handles.
UaObject* ua_object(UaSession* ua, int32_t handle, ErrCode* rc);
// The entry a handle names, or null and *rc: UaErrBadHandle, then (when
// writable is asked for) UaErrReadOnly, then UaErrNotEntry.
UaObject* ua_entry(UaSession* ua, int32_t handle, ErrCode* rc, bool writable = false);
// Writes what an open entry holds in memory, its header file and then its
// record, now instead of when it is closed.
ErrCode ua_write_back(UaSession* ua, UaHandle entry);
ErrCode ua_new_slot(UaSession* ua, UaHandle* handle);
void ua_free_slot(UaSession* ua, UaHandle handle);
ErrCode ua_open_user(UaSession* ua, UaHandle* handle, int16_t access);
ErrCode ua_open_folder(UaSession* ua, UaHandle* handle, int32_t folderNo, int16_t access);
ErrCode ua_open_entry(UaSession* ua, UaHandle* handle, int32_t refno, int16_t access);
ErrCode ua_close_object(UaSession* ua, UaHandle* handle);
// An open object of that folder number or refno (write access when asked).
UaHandle ua_lookup_open(UaSession* ua, int16_t kind, int32_t id, bool write);
// An entry handle for writing: an open one, or opened here (*opened true).
ErrCode ua_open_entry_shared(UaSession* ua, int32_t refno, UaHandle* handle, bool* opened);
ErrCode ua_folder_take_out(UaSession* ua, UaObject* entry, int32_t folderNo, int32_t storeFolder);
ErrCode ua_delete_entry(UaSession* ua, UaObject* entry);
bool ua_folder_bit(const UaSession* ua, const UaObject* entry, int32_t folderNo);
void ua_set_folder_bit(UaObject* entry, int32_t folderNo, bool on);
// Reads an entry's record (memory order) and optionally its folder bits.
ErrCode ua_read_record(UaSession* ua, int32_t refno, UaEntryRecord* rec,
                       std::vector<uint8_t>* bits);

// Entry parts 6 (trace lines) and 7 (reports), and the originator (134)
// of an open entry (a record of zeros without one).
ErrCode ua_read_trace(UaSession* ua, UaObject* e, int32_t position, int32_t count, UaAttr* list);
ErrCode ua_read_reports(UaSession* ua, UaObject* e, int32_t position, int32_t count, UaAttr* list);
ErrCode ua_read_originator(UaSession* ua, UaObject* e, const UaAttr& item);

// Entry attribute table over the record.
ParEntry* ua_entry_table();
ErrCode ua_read_entry_items(UaSession* ua, UaObject* entry, const UaEntryRecord& rec, int32_t refno,
                            int32_t count, UaAttr* list);
ErrCode ua_write_entry_items(UaSession* ua, UaObject* entry, int32_t count, UaAttr* list);
ParEntry* ua_folder_table();

// The non-receipt sent when an unread message that asks for one is
// discarded; the entry is marked read.
ErrCode UaAutoNonReceipt(UaSession* ua, UaObject* entry);

// Header fields.
ErrCode UaHdrInit(UaSession* ua, int32_t hdrHandle, const UaEntryRecord& rec, int16_t mode);
ErrCode UaHdrSetFolders(UaSession* ua, UaObject* entry);
ErrCode UaHdrSetDeleted(UaSession* ua, UaObject* entry, bool deleted);
// Mapped attributes: whether the id has a row, then set / get.
bool ua_hdr_mapped(UaAttrId id);
ErrCode UaHdrSetField(UaSession* ua, UaObject* entry, const UaAttr& item);
ErrCode UaHdrGetField(UaSession* ua, UaObject* entry, const UaAttr& item);
ErrCode UaHdrGetRaw(UaSession* ua, UaObject* entry, const UaAttr& item);
ErrCode ua_hdr_put(UaSession* ua, int32_t hdrHandle, const char* name, const std::string& value,
                   int16_t mode);
std::string ua_hdr_get(UaSession* ua, int32_t hdrHandle, const char* name);
// Text of a status code from the session's catalogue ("" without one).
std::string ua_status_text(UaSession* ua, int32_t status);

// Fields of the fixed records in memory order.
inline int32_t ua_get32(const uint8_t* base, int off) {
    int32_t v;
    std::memcpy(&v, base + off, 4);
    return v;
}
inline void ua_put32(uint8_t* base, int off, int32_t v) {
    std::memcpy(base + off, &v, 4);
}
inline int16_t ua_get16(const uint8_t* base, int off) {
    int16_t v;
    std::memcpy(&v, base + off, 2);
    return v;
}
inline void ua_put16(uint8_t* base, int off, int16_t v) {
    std::memcpy(base + off, &v, 2);
}

// The parenthesised comments of a header value, from position from on:
// inner parentheses are counted and a backslash makes the next character
// ordinary; an opening parenthesis without its match ends the list.
std::vector<std::string> ua_comments(const std::string& value, size_t from);

// Puts a text into a caller's buffer: 3502:31 when it does not fit.
ErrCode ua_put_text(const std::string& text, const UaAttr& item);
