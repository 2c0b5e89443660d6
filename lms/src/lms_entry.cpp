// Entry operations: create, read, modify, delete and undelete, remove, mark
// read and unread, and the regeneration patch.
#include "lms_internal.h"

// Creates and changes entries while keeping the data record, the index slot from refno to record,
// the folder lists and the header counts in step. The exported calls open an LmsCall and stop on a
// bad status, then check their arguments and mode before they work through the shared record
// buffer in lms. The regeneration calls require lms->Regenerate, while the other changing calls
// refuse a read-only handle. The order of writes matters: a new record is written before its index
// slot, and a removed one loses its slot before its bit is cleared. Flags and folder bits needed
// after further calls are copied out of the buffer first.
void lms_wormhole(LmsHandle* lms, int kind, int event, int32_t v1, int32_t v2, const char* text) {
    if (lms->Wormhole)
        lms->Wormhole(static_cast<int16_t>(kind), static_cast<int16_t>(ClassStore),
                      static_cast<int16_t>(event), v1, v2, text);
}

static LmsEntryHeader header_of(const void* entry) {
    LmsEntryHeader h;
    // Copied rather than cast, so the caller's buffer needs no particular alignment.
    std::memcpy(&h, entry, sizeof h);
    return h;
}

static bool read_only(const LmsHandle* lms) {
    return lms->Access == 1;
}

// The refno field of a record, 0 when the record lies past the end.
static ErrCode record_refno(LmsHandle* lms, int32_t recordNo, int32_t* refno) {
    uint8_t b[4];
    int32_t got = 0;
    *refno = 0;
    ErrCode rc = LmsReadRaw(lms, lms->DataFD, lms_record_offset(lms, recordNo), b, 4, &got);
    // Past the end is a success with refno 0, so a record the file has not reached yet counts as
    // free.
    if (rc == LmsErrEndOfFile) return 0;
    if (rc) return rc;
    if (got == 4) *refno = get32(b);
    return 0;
}

// A record whose bit is clear but which still holds an entry keeps its bit
// and the next one is tried.
static ErrCode allocate_free_record(LmsHandle* lms, int32_t* recordNo) {
    // The bit set by a rejected try stays set, so the next pass moves on to a later record and the
    // bitmap catches up with the data file.
    for (;;) {
        int32_t rec = 0;
        if (ErrCode rc = LmsBitmapAllocRecord(lms, &rec)) return rc;
        // Raised in memory only; the next header write, such as the one in LmsDataHeaderCount,
        // stores it.
        if (rec > lms->data.maxRecordNo) lms->data.maxRecordNo = rec;
        int32_t holder = 0;
        if (ErrCode rc = record_refno(lms, rec, &holder)) return rc;
        if (holder == 0) {
            *recordNo = rec;
            return 0;
        }
    }
}

// Applies the same deltas to the folders from 2 up whose bit is set. The first failure ends the
// loop, with the folders before it already adjusted.
ErrCode LmsFoldersAdjust(LmsHandle* lms, int32_t refno, const uint8_t* bits, int32_t dTotal,
                         int32_t dUnread, int32_t flags) {
    for (int32_t n = 2; n < lms->control.maxFolders; ++n) {
        int32_t set = 0;
        LmsBitTest(bits, n, &set);
        if (!set) continue;
        if (ErrCode rc = LmsFolderCountersAdjust(lms, n, refno, dTotal, dUnread, flags)) return rc;
    }
    return 0;
}

// Stores a new entry under a refno and record chosen here; the refno, time and changeCount the
// caller put in the header are ignored. The folder bits are recorded in the record, but no folder
// list or folder counter is touched.
TBX_EXPORT ErrCode TBXAPI LmsCreate(LmsHandle* lms, void* entry, const void* folderBits) {
    LmsCall call(lms, 36);
    if (call.status()) return call.status();
    if (!entry) return call.done(LmsErrBadArgument);
    if (read_only(lms)) return call.done(LmsErrReadOnly);
    int32_t rec = 0, refno = 0;
    if (ErrCode rc = allocate_free_record(lms, &rec)) return call.done(rc);
    if (ErrCode rc = LmsNextRefno(lms, &refno)) return call.done(rc);
    LmsEntryHeader h = header_of(entry);
    lms->recHeader.refno = refno;
    lms->recHeader.changeCount = 1;
    // Keeps the upper 16 bits of the caller's flags and drops the lower ones: 0x10005 becomes
    // 0x10000.
    lms->recHeader.flags = h.flags & ~0xFFFF;
    lms->recHeader.time = lms_now();
    std::memcpy(lms->recData.data(), static_cast<const uint8_t*>(entry) + 16, lms->recData.size());
    if (folderBits)
        std::memcpy(lms->recBits.data(), folderBits, lms->recBits.size());
    else
        std::fill(lms->recBits.begin(), lms->recBits.end(), 0);
    // Folders 0 and 1 follow from the deleted flag.
    lms->recBits[0] = static_cast<uint8_t>(lms->recBits[0] & ~3);
    int32_t flags = lms->recHeader.flags;
    // The record goes out before the index slot, so the index does not lead to a record that is
    // still unwritten if this step fails.
    if (ErrCode rc = LmsWriteRecord(lms, rec)) return call.done(rc);
    if (ErrCode rc = LmsWriteIndexSlot(lms, refno, rec)) return call.done(rc);
    LmsInxCacheUpdate(lms, refno, rec);
    // The caller learns the refno through the first four bytes of entry. The other header fields
    // in that buffer keep what the caller passed.
    std::memcpy(entry, &refno, 4);
    return call.done(LmsDataHeaderCount(lms, 1, 0, flags));
}

// The entry buffer must hold the 16 header bytes plus recData.size() bytes. Both buffers are
// filled even when the result is LmsErrFreeRecord.
TBX_EXPORT ErrCode TBXAPI LmsRead(LmsHandle* lms, int32_t refno, void* entry, void* folderBits) {
    LmsCall call(lms, 86);
    if (call.status()) return call.status();
    if (!entry) return call.done(LmsErrBadArgument);
    if (ErrCode rc = LmsReadEntry(lms, refno, nullptr)) return call.done(rc);
    std::memcpy(entry, &lms->recHeader, 16);
    std::memcpy(static_cast<uint8_t*>(entry) + 16, lms->recData.data(), lms->recData.size());
    if (folderBits) std::memcpy(folderBits, lms->recBits.data(), lms->recBits.size());
    return call.done(lms->recHeader.refno == 0 ? LmsErrFreeRecord : 0);
}

// Replaces the data of an existing entry. From the caller's header only the refno is used, to find
// the record; flags, time and changeCount start from what the file holds, so flags cannot be
// changed this way.
TBX_EXPORT ErrCode TBXAPI LmsModify(LmsHandle* lms, const void* entry) {
    LmsCall call(lms, 80);
    if (call.status()) return call.status();
    if (!entry) return call.done(LmsErrBadArgument);
    if (read_only(lms)) return call.done(LmsErrReadOnly);
    LmsEntryHeader h = header_of(entry);
    int32_t rec = 0;
    if (ErrCode rc = LmsRefnoToRecord(lms, h.refno, &rec)) return call.done(rc);
    if (rec == 0) return call.done(LmsErrNoEntry);
    uint8_t b[16];
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->DataFD, lms_record_offset(lms, rec), b, 16, &got);
    // A record cut off inside its header counts as no entry, the same as one past the end.
    if (rc == LmsErrEndOfFile || (rc == 0 && got < 16)) return call.done(LmsErrNoEntry);
    if (rc) return call.done(rc);
    lms->recHeader = {get32(b), get32(b + 4), get32(b + 8), get32(b + 12)};
    std::memcpy(lms->recData.data(), static_cast<const uint8_t*>(entry) + 16, lms->recData.size());
    lms->recHeader.changeCount = wrap_add(lms->recHeader.changeCount, 1);
    lms->recHeader.time = lms_now();
    // LmsWriteEntry stops before the folder bits. That matters here, because recBits was not
    // loaded for this record.
    return call.done(LmsWriteEntry(lms, rec));
}

// Flips the deleted flag and moves the entry between the total and deleted counts. The record
// keeps its index slot, data and folder bits, so undelete can reverse it; time and changeCount
// stay as they were.
static ErrCode set_deleted(LmsHandle* lms, int32_t refno, bool deleted) {
    int32_t rec = 0;
    if (ErrCode rc = LmsReadEntry(lms, refno, &rec)) return rc;
    if (lms->recHeader.refno == 0) return LmsErrNoEntry;
    int32_t flags = lms->recHeader.flags;
    // Already in the wanted state: returning here keeps a repeated delete from being counted
    // twice.
    if (((flags & LmsFlagDeleted) != 0) == deleted) return 0;
    std::vector<uint8_t> bits = lms->recBits;
    if (deleted)
        lms->recHeader.flags |= LmsFlagDeleted;
    else
        lms->recHeader.flags &= ~LmsFlagDeleted;
    if (ErrCode rc = LmsWriteEntryHeader(lms, rec)) return rc;
    // Deleting gives d = -1: folders lose one, the header total drops by one and the deleted count
    // rises by one. Undeleting reverses the signs.
    int32_t d = deleted ? -1 : 1;
    if (ErrCode rc = LmsFoldersAdjust(lms, refno, bits.data(), d, d, flags)) return rc;
    return LmsDataHeaderCount(lms, d, -d, flags);
}

TBX_EXPORT ErrCode TBXAPI LmsDelete(LmsHandle* lms, int32_t refno) {
    LmsCall call(lms, 38);
    if (call.status()) return call.status();
    if (read_only(lms)) return call.done(LmsErrReadOnly);
    return call.done(set_deleted(lms, refno, true));
}

TBX_EXPORT ErrCode TBXAPI LmsUndelete(LmsHandle* lms, int32_t refno) {
    LmsCall call(lms, 89);
    if (call.status()) return call.status();
    if (read_only(lms)) return call.done(LmsErrReadOnly);
    return call.done(set_deleted(lms, refno, false));
}

// Removes an entry for good, whether or not it was marked deleted. When the record turns out to
// hold another refno, just the index slot is cleared and the record, files and counts are left
// alone.
ErrCode LmsPurgeEntry(LmsHandle* lms, int32_t refno) {
    int32_t rec = 0;
    if (ErrCode rc = LmsReadEntry(lms, refno, &rec)) return rc;
    // A record that holds another entry is not this one's to free.
    bool ownsRecord = lms->recHeader.refno == refno;
    int32_t flags = lms->recHeader.flags;
    std::vector<uint8_t> bits = lms->recBits;
    if (ownsRecord) {
        std::string base;
        // Files go first, while the index still finds the entry, so a removal that fails here can
        // be called again.
        if (ErrCode rc = LmsHdrBaseName(lms, refno, &base)) return rc;
        if (ErrCode rc = LmsDeleteFilesIn(lms, base)) return rc;
    }
    if (ErrCode rc = LmsWriteIndexSlot(lms, refno, 0)) return rc;
    LmsInxCacheUpdate(lms, refno, 0);
    if (!ownsRecord) return 0;
    // A refno of 0 is what marks the record as free for record_refno and for the checks after
    // LmsReadEntry.
    lms->recHeader.refno = 0;
    if (ErrCode rc = LmsWriteEntryHeader(lms, rec)) return rc;
    if (ErrCode rc = LmsFoldersRemoveRefno(lms, refno, bits.data(), flags)) return rc;
    // An entry marked deleted has already left the total, so it comes off the deleted count
    // instead.
    ErrCode rc = (flags & LmsFlagDeleted) ? LmsDataHeaderCount(lms, 0, -1, flags)
                                          : LmsDataHeaderCount(lms, -1, 0, flags);
    if (rc) return rc;
    // The bit is cleared last, so the record cannot be handed out while its old entry is still
    // being taken apart.
    return LmsBitmapSetRecord(lms, rec, 0);
}

TBX_EXPORT ErrCode TBXAPI LmsRemove(LmsHandle* lms, int32_t refno) {
    LmsCall call(lms, 88);
    if (call.status()) return call.status();
    if (read_only(lms)) return call.done(LmsErrReadOnly);
    int32_t rec = 0;
    if (ErrCode rc = LmsReadEntry(lms, refno, &rec)) return call.done(rc);
    // LmsPurgeEntry would accept a freed record and just clear the slot; this check makes the
    // exported call report that no entry was there.
    if (lms->recHeader.refno == 0) return call.done(LmsErrNoEntry);
    return call.done(LmsPurgeEntry(lms, refno));
}

ErrCode LmsEntryChangeFlags(LmsHandle* lms, int32_t refno, int32_t setMask, int32_t clearMask) {
    int32_t rec = 0;
    if (ErrCode rc = LmsReadEntry(lms, refno, &rec)) return rc;
    if (lms->recHeader.refno == 0) return LmsErrNoEntry;
    int32_t oldFlags = lms->recHeader.flags;
    // Clearing comes before setting, so a bit in both masks ends up set. That lets a caller
    // replace a whole field: clear all its bits and set the new value.
    int32_t newFlags = (oldFlags & ~clearMask) | setMask;
    // With nothing to change, changeCount and time also stay as they are.
    if (newFlags == oldFlags) return 0;
    std::vector<uint8_t> bits = lms->recBits;
    lms->recHeader.flags = newFlags;
    lms->recHeader.changeCount = wrap_add(lms->recHeader.changeCount, 1);
    lms->recHeader.time = lms_now();
    if (ErrCode rc = LmsWriteEntryHeader(lms, rec)) return rc;
    // Folders count the unread entries among those not deleted only.
    if (lms_unread_kind(oldFlags) == lms_unread_kind(newFlags) || (oldFlags & LmsFlagDeleted) ||
        (newFlags & LmsFlagDeleted))
        return 0;
    // A change from one unread kind to another takes one off under the old flags and adds one
    // under the new flags. The total delta is 0 both times, as the entry stays in its folders.
    if (lms_unread_kind(oldFlags))
        if (ErrCode rc = LmsFoldersAdjust(lms, refno, bits.data(), 0, -1, oldFlags)) return rc;
    if (lms_unread_kind(newFlags))
        if (ErrCode rc = LmsFoldersAdjust(lms, refno, bits.data(), 0, 1, newFlags)) return rc;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsMarkAsRead(LmsHandle* lms, int32_t refno) {
    LmsCall call(lms, 78);
    if (call.status()) return call.status();
    if (read_only(lms)) return call.done(LmsErrReadOnly);
    return call.done(LmsEntryChangeFlags(lms, refno, 0, LmsFlagUnreadMask));
}

TBX_EXPORT ErrCode TBXAPI LmsMarkUnread(LmsHandle* lms, int32_t refno, int16_t kind) {
    LmsCall call(lms, 79);
    if (call.status()) return call.status();
    if (read_only(lms)) return call.done(LmsErrReadOnly);
    // The low two bits of kind go to bits 16 and 17, so kind 2 sets 0x20000. A kind of 0 sets
    // nothing and has the same effect as LmsMarkAsRead.
    return call.done(LmsEntryChangeFlags(lms, refno, (kind & 3) << 16, LmsFlagUnreadMask));
}

// Changes the folder bit in the entry's record only; the folder's own list and counters are left
// to the caller. alreadySo is optional and gets -1 when the bit already had the wanted value, in
// which case nothing is written.
ErrCode LmsEntrySetFolderBit(LmsHandle* lms, int32_t refno, int32_t folderNo, int32_t on,
                             int32_t* alreadySo) {
    if (folderNo < 0 || folderNo >= lms->control.maxFolders) return LmsErrBadFolder;
    int32_t rec = 0;
    if (ErrCode rc = LmsReadEntry(lms, refno, &rec)) return rc;
    if (lms->recHeader.refno == 0) return LmsErrNoEntry;
    int32_t isSet = 0;
    LmsBitTest(lms->recBits.data(), folderNo, &isSet);
    if ((isSet != 0) == (on != 0)) {
        if (alreadySo) *alreadySo = -1;
        return 0;
    }
    if (alreadySo) *alreadySo = 0;
    LmsBitSet(lms->recBits.data(), folderNo, on);
    lms->recHeader.changeCount = wrap_add(lms->recHeader.changeCount, 1);
    lms->recHeader.time = lms_now();
    // The bits lie after the data, so the whole record is written back from the buffer that
    // LmsReadEntry filled.
    return LmsWriteRecord(lms, rec);
}

// Zeroes the records from and to inclusive, at most 100 per write so the buffer stays small.
// Records 5 to 230 go out as 100, 100 and 26. An empty range does nothing.
static ErrCode zero_records(LmsHandle* lms, int32_t from, int32_t to) {
    if (from > to) return 0;
    int32_t piece = std::min(100, to - from + 1);
    std::vector<uint8_t> zeros(static_cast<size_t>(piece) * static_cast<size_t>(lms->recordSize),
                               0);
    for (int32_t r = from; r <= to; r += piece) {
        int32_t n = std::min(piece, to - r + 1);
        if (ErrCode rc = LmsWriteRaw(lms, lms->DataFD, lms_record_offset(lms, r), zeros.data(),
                                     n * lms->recordSize))
            return rc;
    }
    return 0;
}

// The same for index slots of four bytes, at most 2500 slots or 10000 bytes per write.
static ErrCode zero_slots(LmsHandle* lms, int32_t from, int32_t to) {
    if (from > to) return 0;
    int32_t piece = std::min(2500, to - from + 1);
    std::vector<uint8_t> zeros(static_cast<size_t>(piece) * 4, 0);
    for (int32_t r = from; r <= to; r += piece) {
        int32_t n = std::min(piece, to - r + 1);
        if (ErrCode rc =
                LmsWriteRaw(lms, lms->InxFD, lms_index_offset(lms, r), zeros.data(), n * 4))
            return rc;
    }
    return 0;
}

// Puts an entry back under the refno it already carries, in the given record or, for -1, in a free
// one. Both must be unused. The caller's header is stored unchanged, including flags, time and
// changeCount.
static ErrCode patch_entry(LmsHandle* lms, const void* entry, int32_t recordNo,
                           const uint8_t* bits) {
    LmsEntryHeader h = header_of(entry);
    int32_t existing = 0;
    ErrCode rc = LmsRefnoToRecord(lms, h.refno, &existing);
    if (rc == 0 && existing != 0) return LmsErrBadRefno;
    // LmsErrNoEntry is expected here and means that the refno is free to use.
    if (rc && rc != LmsErrNoEntry) return rc;
    if (recordNo == -1) {
        if ((rc = allocate_free_record(lms, &recordNo))) return rc;
    } else {
        if (recordNo < 1) return LmsErrBadArgument;
        // Never overwrite a record that holds a live entry.
        int32_t holder = 0;
        if ((rc = record_refno(lms, recordNo, &holder))) return rc;
        if (holder != 0) return LmsErrBadArgument;
        if ((rc = LmsBitmapSetRecord(lms, recordNo, 1))) return rc;
    }
    if (recordNo > lms->data.maxRecordNo) {
        // The skipped records must read as free. With a highest record of 10 and an entry for
        // record 14, records 11 to 13 are zeroed.
        if ((rc = zero_records(lms, lms->data.maxRecordNo + 1, recordNo - 1))) return rc;
        lms->data.maxRecordNo = recordNo;
    }
    lms->recHeader = h;
    std::memcpy(lms->recData.data(), static_cast<const uint8_t*>(entry) + 16, lms->recData.size());
    std::memcpy(lms->recBits.data(), bits, lms->recBits.size());
    if ((rc = LmsWriteRecord(lms, recordNo))) return rc;
    if ((rc = LmsDataHeaderCount(lms, 1, 0, h.flags))) return rc;
    if ((rc = LmsWriteIndexSlot(lms, h.refno, recordNo))) return rc;
    if ((rc = LmsReadIndexHeader(lms))) return rc;
    if (h.refno > lms->index.lastRefNo) {
        // Slots between the old last refno and this one must read as empty: from 20 to 25, slots
        // 21 to 24 are zeroed before the header makes them part of the index.
        if ((rc = zero_slots(lms, lms->index.lastRefNo + 1, h.refno - 1))) return rc;
        lms->index.lastRefNo = h.refno;
        if ((rc = LmsWriteIndexHeader(lms))) return rc;
    }
    std::vector<uint8_t> folderBits(bits, bits + lms->recBits.size());
    for (int32_t n = 2; n < lms->control.maxFolders; ++n) {
        int32_t set = 0;
        LmsBitTest(folderBits.data(), n, &set);
        if (!set) continue;
        int32_t handle = 0;
        rc = LmsFlOpen(lms, n, &handle);
        if (rc == LmsErrNoFolder) {
            // A missing folder is created only if FldAutocreate is on and its number lies above
            // the system folders. Otherwise the Wormhole callback is told and the loop goes on, so
            // the call can still succeed with the entry absent from that folder's list.
            if (!lms->FldAutocreate || n < lms->control.numSysFolders) {
                char name[512];
                if (LmsHdrFileName(lms, h.refno, -1, name, sizeof name) == 0) lms->LastFile = name;
                lms_wormhole(lms, 3, 1, n, 0, lms->LastFile.c_str());
                continue;
            }
            int32_t number = n;
            if ((rc = LmsFolderCreateLocked(lms, nullptr, nullptr, &number, 0))) return rc;
            rc = LmsFlOpen(lms, n, &handle);
        }
        if (rc) return rc;
        rc = LmsFolderListInsert(lms, handle, h.refno, h.flags, 3);
        // Closed before rc is looked at, so a failed insert does not leave the folder open.
        LmsFlClose(lms, &handle);
        if (rc) return rc;
    }
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsPatchEntry(LmsHandle* lms, const void* entry, int32_t recordNo,
                                        const void* folderBits) {
    LmsCall call(lms, 83);
    if (call.status()) return call.status();
    if (!lms->Regenerate) return call.done(LmsErrNotRegenerating);
    if (!entry || !folderBits) return call.done(LmsErrBadArgument);
    return call.done(patch_entry(lms, entry, recordNo, static_cast<const uint8_t*>(folderBits)));
}

TBX_EXPORT ErrCode TBXAPI LmsReserveRecord(LmsHandle* lms, int32_t recordNo) {
    LmsCall call(lms, -1);
    if (call.status()) return call.status();
    if (!lms->Regenerate) return call.done(LmsErrNotRegenerating);
    if (recordNo < 1) return call.done(LmsErrBadArgument);
    // Only the bit is set; the data file is untouched. A later LmsPatchEntry with record -1 then
    // passes over this record.
    return call.done(LmsBitmapSetRecord(lms, recordNo, 1));
}
