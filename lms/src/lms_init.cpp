// The store handle, the control file and the store's life cycle; the checks
// and the lock every export takes; the trace facility.
#include <cerrno>
#include <cstdlib>

#include "lms/lock.h"
#include "lms_internal.h"
#include "lms_os.h"
#include "platform/env.h"

namespace {
// One value for the whole module, shared by all handles.
ErrCode g_lastError = 0;
// Shared by all handles too; 0 means that LmsTrace has not opened the trace file yet.
int16_t g_traceFd = 0;
} // namespace

ErrCode lms_keep(ErrCode rc) {
    // A success does not clear the value, so LmsLastError tells the latest failure kept, not the
    // outcome of the latest call.
    if (rc) g_lastError = rc;
    return rc;
}

TBX_EXPORT ErrCode TBXAPI LmsLastError() {
    return g_lastError;
}

// The version doubles as the mark of a live handle: LmsSetDefaults sets it to 2 and LmsFinal
// zeroes it.
bool lms_handle_valid(const LmsHandle* lms) {
    return lms && lms->Version == 2;
}

// The handle keeps ownership. The pointer is null until a call has made the lock, and it goes
// stale when LmsCall::lock replaces the lock for another path.
plat::StoreLock* LmsStoreLock(LmsHandle* lms) {
    return lms_handle_valid(lms) ? lms->storeLock.get() : nullptr;
}

// Exports make this object first and return at once when its status is not 0. With needOpen false
// the lock is not taken here, since the path may not be known yet; such an export calls lock()
// itself when it needs it.
LmsCall::LmsCall(LmsHandle* lms, int32_t number, bool needOpen) : lms_(lms), number_(number) {
    if (!lms_handle_valid(lms)) {
        status_ = lms_keep(LmsErrBadHandle);
        return;
    }
    // A negative number marks an export that leaves the last function number as it was.
    if (number >= 0) {
        lms->LastFuncNumber = number;
        lms->LastFuncName = nullptr;
    }
    // While a store is being regenerated, calls are let through although it is not open.
    if (needOpen && !lms->Open && !lms->Regenerate) {
        status_ = lms_keep(LmsErrNotOpen);
        return;
    }
    if (needOpen) lock();
}

// The caches of the store's files (index blocks, headers) hold while the lock's
// change count is the one this handle last saw; every call that wrote
// raises the count, so that other handles and processes drop theirs.
static void lms_check_changes(LmsHandle* lms, plat::StoreLock* lock) {
    uint64_t count = lock->changes();
    // This comparison must come before the handle's own raise below, which would otherwise hide
    // what another handle wrote.
    if (!lms->seenValid || count != lms->seenChanges) LmsInxCacheClear(lms);
    lms->seenChanges = count;
    lms->seenValid = true;
    if (lms->fileChanges != lms->changesNoted) {
        // Writes outside a call (LmsWriteData) count with the next call.
        lms->changesNoted = lms->fileChanges;
        // The raised count is taken as seen, so the handle's own writes do not make it drop its
        // own caches at the next call.
        lms->seenChanges = lock->note_change();
    }
}

void LmsCall::lock() {
    // A second call does nothing while the lock is held, so the destructor has one unlock to do.
    if (status_ || locked_ || lms_->Path.empty()) return;
    // A handle can move on to another store, so the lock is made again when the path differs from
    // the one it was made for.
    if (!lms_->storeLock || lms_->storeLockPath != lms_->Path) {
        // A directory that does not exist yet (a store being created) has
        // nothing to lock.
        if (lmsos::stat(lms_->Path) != lmsos::Kind::Directory) return;
        lms_->storeLock = std::make_unique<plat::StoreLock>(lms_->Path);
        lms_->storeLockPath = lms_->Path;
        // The count seen on the former lock says nothing about this one; the next check therefore
        // clears the caches whatever the count is.
        lms_->seenValid = false;
    }
    if (lms_->storeLock->lock() != 0) return;
    locked_ = lms_->storeLock.get();
    // Checked by every call, also one inside a hold of the user-agent layer:
    // another handle of this process may have written since.
    if (lms_->Open) lms_check_changes(lms_, locked_);
}

LmsCall::~LmsCall() {
    if (!locked_) return;
    // The count is raised while the lock is still held, so the next holder cannot get in and trust
    // old caches before it sees the change.
    if (lms_->Open && lms_->fileChanges != lms_->changesNoted) {
        lms_->changesNoted = lms_->fileChanges;
        lms_->seenChanges = locked_->note_change();
        lms_->seenValid = true;
    }
    locked_->unlock();
}

ErrCode LmsCall::done(ErrCode rc) {
    // Nested exports may have recorded their own numbers meanwhile.
    if (number_ >= 0 && lms_handle_valid(lms_)) lms_->LastFuncNumber = number_;
    return lms_keep(rc);
}

// Reads a decimal number as the C run time's atol does.
static int32_t env_number(const std::string& s) {
    // Reading stops at the first character that is not a digit: "12x" gives 12 and "abc" gives 0.
    // A cache size of 0 is later raised to one block.
    return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
}

static void LmsSetDefaults(LmsHandle* lms) {
    *lms = LmsHandle{};
    lms->Version = 2;
    lms->Revision = 2;
    lms->LastFuncNumber = 76;
    // For the two switches that turn caches off, it matters only that the variable is found, not
    // what it says.
    if (plat::env_get("LMSNOHDRCACHE")) lms->HdrReadUseCache = lms->HdrWriteUseCache = 0;
    if (plat::env_get("LMSNOINXCACHE")) lms->InxCache = 0;
    if (lms->InxCache) {
        if (auto v = plat::env_get("LMSINXCACHESIZE")) lms->InxCacheSize = env_number(*v);
    }
    if (auto v = plat::env_get("LMSTRACELEVEL")) lms->TraceLevel = env_number(*v);
}

// The caller owns the handle and gives it back through LmsFinal. Null is returned when there is no
// memory for it.
TBX_EXPORT LmsHandle* TBXAPI LmsInit() {
    LmsHandle* lms = new (std::nothrow) LmsHandle;
    if (!lms) return nullptr;
    LmsSetDefaults(lms);
    return lms;
}

static ErrCode LmsAbsolutePath(LmsHandle* lms, const char* path) {
    if (!path || !*path) return LmsErrNoPath;
    std::string p = path;
    // A colon in second place is enough, so "C:data" is kept as given. A plain "mail" is joined to
    // the current directory with a backslash.
    bool absolute = p[0] == '\\' || p[0] == '/' || (p.size() >= 2 && p[1] == ':');
    if (!absolute) {
        std::string cwd;
        if (int e = lmsos::current_dir(&cwd)) return err_runtime(e);
        p = cwd + '\\' + p;
    }
    // Set only on success, so a refused path leaves the former one in place.
    lms->Path = p;
    return 0;
}

// Sums part of the header; first refno, the application version and the time of the last
// regenerate are among the fields left out. With 64 folders, 8 system folders and 100 data bytes,
// fill_control's header gives 4 + 8 + 100 + 64 + 8 + 92 = 276. Stores on disk carry this sum, so
// changing the formula makes open_store refuse them.
int32_t LmsChecksum(const LmsControlHeader& h) {
    int32_t sum = static_cast<int16_t>(h.version + h.revision);
    sum += h.indexHdrSize + h.dataRecordSize + h.maxFolders + h.numSysFolders;
    // The head size is a full 32-bit value from the file, so this addition is done unsigned, where
    // wrapping is defined.
    return static_cast<int32_t>(static_cast<uint32_t>(sum) +
                                static_cast<uint32_t>(h.cntrlHeadSize));
}

void lms_encode_control(const LmsControlHeader& h, uint8_t out[LmsControlHeaderSize]) {
    // The fields end at byte 39; bytes 40 to 91 are written as zeros.
    std::memset(out, 0, LmsControlHeaderSize);
    put16(out + 0, h.version);
    put16(out + 2, h.revision);
    put32(out + 4, h.cntrlHeadSize);
    put32(out + 8, h.checksum);
    put32(out + 12, h.firstRefno);
    put16(out + 16, h.indexHdrSize);
    put16(out + 18, h.dataHdrSize);
    put16(out + 20, h.dataRecordSize);
    put16(out + 22, h.maxFolders);
    put16(out + 24, h.numSysFolders);
    put16(out + 26, h.fldInxHdrSize);
    put16(out + 28, h.fldInxDataSize);
    put16(out + 30, h.fldDataHdrSize);
    put16(out + 32, h.applVersion);
    put16(out + 34, h.reserved);
    // Last regenerate is kept in little-endian order.
    uint32_t t = static_cast<uint32_t>(h.lastRegenerate);
    for (int i = 0; i < 4; ++i)
        out[36 + i] = static_cast<uint8_t>(t >> (8 * i));
}

// Fields beyond n bytes read as zero and bytes beyond the header size are ignored. The count must
// not be negative, because it is cast to an unsigned size.
void lms_decode_control(const uint8_t* in, int32_t n, LmsControlHeader* h) {
    uint8_t b[LmsControlHeaderSize] = {};
    std::memcpy(b, in, static_cast<size_t>(std::min(n, LmsControlHeaderSize)));
    h->version = get16(b + 0);
    h->revision = get16(b + 2);
    h->cntrlHeadSize = get32(b + 4);
    h->checksum = get32(b + 8);
    h->firstRefno = get32(b + 12);
    h->indexHdrSize = get16(b + 16);
    h->dataHdrSize = get16(b + 18);
    h->dataRecordSize = get16(b + 20);
    h->maxFolders = get16(b + 22);
    h->numSysFolders = get16(b + 24);
    h->fldInxHdrSize = get16(b + 26);
    h->fldInxDataSize = get16(b + 28);
    h->fldDataHdrSize = get16(b + 30);
    h->applVersion = get16(b + 32);
    h->reserved = get16(b + 34);
    h->lastRegenerate = static_cast<int32_t>(
        static_cast<uint32_t>(b[36]) | static_cast<uint32_t>(b[37]) << 8 |
        static_cast<uint32_t>(b[38]) << 16 | static_cast<uint32_t>(b[39]) << 24);
}

static int32_t round8(int32_t n) {
    // Folder bits are kept in whole bytes: 9 becomes 16, while 0 and 16 stay as they are.
    return n % 8 == 0 ? n : (n / 8 + 1) * 8;
}

// The sizes a store's files are laid out with; a header that names sizes
// the store cannot serve is treated as damaged.
static bool control_sizes_sound(const LmsControlHeader& h) {
    // First refno must be at least 1 because the index cache uses 0 as the end of an empty block.
    // The folder limit must be a multiple of 8 because the record buffer takes a byte for each 8
    // folders.
    return h.firstRefno >= 1 && h.indexHdrSize >= 4 && h.dataHdrSize >= 0 &&
           h.dataRecordSize >= 0 && h.maxFolders >= 8 && h.maxFolders % 8 == 0 &&
           h.numSysFolders >= 0 && h.fldInxHdrSize >= 0 && h.fldInxDataSize >= 4 &&
           h.fldDataHdrSize >= 0;
}

static ErrCode fill_control(LmsHandle* lms, int32_t maxFolders, int32_t numSysFolders,
                            int32_t dataSize, int32_t lastRegenerate) {
    // Must come before the rounding, which would turn -1 into 8 and let it pass. All checks are
    // done before the handle's header is touched, so refused arguments leave it unchanged.
    if (maxFolders < 0 || numSysFolders < 0 || dataSize < 0) return LmsErrBadArgument;
    // A limit of 0 stays 0 and is refused below, while 1 becomes 8. The upper limit of 32760 is
    // the largest multiple of 8 that a signed 16-bit field holds.
    maxFolders = round8(maxFolders);
    numSysFolders = round8(numSysFolders);
    // Only 16 bits are stored: refuse what they cannot hold.
    if (maxFolders < 8 || maxFolders > 32760 || numSysFolders > 32760 || dataSize > 32767)
        return LmsErrBadArgument;
    LmsControlHeader& h = lms->control;
    h = LmsControlHeader{};
    h.version = 2;
    h.revision = 2;
    h.cntrlHeadSize = LmsControlHeaderSize;
    h.firstRefno = 1;
    h.indexHdrSize = LmsIndexHeaderSize;
    h.dataHdrSize = LmsDataHeaderSize;
    h.dataRecordSize = static_cast<int16_t>(dataSize);
    h.maxFolders = static_cast<int16_t>(maxFolders);
    h.numSysFolders = static_cast<int16_t>(numSysFolders);
    h.fldInxHdrSize = LmsFolderIndexHeaderSize;
    h.fldInxDataSize = LmsFolderRecordSize;
    h.fldDataHdrSize = LmsFolderFileHeaderSize;
    h.applVersion = static_cast<int16_t>(lms->ApplVers);
    h.lastRegenerate = lastRegenerate;
    // Comes after the fields it sums.
    h.checksum = LmsChecksum(h);
    return 0;
}

static ErrCode write_control(LmsHandle* lms, int16_t fd) {
    uint8_t b[LmsControlHeaderSize];
    lms_encode_control(lms->control, b);
    return LmsWriteRaw(lms, fd, 0, b, LmsControlHeaderSize);
}

// Also run after an open or create that stopped halfway. It does not touch Open, which LmsClose
// clears itself.
static void close_store_files(LmsHandle* lms) {
    LmsCloseFd(lms, &lms->CntrlFD);
    LmsCloseFd(lms, &lms->DataFD);
    LmsCloseFd(lms, &lms->InxFD);
    LmsCloseFd(lms, &lms->BitmapFD);
    LmsCloseFd(lms, &lms->FldInxFD);
    lms_forget_dirs(lms);
}

// Tries out in the store's directory that a file can be made and its size set. The test file is
// removed whatever the outcome.
static ErrCode LmsTruncateTest(LmsHandle* lms) {
    int16_t fd = 0;
    ErrCode rc = LmsOpenfile(lms, &fd, lms->Path.c_str(), "lms.tst", 3, true);
    // A test file left behind by an interrupted run is used again instead of failing the test.
    if (rc == LmsErrFileExists) rc = LmsOpenfile(lms, &fd, lms->Path.c_str(), "lms.tst", 2, true);
    if (rc == 0 && lmsos::set_size(fd, 0) != 0) rc = LmsErrTruncationTest;
    LmsCloseFd(lms, &fd);
    lmsos::remove_file(lms_join(lms->Path, "lms.tst"));
    return rc;
}

void lms_size_record_buffer(LmsHandle* lms) {
    lms->entrySize = 16 + lms->control.dataRecordSize;
    // An entry is 16 bytes plus the caller's data, and a record adds one bit per folder: 100 data
    // bytes and 64 folders give 116 and 124.
    lms->recordSize = lms->entrySize + lms->control.maxFolders / 8;
    lms->recData.assign(static_cast<size_t>(lms->control.dataRecordSize), 0);
    lms->recBits.assign(static_cast<size_t>(lms->control.maxFolders / 8), 0);
    lms->recHeader = LmsEntryHeader{};
    // The bitmap buffer is made once and kept after that, so a caller that changes the bitmap file
    // must reset the block number itself, as LmsReCreDb does.
    if (lms->bitmapBlock.empty()) {
        lms->bitmapBlock.assign(512, 0);
        lms->bitmapBlockNo = -1;
        lms->bitmapBlockKnown = false;
    }
}

// Expects fill_control to have set the control header. An early return can leave a file open;
// LmsCreDb closes them after success and failure alike.
static ErrCode create_store(LmsHandle* lms) {
    const char* dir = lms->Path.c_str();
    int16_t fd = 0;
    // Only a successful open proves that a store is there. Other failures fall through to the
    // create below, which reports its own error.
    if (LmsOpenfile(lms, &fd, dir, "lms.cnt", 1, true) == 0) {
        LmsCloseFd(lms, &fd);
        return LmsErrStoreExists;
    }
    if (ErrCode rc = LmsOpenfile(lms, &lms->CntrlFD, dir, "lms.cnt", 3, true)) return rc;
    if (ErrCode rc = write_control(lms, lms->CntrlFD)) return rc;
    LmsCloseFd(lms, &lms->CntrlFD);

    lms->data = LmsDataHeader{};
    lms->data.version = lms->data.revision = 2;
    if (ErrCode rc = LmsOpenfile(lms, &lms->DataFD, dir, "lms.dta", 3, true)) return rc;
    if (ErrCode rc = LmsWriteDataHeader(lms)) return rc;
    LmsCloseFd(lms, &lms->DataFD);

    lms->index = LmsIndexHeader{};
    lms->index.version = lms->index.revision = 2;
    if (ErrCode rc = LmsOpenfile(lms, &lms->InxFD, dir, "lms.inx", 3, true)) return rc;
    if (ErrCode rc = LmsWriteIndexHeader(lms)) return rc;
    LmsCloseFd(lms, &lms->InxFD);

    if (ErrCode rc = LmsOpenfile(lms, &lms->BitmapFD, dir, "lms.bit", 3, true)) return rc;
    LmsCloseFd(lms, &lms->BitmapFD);

    lms_size_record_buffer(lms);
    if (ErrCode rc = LmsFlInit(lms)) return rc;
    return LmsTruncateTest(lms);
}

TBX_EXPORT ErrCode TBXAPI LmsCreDb(LmsHandle* lms, const char* path, int32_t maxFolders,
                                   int32_t numSysFolders, int32_t dataSize) {
    LmsCall call(lms, 35, false);
    if (call.status()) return call.status();
    if (lms->Open) return call.done(LmsErrAlreadyOpen);
    lms->Access = 3;
    if (ErrCode rc = LmsAbsolutePath(lms, path)) return call.done(rc);
    // The lock needs the path, so it is taken after the path is set. For a directory that does not
    // exist yet the call goes on without it.
    call.lock();
    if (ErrCode rc = fill_control(lms, maxFolders, numSysFolders, dataSize, 0))
        return call.done(rc);
    ErrCode rc = create_store(lms);
    // The new store is left closed, with Open still 0; the caller has to open it with LmsOpen.
    close_store_files(lms);
    return call.done(rc);
}

static ErrCode LmsReadControlHeader(LmsHandle* lms) {
    uint8_t b[LmsControlHeaderSize] = {};
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->CntrlFD, 0, b, 8, &got);
    if (rc == 0 && got == 8) {
        // The first 8 bytes hold the header's own size, kept here between 8 and 92: a stored 40
        // reads 40 bytes and leaves the other fields zero, and a stored 200 reads 92.
        int32_t size = std::min(std::max(get32(b + 4), 8), LmsControlHeaderSize);
        rc = LmsReadRaw(lms, lms->CntrlFD, 0, b, size, &got);
        if (rc == 0 && got < size) rc = LmsErrEndOfFile;
    } else if (rc == 0) {
        rc = LmsErrEndOfFile;
    }
    if (rc) {
        lms->LastFile = "lms.cnt";
        return LmsErrFileHeaderUnreadable;
    }
    lms_decode_control(b, LmsControlHeaderSize, &lms->control);
    return 0;
}

static ErrCode open_store(LmsHandle* lms, int32_t flags) {
    const char* dir = lms->Path.c_str();
    ErrCode rc = LmsOpenfile(lms, &lms->CntrlFD, dir, "lms.cnt", 1, true);
    if (rc == LmsErrFileNotFound) return LmsErrNoStore;
    if (rc) return rc;
    rc = LmsReadControlHeader(lms);
    LmsCloseFd(lms, &lms->CntrlFD);
    if (rc) return rc;
    // Runs before the read-only flag is looked at, so a read-only open also needs to make the test
    // file.
    if (ErrCode t = LmsTruncateTest(lms)) return t;
    if (flags & 1) lms->Access = 1;
    int16_t fd = 0;
    // The mere presence of this file keeps the store closed to callers. Only "not found" lets the
    // open go on; other errors are passed up.
    rc = LmsOpenfile(lms, &fd, dir, "lms.lck", 1, true);
    if (rc == 0) {
        LmsCloseFd(lms, &fd);
        return LmsErrLocked;
    }
    if (rc != LmsErrFileNotFound) return rc;
    // Checked before the sizes are used for offsets and buffers.
    if (lms->control.version != 2 || lms->control.checksum != LmsChecksum(lms->control) ||
        !control_sizes_sound(lms->control))
        return LmsErrBadFileHeader;
    if ((rc = LmsOpenfile(lms, &lms->DataFD, dir, "lms.dta", lms->Access, true))) return rc;
    lms->data.maxRecordNo = 0;
    if ((rc = LmsReadDataHeader(lms))) return rc;
    if (lms->data.version != 2) return LmsErrBadFileHeader;
    if ((rc = LmsOpenfile(lms, &lms->InxFD, dir, "lms.inx", lms->Access, true))) return rc;
    if ((rc = LmsReadIndexHeader(lms))) return rc;
    if (lms->index.version != 2) return LmsErrBadFileHeader;
    if ((rc = LmsOpenfile(lms, &lms->BitmapFD, dir, "lms.bit", lms->Access, true))) return rc;
    if ((rc = LmsFlInit(lms))) return rc;
    LmsHdrSlotsReset(lms);
    lms_size_record_buffer(lms);
    // Drops what was kept from an earlier store on this handle, and also the index header just
    // read, which is read again when next needed.
    LmsInxCacheClear(lms);
    // Set after the last step that can fail, so a failed open leaves the handle closed.
    lms->Open = 1;
    if (flags & 2) lms->DbLock = 1;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsOpen(LmsHandle* lms, const char* path, const char* flags) {
    LmsCall call(lms, 81, false);
    if (call.status()) return call.status();
    if (lms->Open) return call.done(LmsErrAlreadyOpen);
    if (ErrCode rc = LmsAbsolutePath(lms, path)) return call.done(rc);
    lms->Access = 2;
    call.lock();
    // Only the first character counts, by its two lowest bits: '1' (0x31) asks for read-only, '2'
    // (0x32) sets DbLock and '3' does both. Null means neither.
    ErrCode rc = open_store(lms, flags ? *flags : 0);
    if (rc) close_store_files(lms);
    return call.done(rc);
}

TBX_EXPORT ErrCode TBXAPI LmsClose(LmsHandle* lms) {
    LmsCall call(lms, 32, false);
    if (call.status()) return call.status();
    if (!lms->Open) return call.done(LmsErrNotOpen);
    // Path and the store lock stay on the handle after the close.
    close_store_files(lms);
    lms->Open = 0;
    lms->DbLock = 0;
    return 0;
}

// Empties a file of the store, through the descriptor already held if the store was open and else
// through a newly opened one.
static ErrCode recreate_file(LmsHandle* lms, int16_t* fd, const char* name, bool wasOpen) {
    if (!wasOpen || *fd <= 0) {
        LmsCloseFd(lms, fd);
        if (ErrCode rc = LmsOpenfile(lms, fd, lms->Path.c_str(), name, 4, true)) return rc;
    }
    return LmsSetSize(lms, *fd, 0);
}

// Rebuilds the store empty in place, on the path from an earlier LmsOpen, LmsCreDb or LmsSetPath,
// and leaves it open. The handle must be in regenerate mode, but the store itself may be open or
// closed.
TBX_EXPORT ErrCode TBXAPI LmsReCreDb(LmsHandle* lms, int32_t maxFolders, int32_t numSysFolders,
                                     int32_t dataSize) {
    LmsCall call(lms, 85, false);
    if (call.status()) return call.status();
    if (!lms->Regenerate) return call.done(LmsErrNotRegenerating);
    if (lms->Path.empty()) return call.done(LmsErrNoPath);
    call.lock();
    // Noted first, since it decides whether recreate_file may use the descriptors held.
    bool wasOpen = lms->Open != 0;
    // A handle opened read-only keeps that mode and is refused by the next line; other modes
    // become 2.
    if (lms->Access != 1) lms->Access = 2;
    if (lms->Access == 1) return call.done(LmsErrReadOnly);
    if (ErrCode rc = fill_control(lms, maxFolders, numSysFolders, dataSize, lms_now()))
        return call.done(rc);
    const char* dir = lms->Path.c_str();
    ErrCode rc = LmsOpenfile(lms, &lms->CntrlFD, dir, "lms.cnt", 2, true);
    if (rc == LmsErrFileNotFound) rc = LmsOpenfile(lms, &lms->CntrlFD, dir, "lms.cnt", 3, true);
    if (rc) return call.done(rc);
    rc = write_control(lms, lms->CntrlFD);
    LmsCloseFd(lms, &lms->CntrlFD);
    if (rc) return call.done(rc);

    lms->data = LmsDataHeader{};
    lms->data.version = lms->data.revision = 2;
    if ((rc = recreate_file(lms, &lms->DataFD, "lms.dta", wasOpen))) return call.done(rc);
    if ((rc = LmsWriteDataHeader(lms))) return call.done(rc);
    // The last refno goes back to 0, so the first one issued afterwards is 1.
    lms->index = LmsIndexHeader{};
    lms->index.version = lms->index.revision = 2;
    if ((rc = recreate_file(lms, &lms->InxFD, "lms.inx", wasOpen))) return call.done(rc);
    if ((rc = LmsWriteIndexHeader(lms))) return call.done(rc);
    if ((rc = recreate_file(lms, &lms->BitmapFD, "lms.bit", wasOpen))) return call.done(rc);
    if ((rc = recreate_file(lms, &lms->FldInxFD, "lms.fld", wasOpen))) return call.done(rc);
    // The buffer may still hold a block of the old bitmap, and lms_size_record_buffer resets it
    // only when it is empty.
    lms->bitmapBlockNo = -1;
    LmsInxCacheClear(lms);
    lms_size_record_buffer(lms);
    if ((rc = LmsFlReInit(lms))) return call.done(rc);
    LmsHdrSlotsReset(lms);
    lms->Open = 1;
    return 0;
}

// The text belongs to the handle and holds until its path changes or the handle is deleted. An
// invalid handle gives an empty string, not null.
const char* LmsStorePath(LmsHandle* lms) {
    return lms_handle_valid(lms) ? lms->Path.c_str() : "";
}

TBX_EXPORT ErrCode TBXAPI LmsSetPath(LmsHandle* lms, const char* path) {
    LmsCall call(lms, -1, false);
    if (call.status()) return call.status();
    if (lms->Open) return call.done(LmsErrAlreadyOpen);
    if (ErrCode rc = LmsAbsolutePath(lms, path)) return call.done(rc);
    // The open mode of an earlier store no longer applies.
    lms->Access = 0;
    // Makes the store lock of the directory, so that its holder can let
    // other programs in around callbacks.
    call.lock();
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsFinal(LmsHandle* lms) {
    LmsCall call(lms, 41, false);
    if (call.status()) return call.status();
    if (lms->Open) return call.done(LmsErrAlreadyOpen);
    LmsFlExit(lms);
    LmsHdrSlotsClose(lms);
    lms->Version = lms->Revision = 0;
    // This export never takes the lock, so the destructor of call returns without touching the
    // deleted handle. For the same reason the result is not passed through done(), which reads the
    // handle.
    delete lms;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsClearCache(LmsHandle* lms) {
    LmsCall call(lms, 31);
    if (call.status()) return call.status();
    LmsInxCacheClear(lms);
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsCancel(LmsHandle* lms, const int32_t* flags) {
    LmsCall call(lms, -1);
    if (call.status()) return call.status();
    // Only the request is recorded here; nothing is stopped by this call itself.
    lms->Cancel = 1;
    lms->CancelFlags = flags ? *flags : 0;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsDbLock(LmsHandle* lms, int32_t on) {
    LmsCall call(lms, 37, false);
    if (call.status()) return call.status();
    lms->DbLock = on != 0;
    return 0;
}

// Works without LmsCall, so tracing changes neither the last function number nor the last error,
// and an invalid handle is ignored quietly.
TBX_EXPORT ErrCode TBXAPI LmsTrace(LmsHandle* lms, int32_t kind, const char* function,
                                   int16_t number, int16_t level, const char* text) {
    if (!lms_handle_valid(lms) || lms->TraceLevel == 0) return 0;
    std::string line = "LMS: ";
    if (!lms->TraceText.empty()) line += lms->TraceText;
    switch (kind) {
    case 1:
        line += "Enter function";
        break;
    case 2:
        line += "-Exit function";
        break;
    case 3:
        line += "Debug trace";
        break;
    case 4:
        line += "Exception";
        break;
    default:
        line += "Unknown (" + std::to_string(kind) + ")";
        break;
    }
    // With kind 1, number 81, function "LmsOpen", no text and no trace text set, the line reads
    // "LMS: Enter function(81:LmsOpen)()".
    line += "(" + std::to_string(number) + ":" + (function ? function : "") + ")(" +
            (text ? text : "") + ")";
    // Kept before a line end is added; the callback gets its text without one as well.
    lms->traceLine = line;
    if (lms->TraceLevel == 2 && g_traceFd == 0) lmsos::open_trace_file(&g_traceFd);
    // The line goes to one place: the callback if set, else the open trace file, else the debug
    // output.
    if (lms->TraceFunction) {
        lms->TraceFunction(number, level, line.c_str());
    } else if (g_traceFd > 0) {
        line += "\r\n";
        lmsos::write_at(g_traceFd, -1, line.data(), line.size());
    } else {
        lmsos::debug_output(line + "\r\n");
    }
    return 0;
}
