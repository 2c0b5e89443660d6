// The folder index "lms.fld", folder files and folder slots, and the
// folder life cycle: create, write, read, delete, undelete, remove.
#include <cstdio>

#include "lms_internal.h"
#include "lms_os.h"
#include "util/qvtime.h"

// Pads to five digits: folder 7 gives "fld00007.fld". A number of six or more digits widens the
// name instead of being cut.
std::string lms_folder_file_name(int32_t folderNo) {
    char name[32];
    std::snprintf(name, sizeof name, "fld%05ld.fld", static_cast<long>(folderNo));
    return name;
}

// Folder files that already exist are opened read-only for Access 1 and in mode 2 for every other
// access. Access 3 must not be passed on, because mode 3 is the creating mode, which can fail with
// LmsErrFileExists in LmsFolderFileCreate.
static int16_t data_mode(const LmsHandle* lms) {
    return lms->Access == 1 ? 1 : 2;
}

// Handles are slot indexes plus 25, so handle 25 is slot 0, and 0 can serve as "no handle". A slot
// with a negative folderNo is free, and its handle gives null just like one out of range. The
// pointer goes straight into folderSlots, so don't keep it after the slots are closed, reset or
// cleared.
LmsFolderSlot* lms_folder_slot(LmsHandle* lms, int32_t handle) {
    int32_t i = handle - 25;
    if (i < 0 || i >= static_cast<int32_t>(lms->folderSlots.size())) return nullptr;
    LmsFolderSlot& s = lms->folderSlots[static_cast<size_t>(i)];
    return s.folderNo < 0 ? nullptr : &s;
}

// One record-sized gap lies between the header and folder 0. With a header size of 8 and a record
// size of 104, folder 2 starts at 8 + 3 * 104 = 320. Both sizes come from the control data, and
// the product is computed in 64 bits.
static int64_t record_offset(const LmsHandle* lms, int32_t folderNo) {
    return lms->control.fldInxHdrSize +
           static_cast<int64_t>(folderNo + 1) * lms->control.fldInxDataSize;
}

// A short read counts as a failure too. On failure lms->folderIndex keeps its former values, and
// LastFile names the file for the error report.
ErrCode LmsReadFolderIndexHeader(LmsHandle* lms) {
    uint8_t b[LmsFolderIndexHeaderSize] = {};
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->FldInxFD, 0, b, LmsFolderIndexHeaderSize, &got);
    if (rc || got < LmsFolderIndexHeaderSize) {
        lms->LastFile = "lms.fld";
        return LmsErrFileHeaderUnreadable;
    }
    lms->folderIndex = {get16(b), get16(b + 2), get16(b + 4), get16(b + 6)};
    return 0;
}

ErrCode LmsWriteFolderIndexHeader(LmsHandle* lms) {
    uint8_t b[LmsFolderIndexHeaderSize];
    put16(b, lms->folderIndex.version);
    put16(b + 2, lms->folderIndex.revision);
    put16(b + 4, lms->folderIndex.highest);
    put16(b + 6, lms->folderIndex.reserved);
    return LmsWriteRaw(lms, lms->FldInxFD, 0, b, LmsFolderIndexHeaderSize);
}

// The two range errors differ on purpose for callers: a negative number is LmsErrBadFolder, while
// a number past maxFolders or past the end of the index is LmsErrNoFolder. LmsFolderSlotOpen and
// LmsFolderCreateLocked react to that difference. The record is reset first, so a failed read
// never leaves old data in it.
ErrCode LmsReadFolderRecord(LmsHandle* lms, int32_t folderNo, LmsFolderRecord* rec) {
    *rec = LmsFolderRecord{};
    if (folderNo < 0) return LmsErrBadFolder;
    if (folderNo >= lms->control.maxFolders) return LmsErrNoFolder;
    uint8_t b[LmsFolderRecordSize] = {};
    // When the store's records are smaller than LmsFolderRecordSize, only their own bytes are
    // read, and the fields beyond them decode from the zeroed buffer.
    int32_t size = std::min<int32_t>(lms->control.fldInxDataSize, LmsFolderRecordSize);
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->FldInxFD, record_offset(lms, folderNo), b, size, &got);
    if (rc == LmsErrEndOfFile) return LmsErrNoFolder;
    if (rc) return rc;
    rec->flags = get32(b);
    // Copies one byte less than each text's space in the record: the name starts at 4 and the
    // description at 24, so bytes 23 and 103 are left out and the last byte of each field stays as
    // the reset left it.
    std::memcpy(rec->name, b + 4, 19);
    std::memcpy(rec->description, b + 24, 79);
    return 0;
}

ErrCode LmsWriteFolderRecord(LmsHandle* lms, int32_t folderNo, const LmsFolderRecord& rec) {
    // The zeroed buffer supplies the bytes at 23 and 103 that the copies below skip, so both texts
    // end in a zero on disk.
    uint8_t b[LmsFolderRecordSize] = {};
    put32(b, rec.flags);
    std::memcpy(b + 4, rec.name, 19);
    std::memcpy(b + 24, rec.description, 79);
    return LmsWriteRaw(lms, lms->FldInxFD, record_offset(lms, folderNo), b, LmsFolderRecordSize);
}

// Layout of the 32 bytes at the start of a folder file. encode_folder_header uses the same
// offsets, so the two must change together.
static void decode_folder_header(const uint8_t* b, LmsFolderFileHeader* h) {
    h->userEntries = get32(b);
    h->unread[0] = get16(b + 4);
    h->unread[1] = get16(b + 6);
    h->unread[2] = get16(b + 8);
    h->reserved = get16(b + 10);
    h->lastChange = get32(b + 12);
    h->changeCount = get32(b + 16);
    h->listLength = get32(b + 20);
    h->totalEntries = get32(b + 24);
    h->totalUnread = get32(b + 28);
}

static void encode_folder_header(const LmsFolderFileHeader& h, uint8_t* b) {
    std::memset(b, 0, LmsFolderFileHeaderSize);
    put32(b, h.userEntries);
    put16(b + 4, h.unread[0]);
    put16(b + 6, h.unread[1]);
    put16(b + 8, h.unread[2]);
    put16(b + 10, h.reserved);
    put32(b + 12, h.lastChange);
    put32(b + 16, h.changeCount);
    put32(b + 20, h.listLength);
    put32(b + 24, h.totalEntries);
    put32(b + 28, h.totalUnread);
}

// Refreshes the slot's copy of the header from disk. Call it before walking the folder's list,
// since listLength is only as current as the last read. If the read fails, the slot is left with a
// default header.
ErrCode LmsReadFolderFileHeader(LmsHandle* lms, int32_t handle) {
    LmsFolderSlot* s = lms_folder_slot(lms, handle);
    if (!s) return LmsErrBadFolderHandle;
    s->header = LmsFolderFileHeader{};
    uint8_t b[LmsFolderFileHeaderSize] = {};
    int32_t size = std::min<int32_t>(lms->control.fldDataHdrSize, LmsFolderFileHeaderSize);
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, s->fd, 0, b, size, &got);
    if (rc) {
        lms->LastFile = lms_folder_file_name(s->folderNo);
        return LmsErrFileHeaderUnreadable;
    }
    decode_folder_header(b, &s->header);
    // A damaged header cannot send walks past the slots the file holds.
    int64_t fileSize = 0;
    // Counts the 4-byte list slots after the header: a 72-byte file with a 32-byte header holds
    // (72 - 32) / 4 = 10, so a stored listLength of 50 becomes 10 and a negative one 0. If the
    // size can't be had, or the file is no longer than its header, held stays 0 and the list reads
    // as empty.
    int32_t held = 0;
    if (lmsos::file_size(s->fd, &fileSize) == 0 && fileSize > lms->control.fldDataHdrSize)
        held = static_cast<int32_t>((fileSize - lms->control.fldDataHdrSize) / 4);
    s->header.listLength = std::clamp(s->header.listLength, 0, held);
    s->headRead = lms_now();
    // Drops what was buffered before the refresh, so the slot does not go on counting it as
    // loaded.
    s->buffered = 0;
    return 0;
}

// Writes the whole header from the slot's memory, so the caller must have loaded or set it
// beforehand. Each call also advances changeCount and stamps lastChange, which makes it one
// recorded change per call.
ErrCode LmsWriteFolderFileHeader(LmsHandle* lms, int32_t handle) {
    LmsFolderSlot* s = lms_folder_slot(lms, handle);
    if (!s) return LmsErrBadFolderHandle;
    s->header.changeCount = wrap_add(s->header.changeCount, 1);
    s->header.lastChange = lms_now();
    s->headRead = lms_now();
    uint8_t b[LmsFolderFileHeaderSize];
    encode_folder_header(s->header, b);
    ErrCode rc = LmsWriteRaw(lms, s->fd, 0, b, LmsFolderFileHeaderSize);
    s->buffered = 0;
    // LmsFlOpen takes a new slot on each call, so one folder can be open under several handles.
    // The others get the new header here; otherwise a later write through one of them would put
    // old counts back.
    for (LmsFolderSlot& other : lms->folderSlots)
        if (&other != s && other.folderNo == s->folderNo) {
            other.header = s->header;
            other.headRead = s->headRead;
        }
    return rc;
}

// Picks the lowest free slot but does not claim it. The caller must set folderNo before anything
// else looks for a free slot, or the same one is handed out again. Returns null when all are
// taken.
static LmsFolderSlot* free_slot(LmsHandle* lms, int32_t* handle) {
    for (size_t i = 0; i < lms->folderSlots.size(); ++i)
        if (lms->folderSlots[i].folderNo < 0) {
            *handle = 25 + static_cast<int32_t>(i);
            return &lms->folderSlots[i];
        }
    return nullptr;
}

// Opens the folder in a new slot even if another slot already holds it; LmsFolderSlotFind is the
// variant that reuses one. The handle is 0 after any failure.
ErrCode LmsFolderSlotOpen(LmsHandle* lms, int32_t folderNo, int32_t* handle) {
    *handle = 0;
    LmsFolderRecord rec;
    ErrCode rc = LmsReadFolderRecord(lms, folderNo, &rec);
    if (rc == LmsErrBadFolder) return rc;
    // Every failure other than a bad number, even a read error, is reported as a folder that does
    // not exist.
    if (rc || !lms_folder_in_use(rec.flags)) return LmsErrNoFolder;
    int32_t h = 0;
    LmsFolderSlot* s = free_slot(lms, &h);
    if (!s) return LmsErrTooManyOpen;
    *s = LmsFolderSlot{};
    s->folderNo = folderNo;
    s->buffer.assign(256, 0);
    // Folder 0 gets a slot but no open file. Its fd stays at the reset value, which is why
    // LmsFolderSlotClose tests fd before closing.
    if (folderNo != 0) {
        rc = LmsOpenfile(lms, &s->fd, lms->Path.c_str(), lms_folder_file_name(folderNo).c_str(),
                         data_mode(lms), true);
        if (rc) {
            *s = LmsFolderSlot{};
            return rc;
        }
    }
    *handle = h;
    return 0;
}

// Zeroes the caller's handle, so closing the same variable twice gives LmsErrBadFolderHandle
// instead of closing a slot that has since been reused. A null pointer gives the same error.
ErrCode LmsFolderSlotClose(LmsHandle* lms, int32_t* handle) {
    LmsFolderSlot* s = handle ? lms_folder_slot(lms, *handle) : nullptr;
    if (!s) return LmsErrBadFolderHandle;
    if (s->fd) LmsCloseFd(lms, &s->fd);
    *s = LmsFolderSlot{};
    *handle = 0;
    return 0;
}

// For internal use of a folder: borrows any slot that already holds it, even one the application
// opened, and opens one only if there is none. Pair it with lms_folder_slot_release. folderNo must
// not be negative, since negative numbers mark free slots.
ErrCode LmsFolderSlotFind(LmsHandle* lms, int32_t* handle, int32_t folderNo) {
    for (size_t i = 0; i < lms->folderSlots.size(); ++i)
        if (lms->folderSlots[i].folderNo == folderNo) {
            *handle = 25 + static_cast<int32_t>(i);
            return 0;
        }
    return LmsFolderSlotOpen(lms, folderNo, handle);
}

// Counterpart of LmsFolderSlotFind. A slot opened through LmsFlOpen has explicitOpen set and stays
// open, so the application's handle survives the borrowing.
void lms_folder_slot_release(LmsHandle* lms, int32_t* handle) {
    LmsFolderSlot* s = lms_folder_slot(lms, *handle);
    if (s && !s->explicitOpen) LmsFolderSlotClose(lms, handle);
}

// The slot table is sized from MaxOpenFolders on the first call only. A later change of that value
// takes effect after LmsFlExit has cleared folderSlotsAllocated. The close argument decides
// whether occupied slots go through LmsFolderSlotClose before the reset.
ErrCode LmsFolderSlotsReset(LmsHandle* lms, bool close) {
    if (!lms->folderSlotsAllocated) {
        lms->folderSlots.assign(static_cast<size_t>(lms->MaxOpenFolders), LmsFolderSlot{});
        lms->folderSlotsAllocated = true;
    }
    for (size_t i = 0; i < lms->folderSlots.size(); ++i) {
        LmsFolderSlot& s = lms->folderSlots[i];
        if (close && s.folderNo >= 0) {
            int32_t h = 25 + static_cast<int32_t>(i);
            if (ErrCode rc = LmsFolderSlotClose(lms, &h)) return rc;
        }
        s = LmsFolderSlot{};
    }
    return 0;
}

// Borrows a slot for the duration, because LmsWriteFolderFileHeader works through a handle.
// Creating a folder therefore needs one free slot, and fails with LmsErrTooManyOpen without it.
ErrCode LmsFolderFileCreate(LmsHandle* lms, int32_t folderNo) {
    int32_t h = 0;
    LmsFolderSlot* s = free_slot(lms, &h);
    if (!s) return LmsErrTooManyOpen;
    *s = LmsFolderSlot{};
    s->folderNo = folderNo;
    ErrCode rc = LmsOpenfile(lms, &s->fd, lms->Path.c_str(), lms_folder_file_name(folderNo).c_str(),
                             3, true);
    // A folder file left from earlier use of the number is taken over: it is reopened for writing
    // and cut to length 0, so none of its old list remains.
    if (rc == LmsErrFileExists) {
        rc = LmsOpenfile(lms, &s->fd, lms->Path.c_str(), lms_folder_file_name(folderNo).c_str(), 2,
                         true);
        if (rc == 0) rc = LmsSetSize(lms, s->fd, 0);
    }
    if (rc == 0) {
        s->header = LmsFolderFileHeader{};
        rc = LmsWriteFolderFileHeader(lms, h);
    }
    // Runs on success and failure alike, so the borrowed slot is free again in every case.
    LmsFolderSlotClose(lms, &h);
    return rc;
}

ErrCode LmsFolderFileDelete(LmsHandle* lms, int32_t folderNo) {
    return LmsDeleteFilesIn(lms, lms_folder_file_name(folderNo));
}

// The order matters. LmsFolderCreateLocked reads the index header back from disk, so it must be
// written first, and LmsFolderFileCreate needs the slot table to exist.
static ErrCode create_store_folders(LmsHandle* lms) {
    // A highest of -1 means no folders yet: creating folder 0 finds 0 > -1 and raises highest to
    // 0, then folder 1 raises it to 1. The leading 2 is the version that LmsFlInit insists on.
    lms->folderIndex = {2, 2, -1, 0};
    if (ErrCode rc = LmsWriteFolderIndexHeader(lms)) return rc;
    if (ErrCode rc = LmsFolderSlotsReset(lms, false)) return rc;
    int32_t n = 0;
    if (ErrCode rc = LmsFolderCreateLocked(lms, "ALL", "All entries", &n, 0)) return rc;
    n = 1;
    return LmsFolderCreateLocked(lms, "DELETED", "Deleted entries", &n, 0);
}

TBX_EXPORT ErrCode TBXAPI LmsFlInit(LmsHandle* lms) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (ErrCode rc = LmsOpenfile(lms, &lms->FldInxFD, lms->Path.c_str(), "lms.fld",
                                 lms->Access == 3 ? 3 : lms->Access, true))
        return lms_keep(rc);
    // Creating a store is complete in itself: the two standard folders are made and the index file
    // is closed again, with Open set to 1 only in between. For the other access modes the index
    // file stays open for later calls.
    if (lms->Access == 3) {
        lms->Open = 1;
        ErrCode rc = create_store_folders(lms);
        LmsCloseFd(lms, &lms->FldInxFD);
        lms->Open = 0;
        return lms_keep(rc);
    }
    if (ErrCode rc = LmsReadFolderIndexHeader(lms)) return lms_keep(rc);
    if (lms->folderIndex.version != 2) return lms_keep(LmsErrBadFileHeader);
    return lms_keep(LmsFolderSlotsReset(lms, true));
}

// Rebuilds the index header and the two standard folders through the index file that is already
// open. Open is put back to its former value whether or not this succeeds.
TBX_EXPORT ErrCode TBXAPI LmsFlReInit(LmsHandle* lms) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    int32_t open = lms->Open;
    lms->Open = 1;
    ErrCode rc = create_store_folders(lms);
    lms->Open = open;
    return lms_keep(rc);
}

TBX_EXPORT ErrCode TBXAPI LmsFlExit(LmsHandle* lms) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    for (size_t i = 0; i < lms->folderSlots.size(); ++i)
        if (lms->folderSlots[i].folderNo >= 0) {
            int32_t h = 25 + static_cast<int32_t>(i);
            LmsFolderSlotClose(lms, &h);
        }
    // Clearing the flag along with the table makes the next LmsFolderSlotsReset allocate it again.
    // The index file is not closed here.
    lms->folderSlots.clear();
    lms->folderSlotsAllocated = false;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsFlOpen(LmsHandle* lms, int32_t folderNo, int32_t* handle) {
    LmsCall call(lms, 50);
    if (call.status()) return call.status();
    if (!handle) return call.done(LmsErrBadArgument);
    if (ErrCode rc = LmsFolderSlotOpen(lms, folderNo, handle)) return call.done(rc);
    // Marks the slot as the application's own, so that lms_folder_slot_release leaves it open
    // after internal use.
    lms_folder_slot(lms, *handle)->explicitOpen = 1;
    return call.done(0);
}

TBX_EXPORT ErrCode TBXAPI LmsFlClose(LmsHandle* lms, int32_t* handle) {
    LmsCall call(lms, 43);
    if (call.status()) return call.status();
    return call.done(LmsFolderSlotClose(lms, handle));
}

// Accepts 1 to 19 characters, which fits the 19 bytes a record stores. For a forbidden character,
// ErrorText receives that character: "My Box" is refused with a single space in ErrorText.
static ErrCode check_name(LmsHandle* lms, const char* name) {
    size_t n = std::strlen(name);
    if (n == 0) return LmsErrFolderNameEmpty;
    if (n >= 20) return LmsErrFolderNameTooLong;
    static const char forbidden[] = "\"',; ()*";
    for (size_t i = 0; i < n; ++i) {
        // Without the unsigned cast, byte 255 would compare as -1 where char is signed and slip
        // past the test below.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c >= 1 && c <= 31) || c == 255 || std::strchr(forbidden, c)) {
            lms->ErrorText = std::string(1, static_cast<char>(c));
            return LmsErrFolderNameChar;
        }
    }
    return 0;
}

// Clears the whole field first and copies at most size - 1 bytes, so the result always ends in a
// zero and no old text remains behind it. A null source gives an empty text.
static void copy_text(char* dst, size_t size, const char* src) {
    std::memset(dst, 0, size);
    if (src) std::strncpy(dst, src, size - 1);
}

// folderNo is both input and output: the wanted number goes in, the number used comes out, and it
// is left alone on failure. Bit 2 of flags allows moving on to a higher free number when the
// wanted one is in use; without it that case is LmsErrFolderExists.
ErrCode LmsFolderCreateLocked(LmsHandle* lms, const char* name, const char* description,
                              int32_t* folderNo, int32_t flags) {
    if (lms->Access == 1) return LmsErrReadOnly;
    int32_t n = *folderNo;
    if (n < 0 || n >= lms->control.maxFolders) return LmsErrBadFolder;
    if (name)
        if (ErrCode rc = check_name(lms, name)) return rc;
    if (description && std::strlen(description) >= 80) return LmsErrDescriptionTooLong;
    // Takes highest from the file and not from the copy in memory, since the choice of number and
    // the later header write both depend on it.
    if (ErrCode rc = LmsReadFolderIndexHeader(lms)) return rc;
    int32_t highest = lms->folderIndex.highest;
    if (n <= highest) {
        LmsFolderRecord rec;
        if (ErrCode rc = LmsReadFolderRecord(lms, n, &rec)) return rc;
        if (lms_folder_in_use(rec.flags)) {
            if (!(flags & 2)) return LmsErrFolderExists;
            // With highest 3 and folders 2 and 3 in use, a request for 2 tries 3, then reaches 4,
            // which lies past highest and is taken without a read. The search only goes upwards
            // and ends with LmsErrBadFolder at maxFolders.
            for (;;) {
                ++n;
                if (n >= lms->control.maxFolders) return LmsErrBadFolder;
                if (n > highest) break;
                ErrCode rc = LmsReadFolderRecord(lms, n, &rec);
                if (rc == LmsErrNoFolder) break;
                if (rc) return rc;
                if (!lms_folder_in_use(rec.flags)) break;
            }
        }
    }
    LmsFolderRecord rec;
    if (name)
        copy_text(rec.name, sizeof rec.name, name);
    else
        std::snprintf(rec.name, sizeof rec.name, "Folder-%d", static_cast<int>(n));
    copy_text(rec.description, sizeof rec.description, description);
    // The folder file comes first, so if it can't be created the index has not been touched.
    if (ErrCode rc = LmsFolderFileCreate(lms, n)) return rc;
    if (ErrCode rc = LmsWriteFolderRecord(lms, n, rec)) return rc;
    if (n > highest) {
        lms->folderIndex.highest = static_cast<int16_t>(n);
        if (ErrCode rc = LmsWriteFolderIndexHeader(lms)) return rc;
        // Numbers skipped between the old highest and the new folder get a record with flag 1,
        // which ordinary stepping in folder_read passes over. With highest 4 and a new folder 8,
        // these are 5, 6 and 7.
        LmsFolderRecord freeRec;
        freeRec.flags = 1;
        for (int32_t k = highest + 1; k < n; ++k)
            if (ErrCode rc = LmsWriteFolderRecord(lms, k, freeRec)) return rc;
    }
    *folderNo = n;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsFlCreate(LmsHandle* lms, const char* name, const char* description,
                                      int32_t* folderNo, const char* flags) {
    LmsCall call(lms, 44);
    if (call.status()) return call.status();
    if (!folderNo) return call.done(LmsErrBadArgument);
    // Only the first byte of flags counts, and it is used as a set of bits, not as text. A null
    // pointer means no bits.
    return call.done(LmsFolderCreateLocked(lms, name, description, folderNo, flags ? *flags : 0));
}

TBX_EXPORT ErrCode TBXAPI LmsFlWrite(LmsHandle* lms, int32_t folderHandle, const char* name,
                                     const char* description, const int32_t* flags) {
    LmsCall call(lms, 57);
    if (call.status()) return call.status();
    if (lms->Access == 1) return call.done(LmsErrReadOnly);
    if (name)
        if (ErrCode rc = check_name(lms, name)) return call.done(rc);
    if (description && std::strlen(description) >= 80) return call.done(LmsErrDescriptionTooLong);
    LmsFolderSlot* s = lms_folder_slot(lms, folderHandle);
    if (!s) return call.done(LmsErrBadFolderHandle);
    LmsFolderRecord rec;
    // Reads the record before changing it, so a name or description passed as null keeps its
    // stored value. flags, when given, replaces the whole value, including bits 1 and 4 that
    // LmsFlDelete and LmsFlRemove use.
    if (ErrCode rc = LmsReadFolderRecord(lms, s->folderNo, &rec)) return call.done(rc);
    if (name) copy_text(rec.name, sizeof rec.name, name);
    if (description) copy_text(rec.description, sizeof rec.description, description);
    if (flags) rec.flags = *flags;
    return call.done(LmsWriteFolderRecord(lms, s->folderNo, rec));
}

// LastFolder on the handle is the cursor that next, previous and current reads continue from, so
// each read on the handle moves it for the following one. A cursor value that is no named position
// is a folder number. A step of 0 means exactly this folder, whatever its flags; otherwise step is
// the direction in which unsuitable folders are skipped.
static ErrCode folder_read(LmsHandle* lms, int32_t cursor, int32_t flags, LmsFolderInfo* out) {
    int32_t step = 0;
    switch (cursor) {
    case LmsPosFirst:
        lms->LastFolder = 0;
        break;
    case LmsPosLast:
        if (ErrCode rc = LmsReadFolderIndexHeader(lms)) return rc;
        lms->LastFolder = lms->folderIndex.highest;
        step = -1;
        break;
    case LmsPosNext:
        lms->LastFolder += 1;
        step = 1;
        break;
    case LmsPosPrevious:
        if (lms->LastFolder <= 0) return LmsErrNoFolder;
        lms->LastFolder -= 1;
        step = -1;
        break;
    case LmsPosCurrent:
        break;
    default:
        if (cursor < 0) return LmsErrBadFolder;
        lms->LastFolder = cursor;
    }
    LmsFolderRecord rec;
    for (;;) {
        // Stepping down ran past folder 0 without finding a match; the cursor is put back to 0 so
        // that it stays a usable position.
        if (lms->LastFolder < 0) {
            lms->LastFolder = 0;
            return LmsErrNoFolder;
        }
        ErrCode rc = LmsReadFolderRecord(lms, lms->LastFolder, &rec);
        if (rc) return LmsErrNoFolder;
        if (step == 0) break;
        // Without bit 16, any folder with flag 1 is skipped, deleted ones included. From folder 3,
        // with 4 at flags 5 and 5 at flags 0, a next read passes over 4 and returns 5.
        bool take = (flags & 16) ? lms_folder_in_use(rec.flags) : (rec.flags & 1) == 0;
        if (take) break;
        lms->LastFolder += step;
    }
    *out = LmsFolderInfo{};
    out->number = lms->LastFolder;
    std::memcpy(out->name, rec.name, sizeof out->name);
    std::memcpy(out->description, rec.description, sizeof out->description);
    out->flags = rec.flags;
    // Without bit 1 the answer comes from the index record alone and the counters keep their
    // defaults, which spares opening the folder file.
    if (!(flags & 1)) return 0;
    // Folders 0 and 1 cover all entries and the deleted ones, so their counts come from the data
    // file's header and not from a folder file. Their unread counts and changeCount are not filled
    // in.
    if (out->number <= 1) {
        if (ErrCode rc = LmsReadDataHeader(lms)) return rc;
        bool all = out->number == 0;
        out->userEntries = all ? lms->data.userEntriesTotal : lms->data.userEntriesDeleted;
        out->lastChange = all ? lms->data.lastChange : lms->data.lastDelete;
        out->totalEntries = all ? lms->data.totalEntries : lms->data.totalDeleted;
        return 0;
    }
    int32_t h = 0;
    if (ErrCode rc = LmsFolderSlotFind(lms, &h, out->number)) return rc;
    ErrCode rc = LmsReadFolderFileHeader(lms, h);
    if (rc == 0) {
        // This reference points into the slot, so the values must be copied out before the release
        // below, which may reset the slot.
        const LmsFolderFileHeader& fh = lms_folder_slot(lms, h)->header;
        out->userEntries = fh.userEntries;
        for (int k = 0; k < 3; ++k)
            out->unreadKind[k] = fh.unread[k];
        out->unreadUser = static_cast<int16_t>(fh.unread[0] + fh.unread[1] + fh.unread[2]);
        out->lastChange = fh.lastChange;
        out->changeCount = fh.changeCount;
        out->totalEntries = fh.totalEntries;
        out->totalUnread = fh.totalUnread;
    }
    lms_folder_slot_release(lms, &h);
    return rc;
}

TBX_EXPORT ErrCode TBXAPI LmsFlRead(LmsHandle* lms, int32_t folderNo, const char* flags,
                                    LmsFolderInfo* out) {
    LmsCall call(lms, 52);
    if (call.status()) return call.status();
    if (!out) return call.done(LmsErrBadArgument);
    return call.done(folder_read(lms, folderNo, flags ? *flags : 0, out));
}

// Common gate for delete, undelete and remove: needs write access and refuses folders 0 and 1,
// which create_store_folders sets up.
static ErrCode user_folder(LmsHandle* lms, int32_t folderNo, LmsFolderRecord* rec) {
    if (lms->Access == 1) return LmsErrReadOnly;
    if (folderNo < 2 || folderNo >= lms->control.maxFolders) return LmsErrBadFolder;
    return LmsReadFolderRecord(lms, folderNo, rec);
}

TBX_EXPORT ErrCode TBXAPI LmsFlDelete(LmsHandle* lms, int32_t folderNo) {
    LmsCall call(lms, 45);
    if (call.status()) return call.status();
    LmsFolderRecord rec;
    if (ErrCode rc = user_folder(lms, folderNo, &rec)) return call.done(rc);
    if (rec.flags & 1) return call.done(LmsErrNoFolder);
    // Only bits 1 and 4 are set; the folder file and its entries stay as they are, which is what
    // lets LmsFlUndelete bring the folder back.
    rec.flags |= 5;
    return call.done(LmsWriteFolderRecord(lms, folderNo, rec));
}

TBX_EXPORT ErrCode TBXAPI LmsFlUndelete(LmsHandle* lms, int32_t folderNo) {
    LmsCall call(lms, 55);
    if (call.status()) return call.status();
    LmsFolderRecord rec;
    if (ErrCode rc = user_folder(lms, folderNo, &rec)) return call.done(rc);
    // Both bits must be set. A folder taken away by LmsFlRemove has only bit 1, so 1 & 5 gives 1
    // and it is refused.
    if ((rec.flags & 5) != 5) return call.done(LmsErrBadFolder);
    rec.flags &= ~5;
    return call.done(LmsWriteFolderRecord(lms, folderNo, rec));
}

// Takes every listed entry out of the folder; an entry in no other user
// folder goes to the waste basket.
static ErrCode LmsFolderEmpty(LmsHandle* lms, int32_t handle) {
    LmsFolderSlot* s = lms_folder_slot(lms, handle);
    // Loads a current listLength before the walk. The list itself is never shortened here;
    // LmsFlRemove deletes the whole file afterwards.
    if (ErrCode rc = LmsReadFolderFileHeader(lms, handle)) return rc;
    int32_t cursor = LmsPosFirst;
    for (;;) {
        int32_t refno = 0;
        ErrCode rc = LmsFolderListStep(lms, *s, cursor, &refno);
        cursor = LmsPosNext;
        if (rc == LmsErrNoEntry) return 0;
        if (rc) return rc;
        int32_t rec = 0;
        rc = LmsReadEntry(lms, refno, &rec);
        // A listed number whose entry is gone, or whose record now carries another refno, is
        // skipped so that one stale list item does not stop the removal.
        if (rc == LmsErrNoEntry || (rc == 0 && lms->recHeader.refno != refno)) continue;
        if (rc) return rc;
        bool elsewhere = false;
        // Starts at 2 because membership of folders 0 and 1 does not count as another home for the
        // entry.
        for (int32_t n = 2; n < lms->control.maxFolders && !elsewhere; ++n) {
            int32_t set = 0;
            LmsBitTest(lms->recBits.data(), n, &set);
            if (set && n != s->folderNo) elsewhere = true;
        }
        if (!elsewhere && !(lms->recHeader.flags & LmsFlagDeleted)) {
            // Keeps the flags from before the deleted flag is set, since LmsDataHeaderCount is
            // given the entry's former state. The counts change only after the record has been
            // written.
            int32_t flags = lms->recHeader.flags;
            lms->recHeader.flags |= LmsFlagDeleted;
            LmsBitSet(lms->recBits.data(), s->folderNo, 0);
            if ((rc = LmsWriteRecord(lms, rec))) return rc;
            if ((rc = LmsDataHeaderCount(lms, -1, 1, flags))) return rc;
            continue;
        }
        // Reached when the entry has another folder or is already deleted: it only loses this
        // folder's bit, and the totals stay as they are.
        LmsBitSet(lms->recBits.data(), s->folderNo, 0);
        if ((rc = LmsWriteRecord(lms, rec))) return rc;
    }
}

TBX_EXPORT ErrCode TBXAPI LmsFlRemove(LmsHandle* lms, int32_t folderNo) {
    LmsCall call(lms, 54);
    if (call.status()) return call.status();
    LmsFolderRecord rec;
    if (ErrCode rc = user_folder(lms, folderNo, &rec)) return call.done(rc);
    int32_t h = 0;
    if (ErrCode rc = LmsFolderSlotFind(lms, &h, folderNo)) return call.done(rc);
    ErrCode rc = LmsFolderEmpty(lms, h);
    // Released on failure too, and before the file is deleted, so a slot opened just for this call
    // no longer holds the file open.
    lms_folder_slot_release(lms, &h);
    if (rc) return call.done(rc);
    // Bit 4 is cleared and bit 1 set, so flags 0 and 5 both become 1, while other bits are kept.
    // The record is written before the file is deleted: if the deletion fails, the folder is
    // already marked removed, and LmsFolderFileCreate can take over the leftover file.
    rec.flags = (rec.flags & ~5) | 1;
    if ((rc = LmsWriteFolderRecord(lms, folderNo, rec))) return call.done(rc);
    return call.done(LmsFolderFileDelete(lms, folderNo));
}

TBX_EXPORT ErrCode TBXAPI LmsFlDump(LmsHandle* lms, Stream* out) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!out) return lms_keep(LmsErrBadArgument);
    StreamPuts("LMS folder handles:\n", out);
    for (size_t i = 0; i < lms->folderSlots.size(); ++i) {
        const LmsFolderSlot& s = lms->folderSlots[i];
        if (s.folderNo < 0) continue;
        // Prints 25 + i, the same number the application holds as its handle; free slots were
        // skipped above.
        StreamPrintf(out, "%6ld:Folder number:%ld. Fd=%d\n", static_cast<long>(25 + i),
                     static_cast<long>(s.folderNo), s.fd);
        StreamPuts("       Flags:", out);
        if (s.explicitOpen) StreamPuts("Explicit-open ", out);
        if (s.explicitLock) StreamPuts("Explicit-lock ", out);
        if (s.locked) StreamPuts("Locked ", out);
        StreamPuts("\n", out);
        StreamPrintf(out, "       Current offset : %ld\n", static_cast<long>(s.position));
        StreamPrintf(out, "       File offset    : %ld\n", static_cast<long>(s.bufferPos));
        StreamPrintf(out, "       Buf size       : %d\n", s.buffered);
        StreamPrintf(out, "       Head read      : %s\n", QvNiceTime(s.headRead, 1));
    }
    return 0;
}
