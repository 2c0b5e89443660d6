// The refno index "lms.inx" and its cache of 512-refno blocks.
#include "lms_internal.h"
#include "lms_os.h"

// Maps refnos to record numbers through a file that holds a short header and then one big-endian
// 32-bit slot per refno. A lookup enters at LmsRefnoToRecord, which checks the range and then
// reads the slot directly or through blocks of 512 slots. Issuing goes the other way: LmsNextRefno
// raises the last refno in the header, and LmsWriteIndexSlot later fills the slot and patches the
// cached blocks. The header, the file size and the blocks are kept on the handle until
// LmsInxCacheClear drops them together.
ErrCode LmsReadIndexHeader(LmsHandle* lms) {
    uint8_t b[LmsIndexHeaderSize] = {};
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->InxFD, 0, b, LmsIndexHeaderSize, &got);
    if (rc || got < LmsIndexHeaderSize) {
        lms->LastFile = "lms.inx";
        return LmsErrFileHeaderUnreadable;
    }
    lms->index.version = get16(b);
    lms->index.revision = get16(b + 2);
    lms->index.lastRefNo = get32(b + 4);
    lms->indexHeaderKnown = true;
    return 0;
}

ErrCode LmsIndexHeaderCurrent(LmsHandle* lms) {
    return lms->indexHeaderKnown ? 0 : LmsReadIndexHeader(lms);
}

// The bitmap buffer stays allocated and is only marked as unknown; the size -1 makes
// lms_index_slots_held ask the file again.
void lms_forget_headers(LmsHandle* lms) {
    lms->dataHeaderKnown = lms->indexHeaderKnown = false;
    lms->indexFileSize = -1;
    lms->bitmapBlockKnown = false;
    lms->bitmapFreeFrom = 0;
}

ErrCode LmsWriteIndexHeader(LmsHandle* lms) {
    uint8_t b[LmsIndexHeaderSize];
    put16(b, lms->index.version);
    put16(b + 2, lms->index.revision);
    put32(b + 4, lms->index.lastRefNo);
    ErrCode rc = LmsWriteRaw(lms, lms->InxFD, 0, b, LmsIndexHeaderSize);
    // After a failed write the header in memory may be ahead of the file, so the next
    // LmsIndexHeaderCurrent reads it again.
    lms->indexHeaderKnown = rc == 0;
    return rc;
}

int64_t lms_index_offset(const LmsHandle* lms, int32_t refno) {
    // Widened before the arithmetic so that large refnos do not overflow. With a header of 8 bytes
    // and first refno 1, refno 1 lies at 8 and refno 513 at 2056.
    return lms->control.indexHdrSize + (static_cast<int64_t>(refno) - lms->control.firstRefno) * 4;
}

static bool refno_valid(const LmsHandle* lms, int32_t refno) {
    return refno >= lms->control.firstRefno && refno <= LmsMaxRefno;
}

// Blocks in use: the cache is one allocation of whole blocks, so a size
// beyond what it may hold is capped.
int32_t lms_inx_cache_blocks(const LmsHandle* lms) {
    // At least one block remains for a size of zero or less, because cached_lookup falls back on
    // block 0.
    return std::clamp(lms->InxCacheSize, 1, LmsInxCacheMaxBlocks);
}

void LmsInxCacheClear(LmsHandle* lms) {
    for (LmsInxCacheBlock& b : lms->inxCache)
        b.valid = 0;
    lms_forget_headers(lms);
    lms_forget_dirs(lms);
}

static ErrCode read_slot(LmsHandle* lms, int32_t refno, int32_t* recordNo) {
    uint8_t b[4];
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->InxFD, lms_index_offset(lms, refno), b, 4, &got);
    // A slot past the end may have been added since the file was opened, so the read is tried once
    // more after a reopen before the entry counts as missing.
    if (rc == LmsErrEndOfFile || (rc == 0 && got < 4)) {
        if ((rc = LmsReOpen(lms, &lms->InxFD))) return rc;
        rc = LmsReadRaw(lms, lms->InxFD, lms_index_offset(lms, refno), b, 4, &got);
        if (rc == LmsErrEndOfFile || (rc == 0 && got < 4)) return LmsErrNoEntry;
    }
    if (rc) return rc;
    *recordNo = get32(b);
    return 0;
}

static ErrCode load_block(LmsHandle* lms, LmsInxCacheBlock& b) {
    std::memset(b.slots, 0, sizeof b.slots);
    int64_t off = lms_index_offset(lms, b.first);
    int32_t skip = 0;
    if (off < 0) {
        // The block of refnos below First refno starts inside the header.
        skip = static_cast<int32_t>(-off);
        // With first refno 10 and a header of 8 bytes, block 0 would start at -32: the file's
        // start goes to byte 32 of the buffer, and refno 10 still lands at byte 40.
        off = 0;
    }
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->InxFD, off, b.slots + skip,
                            static_cast<int32_t>(sizeof b.slots) - skip, &got);
    if (rc == LmsErrEndOfFile) {
        // Real refnos start at 1, so a last of 0 matches none of them and the caller sees an empty
        // block, not an error.
        b.last = 0;
        return 0;
    }
    if (rc) return rc;
    // A slot read in part is dropped: 10 bytes with no skip give 2 slots.
    int32_t slots = (got + skip) / 4;
    b.last = slots > 0 ? b.first + slots - 1 : 0;
    return 0;
}

static ErrCode cached_lookup(LmsHandle* lms, int32_t refno, int32_t* recordNo) {
    size_t want = static_cast<size_t>(lms_inx_cache_blocks(lms));
    if (lms->inxCache.size() != want) lms->inxCache.assign(want, LmsInxCacheBlock{});
    LmsInxCacheBlock* hit = nullptr;
    for (LmsInxCacheBlock& b : lms->inxCache)
        if (b.valid && b.first <= refno && refno <= b.last) hit = &b;
    if (!hit) {
        for (LmsInxCacheBlock& b : lms->inxCache)
            if (!b.valid) {
                hit = &b;
                break;
            }
        if (!hit) {
            // With no free block, the one with the lowest stamp, the least recently used, is
            // loaded over.
            hit = &lms->inxCache[0];
            for (LmsInxCacheBlock& b : lms->inxCache)
                if (b.stamp < hit->stamp) hit = &b;
        }
        hit->valid = -1;
        hit->stamp = 0;
        // Blocks start at multiples of 512: refno 1000 falls in the block from 512, at slot 488.
        hit->first = refno - refno % LmsInxBlockSlots;
        for (int attempt = 0;; ++attempt) {
            if (ErrCode rc = load_block(lms, *hit)) {
                hit->valid = 0;
                return rc;
            }
            if (refno <= hit->last) break;
            if (attempt == 1) return LmsErrNoEntry;
            if (ErrCode rc = LmsReOpen(lms, &lms->InxFD)) return rc;
        }
    }
    int32_t k = refno - hit->first;
    if (k < 0 || k >= LmsInxBlockSlots) return LmsErrBadArgument;
    hit->stamp = lms->inxCacheUse++;
    *recordNo = get32(hit->slots + 4 * k);
    return 0;
}

// The result is -1 on failure, but a slot holding zero is returned as a success. With a header of
// 8 bytes and first refno 1, the last refno within 32-bit offsets is 536870909.
ErrCode LmsRefnoToRecord(LmsHandle* lms, int32_t refno, int32_t* recordNo) {
    *recordNo = -1;
    if (!refno_valid(lms, refno)) return LmsErrBadRefno;
    // The store's files are read at 32-bit offsets: a refno whose slot lies
    // beyond them has never been issued.
    if (lms_index_offset(lms, refno) + 4 > INT32_MAX) return LmsErrNoEntry;
    if (lms->InxCache) return cached_lookup(lms, refno, recordNo);
    return read_slot(lms, refno, recordNo);
}

int32_t lms_index_slots_held(LmsHandle* lms) {
    int64_t size = lms->indexFileSize;
    if (size < 0) {
        if (lmsos::file_size(lms->InxFD, &size) != 0) return 0;
        lms->indexFileSize = size;
    }
    if (size <= lms->control.indexHdrSize) return 0;
    return static_cast<int32_t>(
        std::min<int64_t>((size - lms->control.indexHdrSize) / 4, INT32_MAX));
}

ErrCode LmsNextRefno(LmsHandle* lms, int32_t* refno) {
    if (ErrCode rc = LmsIndexHeaderCurrent(lms)) return rc;
    if (lms->index.lastRefNo >= LmsMaxRefno) return LmsErrBadRefno;
    // The index holds a slot for every refno issued but the last few (an
    // interrupted create): a LastRefNo far beyond its end is a damaged header.
    if (lms->index.lastRefNo - lms->control.firstRefno + 1 > lms_index_slots_held(lms) + 16) {
        lms->LastFile = "lms.inx";
        return LmsErrBadFileHeader;
    }
    // The number is used up once the header is written, before its slot exists, so a create that
    // stops in between leaves a gap.
    lms->index.lastRefNo += 1;
    if (ErrCode rc = LmsWriteIndexHeader(lms)) return rc;
    *refno = lms->index.lastRefNo;
    return 0;
}

ErrCode LmsWriteIndexSlot(LmsHandle* lms, int32_t refno, int32_t recordNo) {
    uint8_t b[4];
    put32(b, recordNo);
    // The file comes first, so a failed write leaves the cached slot as it was.
    if (ErrCode rc = LmsWriteRaw(lms, lms->InxFD, lms_index_offset(lms, refno), b, 4)) return rc;
    LmsInxCacheUpdate(lms, refno, recordNo);
    return 0;
}

// A slot written past the end of a cached block lengthens the file to it:
// the block holds it and reads the slots between as the zeros they are.
void LmsInxCacheUpdate(LmsHandle* lms, int32_t refno, int32_t recordNo) {
    // No early exit: a lookup past the end leaves its short block valid, so two blocks may cover
    // the same refnos.
    for (LmsInxCacheBlock& b : lms->inxCache)
        if (b.valid && b.first <= refno && refno - b.first < LmsInxBlockSlots) {
            put32(b.slots + 4 * (refno - b.first), recordNo);
            b.last = std::max(b.last, refno);
        }
}
