// Store and folder verification with repair.
#include "lms_internal.h"
#include "lms_os.h"

// Walks the refno index or a folder's list, compares what is listed with the records, reports
// differences through lms_wormhole and, when repair is asked for, writes corrections back.
// LmsVerify covers the whole index, LmsFlVerify one open folder, and LmsFlCheckFile one folder's
// file, which it can rebuild from the folder bits in the records. The walks share the handle's
// record buffer: reading an entry fills lms->recHeader and lms->recBits, so both must be used
// before the next read. Repair is refused with LmsErrReadOnly when Access is 1.
static bool cancelled(LmsHandle* lms) {
    if (!lms->Cancel) return false;
    // The request is used up here, so one cancel stops one walk and the next verification starts
    // normally.
    lms->Cancel = 0;
    return true;
}

static ErrCode verify_store(LmsHandle* lms, int32_t flags) {
    bool repair = flags & LmsVerifyRepair;
    if (repair && lms->Access == 1) return LmsErrReadOnly;
    if (ErrCode rc = LmsReadIndexHeader(lms)) return rc;
    // Refnos past the end of the index file have no entry.
    int32_t last =
        std::min(lms->index.lastRefNo, lms->control.firstRefno - 1 + lms_index_slots_held(lms));
    // With firstRefno 1 and 10 slots held, the walk ends at refno 10 even if the header's
    // lastRefNo says 12.
    for (int32_t r = lms->control.firstRefno; r <= last; ++r) {
        if (cancelled(lms)) return LmsErrCancelled;
        int32_t rec = 0;
        ErrCode rc = LmsRefnoToRecord(lms, r, &rec);
        if (rc == LmsErrNoEntry) break; // past the end of the index: no later refno was stored
        if (rc) return rc;
        // A zero slot is a refno without a record, so there is nothing to compare.
        if (rec == 0) continue;
        // A negative record number cannot lead to a record, so it is reported without a read and
        // repair empties the slot.
        if (rec < 0) {
            lms_wormhole(lms, 2, 3, r, rec, nullptr);
            if (repair) {
                if ((rc = LmsWriteIndexSlot(lms, r, 0))) return rc;
                // The cache has to follow the slot on disk, or later lookups through it could
                // still give the old record number.
                LmsInxCacheUpdate(lms, r, 0);
            }
            continue;
        }
        rc = LmsReadRecord(lms, rec);
        // End of file is believed only after the data file has been reopened and the read tried
        // again; a second end of file means that the slot points past the data.
        if (rc == LmsErrEndOfFile) {
            if ((rc = LmsReOpen(lms, &lms->DataFD))) return rc;
            rc = LmsReadRecord(lms, rec);
        }
        if (rc == LmsErrEndOfFile) {
            lms_wormhole(lms, 2, 3, r, rec, nullptr);
            if (repair) {
                if ((rc = LmsWriteIndexSlot(lms, r, 0))) return rc;
                LmsInxCacheUpdate(lms, r, 0);
            }
            continue;
        }
        if (rc) return rc;
        lms_wormhole(lms, 2, 1, r, 0, nullptr);
        int32_t found = lms->recHeader.refno;
        if (found == r) continue;
        lms_wormhole(lms, 2, 2, r, found, nullptr);
        if (!repair) continue;
        // A record that carries another live entry's refno stays that
        // entry's: only this refno's slot is cleared.
        int32_t other = 0;
        // Example: slots 5 and 9 both hold record 3, and the record says 9. At r = 5 the lookup of
        // 9 gives record 3 again, so slot 5 is cleared and the record stays with 9. A found value
        // of 0 names no entry and skips the lookup.
        if (found != 0 && LmsRefnoToRecord(lms, found, &other) == 0 && other == rec) {
            if ((rc = LmsWriteIndexSlot(lms, r, 0))) return rc;
            LmsInxCacheUpdate(lms, r, 0);
            continue;
        }
        // No other slot claims the record under the refno it carries, so it is given to r. Its
        // bitmap bit is set as well, so that the allocator does not hand the record out again.
        lms->recHeader.refno = r;
        if ((rc = LmsWriteEntry(lms, rec))) return rc;
        if ((rc = LmsBitmapSetRecord(lms, rec, 1))) return rc;
    }
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsVerify(LmsHandle* lms, const char* flags) {
    LmsCall call(lms, 91);
    if (call.status()) return call.status();
    // A null flags pointer means a check without repair; otherwise the first byte alone is read.
    return call.done(verify_store(lms, flags ? *flags : 0));
}

// Reads refno's entry; *exists is false when it has no record.
static ErrCode read_listed(LmsHandle* lms, int32_t refno, bool* exists) {
    // Both of these codes mean that the listed refno has no usable entry, which is a finding and
    // not a failure. A record that carries another refno also counts as missing. Other errors stop
    // the caller's walk.
    ErrCode rc = LmsReadEntry(lms, refno, nullptr);
    if (rc == LmsErrNoEntry || rc == LmsErrBadRefno) {
        *exists = false;
        return 0;
    }
    if (rc) return rc;
    *exists = lms->recHeader.refno == refno;
    return 0;
}

// Folders 0 and 1 are counted by walking the refno index and splitting the entries on the deleted
// flag; their stored counters are in the data file's header, not in a folder header.
static ErrCode verify_system_folder(LmsHandle* lms, LmsFolderSlot& s, bool repair) {
    int32_t folder = s.folderNo;
    lms_wormhole(lms, 1, 0, folder, 0, nullptr);
    int32_t total = 0, user = 0, looked = 0;
    int32_t cursor = LmsPosFirst;
    for (;;) {
        if (cancelled(lms)) return LmsErrCancelled;
        int32_t refno = 0;
        ErrCode rc = LmsIndexStep(lms, s, cursor, &refno);
        // The first step starts the walk and later ones go on from the position kept in the slot.
        cursor = LmsPosNext;
        if (rc == LmsErrNoEntry) break;
        if (rc) return rc;
        bool exists = false;
        if ((rc = read_listed(lms, refno, &exists))) return rc;
        bool deleted = exists && (lms->recHeader.flags & LmsFlagDeleted);
        // Folder 1 takes the deleted entries and folder 0 the rest. A missing entry has deleted
        // false, so it is reported and repaired under folder 0 and skipped under folder 1.
        if ((folder == 1) != deleted) continue;
        lms_wormhole(lms, 1, 1, ++looked, refno, nullptr);
        if (!exists) {
            lms_wormhole(lms, 1, 5, 0, refno, nullptr);
            if (repair) {
                if ((rc = LmsWriteIndexSlot(lms, refno, 0))) return rc;
                LmsInxCacheUpdate(lms, refno, 0);
            }
            continue;
        }
        total += 1;
        if (lms->recHeader.flags & LmsFlagUserEntry) user += 1;
    }
    if (ErrCode rc = LmsReadDataHeader(lms)) return rc;
    LmsDataHeader& d = lms->data;
    // These are references into lms->data, so assigning the counted value below also changes the
    // header that LmsWriteDataHeader stores. Without repair the change stays in memory.
    int32_t& storedUser = folder == 0 ? d.userEntriesTotal : d.userEntriesDeleted;
    int32_t& storedTotal = folder == 0 ? d.totalEntries : d.totalDeleted;
    bool differ = false;
    if (user != storedUser) {
        lms_wormhole(lms, 1, 6, user, storedUser, nullptr);
        storedUser = user;
        differ = true;
    }
    // The total is compared only when the control file's revision is not 0; the user count is
    // compared in either case.
    if (lms->control.revision != 0 && total != storedTotal) {
        lms_wormhole(lms, 1, 3, total, storedTotal, nullptr);
        storedTotal = total;
        differ = true;
    }
    if (repair && differ) return LmsWriteDataHeader(lms);
    return 0;
}

static ErrCode verify_user_folder(LmsHandle* lms, int32_t handle, bool compact, bool repair) {
    LmsFolderSlot& s = *lms_folder_slot(lms, handle);
    if (ErrCode rc = LmsReadFolderFileHeader(lms, handle)) return rc;
    lms_wormhole(lms, 1, 0, s.folderNo, 0, nullptr);
    int32_t total = 0, unread = 0, user = 0, kinds[3] = {0, 0, 0}, looked = 0, kept = 0;
    int32_t cursor = LmsPosFirst;
    for (;;) {
        if (cancelled(lms)) return LmsErrCancelled;
        int32_t refno = 0;
        ErrCode rc = LmsFolderListStep(lms, s, cursor, &refno);
        cursor = LmsPosNext;
        if (rc == LmsErrNoEntry) break;
        if (rc) return rc;
        // Kept because writing a slot can move s.position, and both the repair and the rest of the
        // walk need the slot this refno came from.
        int32_t index = s.position;
        lms_wormhole(lms, 1, 1, ++looked, refno, nullptr);
        bool exists = false;
        if ((rc = read_listed(lms, refno, &exists))) return rc;
        if (!exists) {
            lms_wormhole(lms, 1, 5, 0, refno, nullptr);
            // Compacting needs no zeroed slot: kept does not advance, so a later refno takes the
            // place or the file is cut before it.
            if (repair && !compact)
                if ((rc = LmsFolderWriteSlotAt(lms, s, index, 0))) return rc;
            continue;
        }
        int32_t bit = 0;
        LmsBitTest(lms->recBits.data(), s.folderNo, &bit);
        // The list and the record's folder bits must agree. Repair trusts the record and drops the
        // refno from the list; without repair the refno is reported, and still counted and kept.
        if (!bit) {
            lms_wormhole(lms, 1, 8, user, refno, nullptr);
            if (repair) {
                if (!compact)
                    if ((rc = LmsFolderWriteSlotAt(lms, s, index, 0))) return rc;
                continue;
            }
        }
        int32_t flags = lms->recHeader.flags;
        // Deleted entries keep their place in the list but are left out of the counters.
        if (!(flags & LmsFlagDeleted)) {
            int kind = lms_unread_kind(flags);
            total += 1;
            if (kind) unread += 1;
            if (flags & LmsFlagUserEntry) {
                user += 1;
                // The kinds run from 1 to 3, with 0 for an entry that is not unread. They count
                // user entries alone, so with three unread entries, two of them user entries,
                // unread is 3 and the kinds add up to 2.
                if (kind) kinds[kind - 1] += 1;
            }
        }
        if (compact) {
            // Kept refnos move towards the front. From the list 7, 9, 4 where 9 has no entry, 4
            // goes to slot 1, kept ends at 2 and the list is cut to 8 bytes.
            if ((rc = LmsFolderWriteSlotAt(lms, s, kept, refno))) return rc;
            // The walk goes on from the slot it stood on.
            s.position = index;
        }
        kept += 1;
    }
    LmsFolderFileHeader& h = s.header;
    bool differ = false;
    auto check = [&](int event, int32_t counted, int32_t stored) {
        if (counted == stored) return;
        lms_wormhole(lms, 1, event, counted, stored, nullptr);
        differ = true;
    };
    check(3, total, h.totalEntries);
    check(4, unread, h.totalUnread);
    check(6, user, h.userEntries);
    // The kinds are compared one by one because equal sums can hide a difference: 1, 0, 0 against
    // 0, 1, 0. The event then shows the same sum twice.
    if (kinds[0] != h.unread[0] || kinds[1] != h.unread[1] || kinds[2] != h.unread[2]) {
        lms_wormhole(lms, 1, 7, kinds[0] + kinds[1] + kinds[2],
                     h.unread[0] + h.unread[1] + h.unread[2], nullptr);
        differ = true;
    }
    h.totalEntries = total;
    h.totalUnread = unread;
    h.userEntries = user;
    for (int k = 0; k < 3; ++k)
        h.unread[k] = static_cast<int16_t>(kinds[k]);
    if (compact) {
        if (ErrCode rc =
                LmsSetSize(lms, s.fd, lms->control.fldDataHdrSize + static_cast<int64_t>(kept) * 4))
            return rc;
        h.listLength = kept;
        // Slots buffered before the compaction no longer match the file.
        s.buffered = 0;
    }
    // Compacting has changed the list length, so the header is written even when no counter
    // differed and repair was not asked for.
    if (compact || (repair && differ)) return LmsWriteFolderFileHeader(lms, handle);
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsFlVerify(LmsHandle* lms, int32_t folderHandle, const int32_t* flags) {
    LmsCall call(lms, 56);
    if (call.status()) return call.status();
    LmsFolderSlot* s = lms_folder_slot(lms, folderHandle);
    if (!s) return call.done(LmsErrBadFolderHandle);
    int32_t f = flags ? *flags : 0;
    bool compact = f & LmsVerifyCompact, repair = f & LmsVerifyRepair;
    // Compacting rewrites the list, so it needs write access just as repair does.
    if ((compact || repair) && lms->Access == 1) return call.done(LmsErrReadOnly);
    if (s->folderNo < 2) return call.done(verify_system_folder(lms, *s, repair));
    return call.done(verify_user_folder(lms, folderHandle, compact, repair));
}

// A folder file that cannot hold its header and the list the header counts.
static ErrCode folder_file_damage(LmsHandle* lms, int32_t folderNo, ErrCode* damage) {
    *damage = 0;
    // The return value tells whether the check could be made, and *damage tells what it found; a
    // missing file is damage, not an error.
    int16_t fd = 0;
    std::string name = lms_folder_file_name(folderNo);
    ErrCode rc = LmsOpenfile(lms, &fd, lms->Path.c_str(), name.c_str(), 1, true);
    if (rc == LmsErrFileNotFound) {
        lms->LastFile = name;
        *damage = rc;
        return 0;
    }
    if (rc) return rc;
    int64_t size = 0;
    uint8_t b[LmsFolderFileHeaderSize] = {};
    int32_t got = 0;
    int32_t headerSize = lms->control.fldDataHdrSize;
    int e = lmsos::file_size(fd, &size);
    // A file shorter than its header is not read; the size test below reports it. The smaller of
    // the two sizes keeps the read inside b.
    if (e == 0 && size >= headerSize)
        rc = LmsReadRaw(lms, fd, 0, b, std::min(headerSize, LmsFolderFileHeaderSize), &got);
    LmsCloseFd(lms, &fd);
    if (e) {
        lms->Errno = e;
        return LmsErrRead;
    }
    if (rc && rc != LmsErrEndOfFile) return rc;
    int32_t listed = get32(b + 20);
    // With a 100-byte header, a 140-byte file has room for (140 - 100) / 4 = 10 refnos, so a count
    // of 11 is damage. Dividing the size avoids multiplying a count that may be nonsense.
    if (size < headerSize || listed < 0 || listed > (size - headerSize) / 4) {
        lms->LastFile = name;
        *damage = LmsErrFileHeaderUnreadable;
    }
    return 0;
}

// The folder file made anew from the folder bits of the entries' records.
static ErrCode rebuild_folder_file(LmsHandle* lms, int32_t folderNo) {
    if (ErrCode rc = LmsFolderFileCreate(lms, folderNo)) return rc;
    if (ErrCode rc = LmsReadIndexHeader(lms)) return rc;
    int32_t h = 0;
    if (ErrCode rc = LmsFolderSlotOpen(lms, folderNo, &h)) return rc;
    int32_t last =
        std::min(lms->index.lastRefNo, lms->control.firstRefno - 1 + lms_index_slots_held(lms));
    ErrCode rc = 0;
    for (int32_t r = lms->control.firstRefno; !rc && r <= last; ++r) {
        bool exists = false;
        // When the read fails, continue leads back to the loop condition, where the nonzero rc
        // ends the loop.
        if ((rc = read_listed(lms, r, &exists)) || !exists) continue;
        int32_t set = 0;
        LmsBitTest(lms->recBits.data(), folderNo, &set);
        if (set) rc = LmsFolderListInsert(lms, h, r, lms->recHeader.flags, 1);
    }
    // The counters leave the deleted entries out, as the check counts them.
    if (!rc) rc = verify_user_folder(lms, h, false, true);
    // The folder slot is closed on failure too, with rc keeping the first error.
    LmsFolderSlotClose(lms, &h);
    return rc;
}

TBX_EXPORT ErrCode TBXAPI LmsFlCheckFile(LmsHandle* lms, int32_t folderNo, const int32_t* flags) {
    LmsCall call(lms, -1);
    if (call.status()) return call.status();
    bool repair = flags && (*flags & LmsVerifyRepair);
    if (repair && lms->Access == 1) return call.done(LmsErrReadOnly);
    if (folderNo < 2) return call.done(0);
    LmsFolderRecord rec;
    ErrCode rc = LmsReadFolderRecord(lms, folderNo, &rec);
    if (rc == LmsErrNoFolder && folderNo < lms->control.maxFolders) {
        // A folder the index header counts, past the end of the index: its
        // name is gone, only regeneration brings the folder back.
        if ((rc = LmsReadFolderIndexHeader(lms))) return call.done(rc);
        if (folderNo <= lms->folderIndex.highest) {
            lms->LastFile = "lms.fld";
            lms_wormhole(lms, 1, LmsEventFolderIndexShort, folderNo,
                         static_cast<int32_t>(LmsErrFileHeaderUnreadable), "lms.fld");
        }
        return call.done(0);
    }
    // A folder that does not exist or is not in use has no file to check, which counts as success.
    if (rc == LmsErrNoFolder || (!rc && !lms_folder_in_use(rec.flags))) return call.done(0);
    if (rc) return call.done(rc);
    ErrCode damage = 0;
    // folder_file_damage has left the file's name in LastFile, which the report below passes on.
    if ((rc = folder_file_damage(lms, folderNo, &damage)) || !damage) return call.done(rc);
    lms_wormhole(lms, 1, LmsEventFolderFileDamaged, folderNo, static_cast<int32_t>(damage),
                 lms->LastFile.c_str());
    // Without repair the damage shows only in the event; the call itself returns 0.
    return call.done(repair ? rebuild_folder_file(lms, folderNo) : 0);
}
