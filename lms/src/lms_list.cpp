// Folder refno lists: cursor walks over a folder's list (or, for folders 0
// and 1, over the refno index), adding and removing refnos with the
// entries' folder bits and the folders' counters kept in step.
#include "lms_internal.h"
#include "util/fileutil.h"
#include "util/liberr.h"

static int64_t list_offset(const LmsHandle* lms, int32_t index) {
    return lms->control.fldDataHdrSize + static_cast<int64_t>(index) * 4;
}

static ErrCode buffer_fill(LmsHandle* lms, LmsFolderSlot& s, int32_t cursor, bool forward) {
    int32_t start;
    if (cursor == LmsPosFirst)
        start = 0;
    else if (cursor == LmsPosLast)
        start = std::max(0, s.header.listLength - 64);
    else if (forward)
        start = s.position;
    else
        start = std::max(0, s.position - 63);
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, s.fd, list_offset(lms, start), s.buffer.data(), 256, &got);
    if (rc == LmsErrEndOfFile)
        got = 0;
    else if (rc)
        return rc;
    s.bufferPos = start;
    s.buffered = static_cast<int16_t>(got / 4);
    return 0;
}

ErrCode LmsFolderListStep(LmsHandle* lms, LmsFolderSlot& s, int32_t cursor, int32_t* refno) {
    bool walk = true, forward = true, search = false;
    int32_t wanted = 0;
    switch (cursor) {
    case LmsPosFirst:
        s.position = 0;
        break;
    case LmsPosLast:
        s.position = s.header.listLength - 1;
        forward = false;
        break;
    case LmsPosSearchForward:
        wanted = *refno;
        search = true;
        s.position = 0;
        break;
    case LmsPosSearchBackward:
        wanted = *refno;
        search = true;
        s.position = s.header.listLength - 1;
        forward = false;
        break;
    case LmsPosNext:
        s.position += 1;
        break;
    case LmsPosPrevious:
        s.position -= 1;
        forward = false;
        break;
    case LmsPosCurrent:
        walk = false;
        break;
    default:
        if (cursor < 0) return LmsErrBadArgument;
        s.position = cursor;
        walk = false;
    }
    int32_t fillCursor = cursor;
    for (;;) {
        if (s.position < 0 || s.position >= s.header.listLength) return LmsErrNoEntry;
        if (s.buffered == 0 || s.position < s.bufferPos || s.position >= s.bufferPos + s.buffered) {
            if (ErrCode rc = buffer_fill(lms, s, fillCursor, forward)) return rc;
        }
        fillCursor = forward ? LmsPosNext : LmsPosPrevious;
        int32_t value = 0;
        if (s.position >= s.bufferPos && s.position < s.bufferPos + s.buffered)
            value = get32(s.buffer.data() + 4 * (s.position - s.bufferPos));
        if (value != 0 && (!search || value == wanted)) {
            *refno = value;
            return 0;
        }
        if (!walk) return LmsErrNoEntry;
        s.position += forward ? 1 : -1;
    }
}

ErrCode LmsIndexStep(LmsHandle* lms, LmsFolderSlot& s, int32_t cursor, int32_t* refno) {
    bool walk = true, forward = true;
    switch (cursor) {
    case LmsPosFirst:
        s.position = lms->control.firstRefno;
        break;
    case LmsPosLast:
        if (ErrCode rc = LmsReadIndexHeader(lms)) return rc;
        s.position = lms->index.lastRefNo;
        forward = false;
        break;
    case LmsPosNext:
        s.position = wrap_add(s.position, 1);
        break;
    case LmsPosPrevious:
        s.position = wrap_add(s.position, -1);
        forward = false;
        break;
    case LmsPosCurrent:
        walk = false;
        break;
    case LmsPosSearchForward:
    case LmsPosSearchBackward:
        s.position = *refno;
        walk = false;
        break;
    default:
        if (cursor < 0) return LmsErrBadArgument;
        s.position = cursor;
        walk = false;
    }
    for (;;) {
        *refno = s.position;
        if (s.position <= 0) return LmsErrNoEntry;
        int32_t rec = 0;
        if (ErrCode rc = LmsRefnoToRecord(lms, s.position, &rec)) return rc;
        if (rec != 0) return 0;
        if (!walk) return LmsErrNoEntry;
        s.position = wrap_add(s.position, forward ? 1 : -1);
    }
}

TBX_EXPORT ErrCode TBXAPI LmsFlGetRefno(LmsHandle* lms, int32_t folderHandle, int32_t cursor,
                                        int32_t* refno) {
    LmsCall call(lms, 47);
    if (call.status()) return call.status();
    if (!refno) return call.done(LmsErrBadArgument);
    LmsFolderSlot* s = lms_folder_slot(lms, folderHandle);
    if (!s) return call.done(LmsErrBadFolderHandle);
    if (s->folderNo == 0) return call.done(LmsIndexStep(lms, *s, cursor, refno));
    if (s->folderNo == 1) {
        if (ErrCode rc = LmsDataHeaderCurrent(lms)) return call.done(rc);
        if (lms->data.totalDeleted <= 0) return call.done(LmsErrNoEntry);
        return call.done(LmsIndexStep(lms, *s, cursor, refno));
    }
    if (cursor == LmsPosFirst || cursor == LmsPosLast || cursor == LmsPosSearchForward ||
        cursor == LmsPosSearchBackward)
        if (ErrCode rc = LmsReadFolderFileHeader(lms, folderHandle)) return call.done(rc);
    return call.done(LmsFolderListStep(lms, *s, cursor, refno));
}

ErrCode LmsFolderWriteSlotAt(LmsHandle* lms, LmsFolderSlot& s, int32_t index, int32_t refno) {
    uint8_t b[4];
    put32(b, refno);
    s.buffered = 0;
    return LmsWriteRaw(lms, s.fd, list_offset(lms, index), b, 4);
}

static void count_in(LmsFolderFileHeader& h, int32_t flags, int32_t d) {
    if (flags & LmsFlagDeleted) return;
    auto add = [d](int32_t& v) { v = count_add(v, d); };
    add(h.totalEntries);
    int kind = lms_unread_kind(flags);
    if (kind) add(h.totalUnread);
    if (flags & LmsFlagUserEntry) {
        add(h.userEntries);
        if (kind) h.unread[kind - 1] = count_add16(h.unread[kind - 1], d);
    }
}

static bool position_valid(int16_t position) {
    return position >= 0 && position <= 3;
}

ErrCode LmsFolderListInsert(LmsHandle* lms, int32_t handle, int32_t refno, int32_t flags,
                            int16_t position) {
    LmsFolderSlot* s = lms_folder_slot(lms, handle);
    if (!s) return LmsErrBadFolderHandle;
    if (!position_valid(position)) return LmsErrBadOperation;
    s->headRead = 0;
    if (ErrCode rc = LmsReadFolderFileHeader(lms, handle)) return rc;
    int32_t index = position == 0 ? 0 : s->header.listLength;
    if (position >= 2) {
        // Ascending order: before the first listed refno not smaller; a
        // refno listed already stays as it is.
        int32_t cursor = LmsPosFirst;
        for (;;) {
            int32_t listed = 0;
            ErrCode rc = LmsFolderListStep(lms, *s, cursor, &listed);
            cursor = LmsPosNext;
            if (rc == LmsErrNoEntry) break;
            if (rc) return rc;
            if (listed == refno) return 0;
            if (static_cast<uint32_t>(listed) >= static_cast<uint32_t>(refno)) {
                index = s->position;
                break;
            }
        }
    }
    if (index < s->header.listLength) {
        if (FileInsertGap(s->fd, static_cast<int32_t>(list_offset(lms, index)), 4) != 0) {
            lms->Errno = LibErrno();
            return LmsErrWrite;
        }
    }
    s->header.listLength += 1;
    count_in(s->header, flags, 1);
    if (ErrCode rc = LmsFolderWriteSlotAt(lms, *s, index, refno)) return rc;
    return LmsWriteFolderFileHeader(lms, handle);
}

static ErrCode user_list_slot(LmsHandle* lms, int32_t handle, LmsFolderSlot** s) {
    *s = lms_folder_slot(lms, handle);
    if (!*s) return LmsErrBadFolderHandle;
    if ((*s)->folderNo < 2) return LmsErrFixedFolder;
    return 0;
}

// Reads the entry (its header into lms->recHeader) and whether it has the
// bit of folderNo.
static ErrCode folder_bit(LmsHandle* lms, int32_t refno, int32_t folderNo, bool* isSet) {
    if (folderNo < 0 || folderNo >= lms->control.maxFolders) return LmsErrBadFolder;
    int32_t rec = 0;
    if (ErrCode rc = LmsReadEntry(lms, refno, &rec)) return rc;
    if (lms->recHeader.refno == 0) return LmsErrNoEntry;
    int32_t bit = 0;
    LmsBitTest(lms->recBits.data(), folderNo, &bit);
    *isSet = bit != 0;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsFlAddRefno(LmsHandle* lms, int32_t folderHandle, int32_t refno,
                                        int32_t, int16_t position) {
    LmsCall call(lms, 42);
    if (call.status()) return call.status();
    if (lms->Access == 1) return call.done(LmsErrReadOnly);
    LmsFolderSlot* s = nullptr;
    if (ErrCode rc = user_list_slot(lms, folderHandle, &s)) return call.done(rc);
    // A bad position is refused before the entry's bit is set.
    if (!position_valid(position)) return call.done(LmsErrBadOperation);
    s->headRead = 0;
    if (position >= 2) {
        // In order: the list first, the entry's bit last, so that an add
        // that failed in between is finished by the next one.
        bool isSet = false;
        if (ErrCode rc = folder_bit(lms, refno, s->folderNo, &isSet)) return call.done(rc);
        if (isSet) return call.done(0);
        if (ErrCode rc =
                LmsFolderListInsert(lms, folderHandle, refno, lms->recHeader.flags, position))
            return call.done(rc);
        return call.done(LmsEntrySetFolderBit(lms, refno, s->folderNo, -1, nullptr));
    }
    int32_t already = 0;
    if (ErrCode rc = LmsEntrySetFolderBit(lms, refno, s->folderNo, -1, &already))
        return call.done(rc);
    if (already) return call.done(0);
    return call.done(LmsFolderListInsert(lms, folderHandle, refno, lms->recHeader.flags, position));
}

TBX_EXPORT ErrCode TBXAPI LmsFlPatchRefno(LmsHandle* lms, int32_t folderHandle, int32_t refno,
                                          int32_t flags, int16_t position) {
    LmsCall call(lms, 126);
    if (call.status()) return call.status();
    if (!lms->Regenerate) return call.done(LmsErrNotRegenerating);
    LmsFolderSlot* s = nullptr;
    if (ErrCode rc = user_list_slot(lms, folderHandle, &s)) return call.done(rc);
    return call.done(LmsFolderListInsert(lms, folderHandle, refno, flags, position));
}

ErrCode LmsFolderListRemove(LmsHandle* lms, int32_t handle, int32_t refno, int32_t flags) {
    LmsFolderSlot* s = lms_folder_slot(lms, handle);
    if (!s) return LmsErrBadFolderHandle;
    s->headRead = 0;
    if (ErrCode rc = LmsReadFolderFileHeader(lms, handle)) return rc;
    int32_t found = refno;
    ErrCode rc = LmsFolderListStep(lms, *s, LmsPosSearchForward, &found);
    if (rc == LmsErrNoEntry) return 0; // not listed: nothing was counted for it
    if (rc) return rc;
    count_in(s->header, flags, -1);
    if ((rc = LmsFolderWriteSlotAt(lms, *s, s->position, 0))) return rc;
    return LmsWriteFolderFileHeader(lms, handle);
}

TBX_EXPORT ErrCode TBXAPI LmsFlRemRefno(LmsHandle* lms, int32_t folderHandle, int32_t refno,
                                        int32_t) {
    LmsCall call(lms, 53);
    if (call.status()) return call.status();
    if (lms->Access == 1) return call.done(LmsErrReadOnly);
    LmsFolderSlot* s = nullptr;
    if (ErrCode rc = user_list_slot(lms, folderHandle, &s)) return call.done(rc);
    // The list first, the entry's bit last: a remove that failed in
    // between is finished by the next one.
    bool isSet = false;
    if (ErrCode rc = folder_bit(lms, refno, s->folderNo, &isSet)) return call.done(rc);
    if (!isSet) return call.done(0);
    if (ErrCode rc = LmsFolderListRemove(lms, folderHandle, refno, lms->recHeader.flags))
        return call.done(rc);
    return call.done(LmsEntrySetFolderBit(lms, refno, s->folderNo, 0, nullptr));
}

// True when refno is listed in the folder of the slot.
static ErrCode listed_in(LmsHandle* lms, LmsFolderSlot& s, int32_t refno, bool* listed) {
    int32_t found = refno;
    ErrCode rc = LmsFolderListStep(lms, s, LmsPosSearchForward, &found);
    *listed = rc == 0;
    return rc == LmsErrNoEntry ? 0 : rc;
}

ErrCode LmsFolderCountersAdjust(LmsHandle* lms, int32_t folderNo, int32_t refno, int32_t dTotal,
                                int32_t dUnread, int32_t flags) {
    int32_t h = 0;
    ErrCode rc = LmsFolderSlotFind(lms, &h, folderNo);
    if (rc == LmsErrNoFolder || rc == LmsErrBadFolder) return 0;
    if (rc) return rc;
    LmsFolderSlot* s = lms_folder_slot(lms, h);
    bool listed = false;
    if ((rc = LmsReadFolderFileHeader(lms, h)) == 0) rc = listed_in(lms, *s, refno, &listed);
    if (rc == 0 && listed) {
        LmsFolderFileHeader& fh = s->header;
        auto add = [](int32_t& v, int32_t d) { v = count_add(v, d); };
        add(fh.totalEntries, dTotal);
        int kind = lms_unread_kind(flags);
        if (kind) add(fh.totalUnread, dUnread);
        if (flags & LmsFlagUserEntry) {
            add(fh.userEntries, dTotal);
            if (kind) fh.unread[kind - 1] = count_add16(fh.unread[kind - 1], dUnread);
        }
        rc = LmsWriteFolderFileHeader(lms, h);
    }
    lms_folder_slot_release(lms, &h);
    return rc;
}

ErrCode LmsFoldersRemoveRefno(LmsHandle* lms, int32_t refno, const uint8_t* bits, int32_t flags) {
    for (int32_t n = 2; n < lms->control.maxFolders; ++n) {
        int32_t set = 0;
        LmsBitTest(bits, n, &set);
        if (!set) continue;
        int32_t h = 0;
        ErrCode rc = LmsFolderSlotFind(lms, &h, n);
        if (rc == LmsErrNoFolder) continue;
        if (rc) return rc;
        rc = LmsFolderListRemove(lms, h, refno, flags);
        lms_folder_slot_release(lms, &h);
        if (rc) return rc;
    }
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsFlModify(LmsHandle* lms, int32_t refno, const void* folderBits) {
    LmsCall call(lms, 49);
    if (call.status()) return call.status();
    if (!folderBits) return call.done(LmsErrBadArgument);
    if (lms->Access == 1) return call.done(LmsErrReadOnly);
    int32_t rec = 0;
    if (ErrCode rc = LmsRefnoToRecord(lms, refno, &rec)) return call.done(rc);
    if (rec == 0) return call.done(LmsErrNoEntry);
    return call.done(LmsWriteRaw(lms, lms->DataFD, lms_record_offset(lms, rec) + lms->entrySize,
                                 folderBits, static_cast<int32_t>(lms->recBits.size())));
}
