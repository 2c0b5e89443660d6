// The store handle and the routines the store's modules share.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lms/lms.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "util/stream.h"

// Big-endian packing of the store's fixed-layout files.
inline void put16(uint8_t* p, int32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put32(uint8_t* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}
inline int16_t get16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] << 8 | p[1]);
}
inline int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 |
                                static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

// Counters kept in files wrap as the 32-bit fields they are stored in;
// entry counts stay within 0 and the largest value.
inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t count_add(int32_t a, int32_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + d, 0, INT32_MAX));
}
inline int16_t count_add16(int16_t a, int32_t d) {
    return static_cast<int16_t>(std::clamp<int64_t>(int64_t{a} + d, 0, INT16_MAX));
}

constexpr int LmsControlHeaderSize = 92;
constexpr int LmsDataHeaderSize = 72;
constexpr int LmsIndexHeaderSize = 8;
constexpr int LmsFolderIndexHeaderSize = 8;
constexpr int LmsFolderRecordSize = 104;
constexpr int LmsFolderFileHeaderSize = 52;
constexpr int LmsInxBlockSlots = 512;
constexpr int LmsInxCacheMaxBlocks = 31;
constexpr int32_t LmsMaxRefno = 2147483646;

struct LmsControlHeader {
    int16_t version = 0;
    int16_t revision = 0;
    int32_t cntrlHeadSize = 0;
    int32_t checksum = 0;
    int32_t firstRefno = 0;
    int16_t indexHdrSize = 0;
    int16_t dataHdrSize = 0;
    int16_t dataRecordSize = 0;
    int16_t maxFolders = 0;
    int16_t numSysFolders = 0;
    int16_t fldInxHdrSize = 0;
    int16_t fldInxDataSize = 0;
    int16_t fldDataHdrSize = 0;
    int16_t applVersion = 0;
    int16_t reserved = 0;
    int32_t lastRegenerate = 0;
};

struct LmsDataHeader {
    int16_t version = 0;
    int16_t revision = 0;
    int32_t maxRecordNo = 0;
    int32_t userEntriesTotal = 0;
    int32_t lastChange = 0;
    int32_t userEntriesDeleted = 0;
    int32_t lastDelete = 0;
    int32_t totalEntries = 0;
    int32_t totalDeleted = 0;
};

struct LmsIndexHeader {
    int16_t version = 0;
    int16_t revision = 0;
    int32_t lastRefNo = 0;
};

struct LmsFolderIndexHeader {
    int16_t version = 0;
    int16_t revision = 0;
    int16_t highest = 0;
    int16_t reserved = 0;
};

struct LmsFolderRecord {
    int32_t flags = 0;
    char name[20] = {};
    char description[80] = {};
};
inline bool lms_folder_in_use(int32_t flags) {
    return (flags & 1) == 0 || (flags & 4) != 0;
}

struct LmsFolderFileHeader {
    int32_t userEntries = 0;
    int16_t unread[3] = {};
    int16_t reserved = 0;
    int32_t lastChange = 0;
    int32_t changeCount = 0;
    int32_t listLength = 0;
    int32_t totalEntries = 0;
    int32_t totalUnread = 0;
};

struct LmsFolderSlot {
    int32_t folderNo = -1;
    int16_t fd = 0;
    int32_t explicitOpen = 0;
    int32_t explicitLock = 0;
    int32_t locked = 0;
    int32_t position = 0;
    int32_t bufferPos = 0;
    int16_t buffered = 0;
    std::vector<uint8_t> buffer; // 256 bytes while open
    int32_t headRead = 0;
    LmsFolderFileHeader header;
};

struct LmsHdrValue {
    std::string text;
    bool null = false;
    LmsHdrValue* next = nullptr;
};
struct LmsHdrField {
    int16_t known = -1;
    std::string name; // own name when known is -1
    LmsHdrValue* values = nullptr;
    LmsHdrField* next = nullptr;
};

struct LmsHdrSlot {
    int16_t access = 0;
    int16_t fd = 0;
    // A header file (not a raw handle); its stream is made when a call
    // reads or edits the file itself rather than the field cache.
    bool header = false;
    int64_t openSize = -1; // the file's size at the open (-1 not known)
    // The file's text read whole at the open, for the field cache to load.
    bool textRead = false;
    std::string text;
    Stream* stream = nullptr;
    HdrPos cursor{};
    bool readUseCache = false;
    bool writeUseCache = false;
    bool cached = false;
    LmsHdrField* fields = nullptr;
    bool modified = false;
    LmsHdrField* currentField = nullptr;
    LmsHdrValue* currentValue = nullptr;
};

struct LmsInxCacheBlock {
    int32_t valid = 0;
    int32_t first = 0;
    int32_t last = 0;
    uint8_t slots[LmsInxBlockSlots * 4] = {};
    int32_t stamp = 0;
};

struct LmsHandle {
    int16_t Version = 0;
    int16_t Revision = 0;
    std::string LastFile;
    int16_t LastFd = 0;
    int32_t Errno = 0;
    int32_t Errcode = 0;
    std::string ErrorText;
    int32_t LastFuncNumber = 0;
    const char* LastFuncName = nullptr;
    int32_t Open = 0;
    int32_t DbLock = 0;
    int32_t Regenerate = 0;
    int32_t FldAutocreate = 0;
    int32_t DefaultFileMode = 0600;
    int32_t MaxOpenFolders = 10;
    std::vector<LmsFolderSlot> folderSlots;
    bool folderSlotsAllocated = false;
    int32_t MaxOpenHeaders = 10;
    std::vector<LmsHdrSlot> hdrSlots;
    int32_t CacheTime = 10;
    int16_t CntrlFD = 0, InxFD = 0, DataFD = 0, BitmapFD = 0, FldInxFD = 0;
    int16_t Access = 0;
    int16_t Umask = 077;
    int32_t NumReads = 0, NumWrites = 0;
    LmsTraceProc TraceFunction = nullptr;
    std::string TraceText;
    bool traceTextSet = false;
    int32_t TraceLevel = 0;
    int32_t TraceFile = 0;
    std::string traceLine;
    WormholeProc Wormhole = nullptr;
    std::string WormText;
    std::string Path;
    LmsControlHeader control;
    LmsDataHeader data;
    LmsIndexHeader index;
    LmsFolderIndexHeader folderIndex;
    // Record buffer: header in memory order, caller data, folder bits.
    LmsEntryHeader recHeader{};
    std::vector<uint8_t> recData;
    std::vector<uint8_t> recBits;
    int32_t entrySize = 0;
    int32_t recordSize = 0;
    std::vector<uint8_t> bitmapBlock;
    int32_t bitmapBlockNo = -1;
    int32_t bitmapBlockSize = 512;
    int32_t bitmapBytesRead = 0;
    // While the change count stays: the block buffer is the file's, and the
    // blocks before bitmapFreeFrom have no free record.
    bool bitmapBlockKnown = false;
    int32_t bitmapFreeFrom = 0;
    int32_t LastFolder = 0;
    int32_t LockTimeOut = 10;
    int32_t HdrReadUseCache = 1;
    int32_t HdrWriteUseCache = 1;
    int32_t InxCache = 1;
    int32_t InxCacheSize = 10;
    std::vector<LmsInxCacheBlock> inxCache;
    int32_t inxCacheUse = 0;
    int32_t CommitStrategy = 2;
    std::string nameBuffer;
    int32_t Cancel = 0;
    int32_t CancelFlags = 0;
    int32_t ApplVers = 0;
    // The store lock's change count as this handle last saw it (with its
    // own changes): the caches hold while the count stays so.
    uint64_t seenChanges = 0;
    bool seenValid = false;
    // The data and index headers as last read or written, and the size of
    // the index file (-1: not known), while the count stays.
    bool dataHeaderKnown = false, indexHeaderKnown = false;
    int64_t indexFileSize = -1;
    std::unique_ptr<plat::StoreLock> storeLock; // on Path, shared with the user-agent layer
    std::string storeLockPath;
    // The directory of the store's own files as the OS names it.
    std::string nativeDirFor, nativeDir;
    bool nativeDirKnown = false;
    // That directory and the last entry directory (h-NNNNNN) opened in it,
    // held open while the lock's change count stays: the store's own names
    // are opened in them.
    plat::Dir storeDir, entryDir;
    std::string storeDirFor, entryDirName;
    // Writes and size changes of the store's files, and their number when
    // the lock's change count was last raised for them.
    uint32_t fileChanges = 0, changesNoted = 0;
    // Files opened for writing while a batch is noted (lms/batch.h): those
    // still open by handle (with whether the batch made them), those closed
    // since and the directories of the ones made, by their names on disk.
    bool trackWrites = false;
    std::map<int16_t, std::pair<std::string, bool>> writingFds;
    std::set<std::string> writtenFiles, writtenDirs;
};

// Export entry: checks the handle (and that the store is open when asked),
// records the function number and takes the store lock for the call.
class LmsCall {
  public:
    LmsCall(LmsHandle* lms, int32_t number, bool needOpen = true);
    ~LmsCall();
    LmsCall(const LmsCall&) = delete;
    LmsCall& operator=(const LmsCall&) = delete;
    ErrCode status() const { return status_; }
    // Takes the lock on the handle's path once it is known (create, open).
    void lock();
    ErrCode done(ErrCode rc); // keeps a failure as the module's last error

  private:
    LmsHandle* lms_;
    int32_t number_;
    ErrCode status_ = 0;
    plat::StoreLock* locked_ = nullptr;
};
bool lms_handle_valid(const LmsHandle* lms);
ErrCode lms_keep(ErrCode rc);

// File layer.
// own: a name the store made (lms.dta, a header file), opened by its exact
// name below the directory first; other names are looked up without regard
// to case.
// *size (when given) receives the opened file's size where the open tells
// it, else -1.
ErrCode LmsOpenfile(LmsHandle* lms, int16_t* fd, const char* dir, const char* name, int16_t mode,
                    bool own = false, int64_t* size = nullptr);
// Lets go of the directories held open for the store's own names.
void lms_forget_dirs(LmsHandle* lms);
ErrCode LmsReadRaw(LmsHandle* lms, int16_t fd, int64_t offset, void* buf, int32_t size,
                   int32_t* got);
ErrCode LmsWriteRaw(LmsHandle* lms, int16_t fd, int64_t offset, const void* buf, int32_t size);
ErrCode LmsCloseFd(LmsHandle* lms, int16_t* fd);
// A noted file open for writing is about to be closed: its writing out
// starts and it is kept for the batch's commit.
void lms_written_closing(LmsHandle* lms, int16_t fd);
ErrCode LmsDeleteFilesIn(LmsHandle* lms, const std::string& pattern);
ErrCode LmsSetSize(LmsHandle* lms, int16_t fd, int64_t size);
ErrCode LmsDiskSpace(LmsHandle* lms, int32_t* kilobytes);
bool lms_name_inside(const char* name);
std::string lms_join(const std::string& dir, const std::string& name);
int32_t lms_now();

// Control file and life cycle.
int32_t LmsChecksum(const LmsControlHeader& h);
void lms_encode_control(const LmsControlHeader& h, uint8_t out[LmsControlHeaderSize]);
void lms_decode_control(const uint8_t* in, int32_t n, LmsControlHeader* h);
void lms_trace_file_level(LmsHandle* lms, const std::string& text);

// Data file and bitmap.
ErrCode LmsReadEntry(LmsHandle* lms, int32_t refno, int32_t* recordNo);
ErrCode LmsReadRecord(LmsHandle* lms, int32_t recordNo);
ErrCode LmsWriteEntry(LmsHandle* lms, int32_t recordNo);
ErrCode LmsWriteEntryHeader(LmsHandle* lms, int32_t recordNo);
ErrCode LmsWriteRecord(LmsHandle* lms, int32_t recordNo);
ErrCode LmsReadDataHeader(LmsHandle* lms);
ErrCode LmsDataHeaderCurrent(LmsHandle* lms); // read again only when it may have changed
ErrCode LmsWriteDataHeader(LmsHandle* lms);
ErrCode LmsDataHeaderCount(LmsHandle* lms, int32_t dTotal, int32_t dDeleted, int32_t flags);
ErrCode LmsBitmapAllocRecord(LmsHandle* lms, int32_t* recordNo);
ErrCode LmsBitmapSetRecord(LmsHandle* lms, int32_t recordNo, int32_t used);
void LmsBitSet(uint8_t* bits, int32_t n, int32_t on);
void LmsBitTest(const uint8_t* bits, int32_t n, int32_t* isSet);
int64_t lms_record_offset(const LmsHandle* lms, int32_t recordNo);
void lms_encode_data_header(const LmsDataHeader& h, uint8_t out[LmsDataHeaderSize]);
void lms_decode_data_header(const uint8_t* in, LmsDataHeader* h);
void lms_size_record_buffer(LmsHandle* lms);

// Refno index.
ErrCode LmsRefnoToRecord(LmsHandle* lms, int32_t refno, int32_t* recordNo);
ErrCode LmsNextRefno(LmsHandle* lms, int32_t* refno);
ErrCode LmsWriteIndexSlot(LmsHandle* lms, int32_t refno, int32_t recordNo);
void LmsInxCacheUpdate(LmsHandle* lms, int32_t refno, int32_t recordNo);
void LmsInxCacheClear(LmsHandle* lms);
ErrCode LmsReadIndexHeader(LmsHandle* lms);
ErrCode LmsIndexHeaderCurrent(LmsHandle* lms); // read again only when it may have changed
void lms_forget_headers(LmsHandle* lms);
ErrCode LmsWriteIndexHeader(LmsHandle* lms);
int64_t lms_index_offset(const LmsHandle* lms, int32_t refno);
int32_t lms_inx_cache_blocks(const LmsHandle* lms);
int32_t lms_index_slots_held(LmsHandle* lms); // slots the index file holds

// Entries.
ErrCode LmsEntryChangeFlags(LmsHandle* lms, int32_t refno, int32_t setMask, int32_t clearMask);
ErrCode LmsEntrySetFolderBit(LmsHandle* lms, int32_t refno, int32_t folderNo, int32_t on,
                             int32_t* alreadySo);
ErrCode LmsFoldersAdjust(LmsHandle* lms, int32_t refno, const uint8_t* bits, int32_t dTotal,
                         int32_t dUnread, int32_t flags);
ErrCode LmsPurgeEntry(LmsHandle* lms, int32_t refno);
void lms_wormhole(LmsHandle* lms, int kind, int event, int32_t v1, int32_t v2, const char* text);

// Folders.
ErrCode LmsFolderSlotOpen(LmsHandle* lms, int32_t folderNo, int32_t* handle);
ErrCode LmsFolderSlotFind(LmsHandle* lms, int32_t* handle, int32_t folderNo);
ErrCode LmsFolderSlotClose(LmsHandle* lms, int32_t* handle);
void lms_folder_slot_release(LmsHandle* lms, int32_t* handle); // closes unless explicit
LmsFolderSlot* lms_folder_slot(LmsHandle* lms, int32_t handle);
ErrCode LmsReadFolderRecord(LmsHandle* lms, int32_t folderNo, LmsFolderRecord* rec);
ErrCode LmsWriteFolderRecord(LmsHandle* lms, int32_t folderNo, const LmsFolderRecord& rec);
ErrCode LmsReadFolderIndexHeader(LmsHandle* lms);
ErrCode LmsWriteFolderIndexHeader(LmsHandle* lms);
ErrCode LmsReadFolderFileHeader(LmsHandle* lms, int32_t handle);
ErrCode LmsWriteFolderFileHeader(LmsHandle* lms, int32_t handle);
ErrCode LmsFolderFileCreate(LmsHandle* lms, int32_t folderNo);
ErrCode LmsFolderFileDelete(LmsHandle* lms, int32_t folderNo);
ErrCode LmsFolderSlotsReset(LmsHandle* lms, bool close);
std::string lms_folder_file_name(int32_t folderNo);
ErrCode LmsFolderCreateLocked(LmsHandle* lms, const char* name, const char* description,
                              int32_t* folderNo, int32_t flags);

// Refno lists.
ErrCode LmsFolderListStep(LmsHandle* lms, LmsFolderSlot& slot, int32_t cursor, int32_t* refno);
ErrCode LmsIndexStep(LmsHandle* lms, LmsFolderSlot& slot, int32_t cursor, int32_t* refno);
ErrCode LmsFolderListRemove(LmsHandle* lms, int32_t handle, int32_t refno, int32_t flags);
ErrCode LmsFolderCountersAdjust(LmsHandle* lms, int32_t folderNo, int32_t refno, int32_t dTotal,
                                int32_t dUnread, int32_t flags);
ErrCode LmsFoldersRemoveRefno(LmsHandle* lms, int32_t refno, const uint8_t* bits, int32_t flags);
ErrCode LmsFolderListInsert(LmsHandle* lms, int32_t handle, int32_t refno, int32_t flags,
                            int16_t position);
ErrCode LmsFolderWriteSlotAt(LmsHandle* lms, LmsFolderSlot& slot, int32_t index, int32_t refno);

// Header files.
void LmsHdrSlotsReset(LmsHandle* lms);
void LmsHdrSlotsClose(LmsHandle* lms);
ErrCode LmsHdrBaseName(LmsHandle* lms, int32_t refno, std::string* base);
std::string lms_body_suffix(int32_t bodyNo);
ErrCode lms_hdr_write_back(LmsHandle* lms, LmsHdrSlot& slot);
