// The local message store: exported store functions and the records that
// cross the library boundary. Every function returns an ErrCode (0 success)
// unless stated; store errors are class 3501, header-file errors 3503.
#pragma once
#include <cstdint>

#include "lms/lms_attrs.h"
#include "util/api.h"
#include "util/errcode.h"

struct LmsHandle;
struct Stream;

// Progress and report callback: kind, class, event, two values, a text.
using WormholeProc = void(TBXAPI*)(int16_t kind, int16_t cls, int16_t event, int32_t value1,
                                   int32_t value2, const char* text);
// Trace sink: number, level, line.
using LmsTraceProc = void(TBXAPI*)(int32_t number, int32_t level, const char* line);

// The store's own 16 bytes at the head of every entry, in memory order.
struct LmsEntryHeader {
    int32_t refno;
    int32_t time;
    int32_t changeCount;
    int32_t flags;
};

enum : int32_t {
    LmsFlagDeleted = 1 << 0,
    LmsFlagUnreadMask = 3 << 16,
    LmsFlagUserEntry = 1 << 18,
};
constexpr int32_t lms_unread_kind(int32_t flags) {
    return (flags >> 16) & 3;
}

// A folder's description with its counters, as _LMSFLREAD fills it.
struct LmsFolderInfo {
    int32_t number;
    char name[20];
    char description[80];
    int32_t flags;
    int32_t userEntries;
    int16_t unreadUser;
    int16_t unreadKind[3];
    int32_t lastChange;
    int32_t changeCount;
    int32_t totalEntries;
    int32_t totalUnread;
};

// Field cursor of the header-file utilities.
struct HdrPos {
    int32_t fieldStart;
    int32_t separator;
    int32_t valueStart;
    int32_t valueEnd;
    char separatorChar;
};

// Cursor and position codes.
enum : int32_t {
    LmsPosFirst = -1,
    LmsPosLast = -2,
    LmsPosNext = -3,
    LmsPosPrevious = -4,
    LmsPosCurrent = -5,
    LmsPosSearchForward = -6,
    LmsPosSearchBackward = -7,
};

// Codes: util/err_store.h (class 3501) and util/err_hdr.h (3503).

// Life cycle and store-wide calls.
TBX_EXPORT LmsHandle* TBXAPI LmsInit();
TBX_EXPORT ErrCode TBXAPI LmsFinal(LmsHandle* lms);
TBX_EXPORT ErrCode TBXAPI LmsCreDb(LmsHandle* lms, const char* path, int32_t maxFolders,
                                   int32_t numSysFolders, int32_t dataSize);
TBX_EXPORT ErrCode TBXAPI LmsOpen(LmsHandle* lms, const char* path, const char* flags);
TBX_EXPORT ErrCode TBXAPI LmsClose(LmsHandle* lms);
TBX_EXPORT ErrCode TBXAPI LmsReCreDb(LmsHandle* lms, int32_t maxFolders, int32_t numSysFolders,
                                     int32_t dataSize);
// Names the store directory of a handle that is not open, so that a store
// whose database files are gone can be recreated (3501:8 while open).
TBX_EXPORT ErrCode TBXAPI LmsSetPath(LmsHandle* lms, const char* path);
// The store directory as the store keeps it ("" before a path is known).
const char* LmsStorePath(LmsHandle* lms);
TBX_EXPORT ErrCode TBXAPI LmsClearCache(LmsHandle* lms);
TBX_EXPORT ErrCode TBXAPI LmsCancel(LmsHandle* lms, const int32_t* flags);
TBX_EXPORT ErrCode TBXAPI LmsDbLock(LmsHandle* lms, int32_t on);
TBX_EXPORT ErrCode TBXAPI LmsTrace(LmsHandle* lms, int32_t kind, const char* function,
                                   int16_t number, int16_t level, const char* text);

// Store files. Names are relative to the store directory; names that leave
// it (absolute, drive, "..") are refused with 3501:1.
TBX_EXPORT ErrCode TBXAPI LmsOpenFile(LmsHandle* lms, int16_t* fd, const char* name, int16_t mode);
TBX_EXPORT ErrCode TBXAPI LmsCloseFile(LmsHandle* lms, int16_t* fd);
TBX_EXPORT ErrCode TBXAPI LmsReadData(LmsHandle* lms, int16_t fd, int32_t offset, void* buf,
                                      int32_t size, int32_t* got);
TBX_EXPORT ErrCode TBXAPI LmsWriteData(LmsHandle* lms, int16_t fd, int32_t offset, const void* buf,
                                       int32_t size);
TBX_EXPORT ErrCode TBXAPI LmsReOpen(LmsHandle* lms, int16_t* fd);
TBX_EXPORT ErrCode TBXAPI LmsCommit(LmsHandle* lms, const int16_t* which);
TBX_EXPORT ErrCode TBXAPI LmsDeleteFiles(LmsHandle* lms, const char* pattern);
// Opens the file at path as it is given (no store directory is put in
// front), with the open modes of LmsOpenFile.
TBX_EXPORT ErrCode TBXAPI LmsOpenPath(LmsHandle* lms, int16_t* fd, const char* path, int16_t mode);

// Entries. The entry buffer is an LmsEntryHeader followed by DataSize bytes.
TBX_EXPORT ErrCode TBXAPI LmsCreate(LmsHandle* lms, void* entry, const void* folderBits);
TBX_EXPORT ErrCode TBXAPI LmsRead(LmsHandle* lms, int32_t refno, void* entry, void* folderBits);
TBX_EXPORT ErrCode TBXAPI LmsModify(LmsHandle* lms, const void* entry);
TBX_EXPORT ErrCode TBXAPI LmsDelete(LmsHandle* lms, int32_t refno);
TBX_EXPORT ErrCode TBXAPI LmsUndelete(LmsHandle* lms, int32_t refno);
TBX_EXPORT ErrCode TBXAPI LmsRemove(LmsHandle* lms, int32_t refno);
TBX_EXPORT ErrCode TBXAPI LmsMarkAsRead(LmsHandle* lms, int32_t refno);
TBX_EXPORT ErrCode TBXAPI LmsMarkUnread(LmsHandle* lms, int32_t refno, int16_t kind);
TBX_EXPORT ErrCode TBXAPI LmsPatchEntry(LmsHandle* lms, const void* entry, int32_t recordNo,
                                        const void* folderBits);
// Marks a record number as taken in the allocation bitmap, so that no new
// entry gets it (regeneration only: 3501:15 otherwise).
TBX_EXPORT ErrCode TBXAPI LmsReserveRecord(LmsHandle* lms, int32_t recordNo);

// Folders.
TBX_EXPORT ErrCode TBXAPI LmsFlOpen(LmsHandle* lms, int32_t folderNo, int32_t* handle);
TBX_EXPORT ErrCode TBXAPI LmsFlClose(LmsHandle* lms, int32_t* handle);
TBX_EXPORT ErrCode TBXAPI LmsFlInit(LmsHandle* lms);
TBX_EXPORT ErrCode TBXAPI LmsFlReInit(LmsHandle* lms);
TBX_EXPORT ErrCode TBXAPI LmsFlExit(LmsHandle* lms);
TBX_EXPORT ErrCode TBXAPI LmsFlDump(LmsHandle* lms, Stream* out);
TBX_EXPORT ErrCode TBXAPI LmsFlCreate(LmsHandle* lms, const char* name, const char* description,
                                      int32_t* folderNo, const char* flags);
TBX_EXPORT ErrCode TBXAPI LmsFlWrite(LmsHandle* lms, int32_t folderHandle, const char* name,
                                     const char* description, const int32_t* flags);
TBX_EXPORT ErrCode TBXAPI LmsFlRead(LmsHandle* lms, int32_t folderNo, const char* flags,
                                    LmsFolderInfo* out);
TBX_EXPORT ErrCode TBXAPI LmsFlDelete(LmsHandle* lms, int32_t folderNo);
TBX_EXPORT ErrCode TBXAPI LmsFlUndelete(LmsHandle* lms, int32_t folderNo);
TBX_EXPORT ErrCode TBXAPI LmsFlRemove(LmsHandle* lms, int32_t folderNo);
TBX_EXPORT ErrCode TBXAPI LmsFlGetRefno(LmsHandle* lms, int32_t folderHandle, int32_t cursor,
                                        int32_t* refno);
TBX_EXPORT ErrCode TBXAPI LmsFlAddRefno(LmsHandle* lms, int32_t folderHandle, int32_t refno,
                                        int32_t reserved, int16_t position);
TBX_EXPORT ErrCode TBXAPI LmsFlPatchRefno(LmsHandle* lms, int32_t folderHandle, int32_t refno,
                                          int32_t flags, int16_t position);
TBX_EXPORT ErrCode TBXAPI LmsFlRemRefno(LmsHandle* lms, int32_t folderHandle, int32_t refno,
                                        int32_t reserved);
TBX_EXPORT ErrCode TBXAPI LmsFlModify(LmsHandle* lms, int32_t refno, const void* folderBits);

// Header files and body-part files.
TBX_EXPORT ErrCode TBXAPI LmsHdrOpen(LmsHandle* lms, int32_t* handle, int32_t refno, int16_t mode);
TBX_EXPORT ErrCode TBXAPI LmsHdrBodyOpen(LmsHandle* lms, int32_t* handle, int32_t refno,
                                         int32_t bodyNo, int16_t mode);
TBX_EXPORT ErrCode TBXAPI LmsHdrFileOpen(LmsHandle* lms, int32_t* handle, const char* file,
                                         int16_t mode);
TBX_EXPORT ErrCode TBXAPI LmsHdrClose(LmsHandle* lms, int32_t* handle);
TBX_EXPORT ErrCode TBXAPI LmsHdrFlush(LmsHandle* lms, int32_t* handle);
TBX_EXPORT ErrCode TBXAPI LmsHdrGetField(LmsHandle* lms, int32_t handle, const char* name,
                                         char* nameBuf, int32_t nameSize, char* valueBuf,
                                         int32_t valueSize, int32_t fieldPos, int32_t* found,
                                         int32_t reserved);
TBX_EXPORT ErrCode TBXAPI LmsHdrGetSubField(LmsHandle* lms, int32_t handle, const char* name,
                                            char* nameBuf, int32_t nameSize, char* valueBuf,
                                            int32_t valueSize, int32_t fieldPos, int32_t subPos,
                                            int32_t* found, int32_t reserved);
TBX_EXPORT ErrCode TBXAPI LmsHdrUpdateField(LmsHandle* lms, int32_t handle, const char* name,
                                            const char* value, int16_t op, int32_t nameWidth);
// Writes a changed field cache back to the header file.
TBX_EXPORT ErrCode TBXAPI LmsHdrWriteAllFields(LmsHandle* lms, int32_t handle);
TBX_EXPORT ErrCode TBXAPI LmsHdrTruncate(LmsHandle* lms, int32_t handle);
TBX_EXPORT ErrCode TBXAPI LmsHdrRead(LmsHandle* lms, int32_t handle, void* buf, int32_t size,
                                     int32_t offset, int32_t* got);
TBX_EXPORT ErrCode TBXAPI LmsHdrWrite(LmsHandle* lms, int32_t handle, const void* buf, int32_t size,
                                      int32_t offset);
// out receives the full file name; outSize is the size of out (grown names
// that do not fit give 3503:3).
TBX_EXPORT ErrCode TBXAPI LmsHdrFileName(LmsHandle* lms, int32_t refno, int32_t bodyNo, char* out,
                                         int32_t outSize);
TBX_EXPORT ErrCode TBXAPI LmsHdrDump(LmsHandle* lms, Stream* out);

// Attributes, information, dumps.
TBX_EXPORT ErrCode TBXAPI LmsWAttr(LmsHandle* lms, int32_t attrId, int32_t reserved,
                                   const void* value, int32_t size, const char* flags);
TBX_EXPORT ErrCode TBXAPI LmsRAttr(LmsHandle* lms, int32_t attrId, int32_t reserved, void* buf,
                                   int32_t bufSize, const char* flags);
TBX_EXPORT ErrCode TBXAPI LmsInfo(LmsHandle* lms, Stream* out, const int32_t* flags);
TBX_EXPORT ErrCode TBXAPI LmsDump(LmsHandle* lms, Stream* out);

// Verification.
TBX_EXPORT ErrCode TBXAPI LmsVerify(LmsHandle* lms, const char* flags);
TBX_EXPORT ErrCode TBXAPI LmsFlVerify(LmsHandle* lms, int32_t folderHandle, const int32_t* flags);
// The folder file of user folder folderNo must exist and hold its header
// and the list its header counts; otherwise Wormhole kind 1 event
// LmsEventFolderFileDamaged (folder number, the error met) and, with
// LmsVerifyRepair, the file is made anew listing every entry whose record
// carries the folder's bit. 0 for a sound file, a repaired one, a folder
// not in use, and a damaged one without repair.
TBX_EXPORT ErrCode TBXAPI LmsFlCheckFile(LmsHandle* lms, int32_t folderNo, const int32_t* flags);
// A folder that the header of the folder index counts lies past the end
// of "lms.fld" (event LmsEventFolderIndexShort, folder number, the error);
// no repair: regeneration brings it back under its number.
constexpr int16_t LmsEventFolderFileDamaged = 9;
constexpr int16_t LmsEventFolderIndexShort = 10;

enum : int32_t {
    LmsVerifyCompact = 4,
    LmsVerifyRepair = 8,
};

// The text of a message with the store's context filled in (the store path,
// the last file, the run-time error number, the offending character).
struct MsgRec;
TBX_EXPORT const char* TBXAPI LmsGetMessage(LmsHandle* lms, MsgRec* msg, int16_t number,
                                            int16_t classAndSeverity);

// Last error of the store module.
TBX_EXPORT ErrCode TBXAPI LmsLastError();
