// The data file "lms.dta" (header and fixed-size entry records) and the
// allocation bitmap "lms.bit".
#include "lms_internal.h"

// Converts the data file's header and records between bytes and handle fields, and hands out
// record numbers from a bitmap with one bit per record. Record reads fill the shared buffer in lms
// (recHeader, recData, recBits) and record writes store from it, so a caller must load or set that
// buffer before writing. Header counts are read if not yet known, changed in memory and written
// back at once. Bitmap work goes through a single cached block, and bitmapFreeFrom remembers where
// a search for a clear bit may start.
void lms_encode_data_header(const LmsDataHeader& h, uint8_t out[LmsDataHeaderSize]) {
    std::memset(out, 0, LmsDataHeaderSize);
    put16(out + 0, h.version);
    put16(out + 2, h.revision);
    put32(out + 4, h.maxRecordNo);
    put32(out + 8, h.userEntriesTotal);
    put32(out + 12, h.lastChange);
    put32(out + 16, h.userEntriesDeleted);
    put32(out + 20, h.lastDelete);
    put32(out + 24, h.totalEntries);
    put32(out + 28, h.totalDeleted);
}

void lms_decode_data_header(const uint8_t* in, LmsDataHeader* h) {
    h->version = get16(in + 0);
    h->revision = get16(in + 2);
    h->maxRecordNo = get32(in + 4);
    h->userEntriesTotal = get32(in + 8);
    h->lastChange = get32(in + 12);
    h->userEntriesDeleted = get32(in + 16);
    h->lastDelete = get32(in + 20);
    h->totalEntries = get32(in + 24);
    h->totalDeleted = get32(in + 28);
}

ErrCode LmsReadDataHeader(LmsHandle* lms) {
    int32_t remembered = lms->data.maxRecordNo;
    uint8_t b[LmsDataHeaderSize] = {};
    // A header size of 0 falls back to the full size, and the outer minimum keeps a larger stated
    // size from overrunning b.
    int32_t size = std::min<int32_t>(
        lms->control.dataHdrSize ? lms->control.dataHdrSize : LmsDataHeaderSize, LmsDataHeaderSize);
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->DataFD, 0, b, size, &got);
    // The first 8 bytes hold version, revision and maxRecordNo, the least that is accepted. A
    // header cut off after them still decodes, with the absent counts as 0 because b was zeroed.
    if (rc || got < 8) {
        lms->LastFile = "lms.dta";
        return LmsErrFileHeaderUnreadable;
    }
    lms_decode_data_header(b, &lms->data);
    // Allocation raises maxRecordNo in memory before the header is written, so a reread must not
    // lower it: with 12 remembered and 10 in the file, 12 stays.
    if (lms->data.maxRecordNo < remembered) lms->data.maxRecordNo = remembered;
    lms->dataHeaderKnown = true;
    return 0;
}

ErrCode LmsDataHeaderCurrent(LmsHandle* lms) {
    return lms->dataHeaderKnown ? 0 : LmsReadDataHeader(lms);
}

ErrCode LmsWriteDataHeader(LmsHandle* lms) {
    uint8_t b[LmsDataHeaderSize];
    lms_encode_data_header(lms->data, b);
    ErrCode rc = LmsWriteRaw(lms, lms->DataFD, 0, b, LmsDataHeaderSize);
    // The write itself clears dataHeaderKnown, since offset 0 lies in the header. It is set again
    // after success; after a failure the next user reads the header from the file.
    lms->dataHeaderKnown = rc == 0;
    return rc;
}

// The deltas may be negative. Deleting an entry passes -1 and 1, so 10 total and 2 deleted become
// 9 and 3. The user counts follow only when flags carries LmsFlagUserEntry.
ErrCode LmsDataHeaderCount(LmsHandle* lms, int32_t dTotal, int32_t dDeleted, int32_t flags) {
    if (ErrCode rc = LmsDataHeaderCurrent(lms)) return rc;
    LmsDataHeader& h = lms->data;
    h.totalEntries = wrap_add(h.totalEntries, dTotal);
    h.totalDeleted = wrap_add(h.totalDeleted, dDeleted);
    if (flags & LmsFlagUserEntry) {
        h.userEntriesTotal = wrap_add(h.userEntriesTotal, dTotal);
        h.userEntriesDeleted = wrap_add(h.userEntriesDeleted, dDeleted);
    }
    if (dTotal) h.lastChange = lms_now();
    if (dDeleted) h.lastDelete = lms_now();
    return LmsWriteDataHeader(lms);
}

// Record numbers start at 1. With a 32-byte header and 100-byte records, record 3 starts at 32 + 2
// * 100 = 232. The cast comes before the multiplication so that offsets in large files do not
// overflow 32 bits.
int64_t lms_record_offset(const LmsHandle* lms, int32_t recordNo) {
    return lms->control.dataHdrSize + static_cast<int64_t>(recordNo - 1) * lms->recordSize;
}

// A record is a 16-byte header, the entry data, and then the folder bits starting at entrySize.
static void decode_record(LmsHandle* lms, const uint8_t* b) {
    lms->recHeader.refno = get32(b);
    lms->recHeader.time = get32(b + 4);
    lms->recHeader.changeCount = get32(b + 8);
    lms->recHeader.flags = get32(b + 12);
    std::memcpy(lms->recData.data(), b + 16, lms->recData.size());
    std::memcpy(lms->recBits.data(), b + lms->entrySize, lms->recBits.size());
}

// Reads record recordNo into the record buffer; 3501:116 past the end.
ErrCode LmsReadRecord(LmsHandle* lms, int32_t recordNo) {
    if (recordNo < 1) return LmsErrNoEntry;
    // Zeroed first, so a record that the file holds only in part decodes with zeros in the part
    // not read.
    std::vector<uint8_t> b(static_cast<size_t>(lms->recordSize), 0);
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->DataFD, lms_record_offset(lms, recordNo), b.data(),
                            lms->recordSize, &got);
    if (rc) return rc;
    decode_record(lms, b.data());
    return 0;
}

// Looks the refno up in the index and loads the record found there. It does not compare the loaded
// refno with the one asked for, so callers that care check recHeader.refno themselves.
ErrCode LmsReadEntry(LmsHandle* lms, int32_t refno, int32_t* recordNo) {
    int32_t rec = -1;
    if (ErrCode rc = LmsRefnoToRecord(lms, refno, &rec)) return rc;
    if (recordNo) *recordNo = rec;
    if (rec == 0) return LmsErrNoEntry;
    ErrCode rc = LmsReadRecord(lms, rec);
    if (rc == LmsErrEndOfFile) {
        // The index names a record past the end as this handle sees the file, so the file is
        // reopened and read once more before the entry is reported as absent.
        if ((rc = LmsReOpen(lms, &lms->DataFD))) return rc;
        rc = LmsReadRecord(lms, rec);
        if (rc == LmsErrEndOfFile) return LmsErrNoEntry;
    }
    return rc;
}

static void encode_header(const LmsEntryHeader& h, uint8_t* b) {
    put32(b, h.refno);
    put32(b + 4, h.time);
    put32(b + 8, h.changeCount);
    put32(b + 12, h.flags);
}

ErrCode LmsWriteEntryHeader(LmsHandle* lms, int32_t recordNo) {
    uint8_t b[16];
    encode_header(lms->recHeader, b);
    return LmsWriteRaw(lms, lms->DataFD, lms_record_offset(lms, recordNo), b, 16);
}

// Writes header and data but leaves the folder bits in the file alone, so recBits need not be
// loaded.
ErrCode LmsWriteEntry(LmsHandle* lms, int32_t recordNo) {
    std::vector<uint8_t> b(static_cast<size_t>(lms->entrySize));
    encode_header(lms->recHeader, b.data());
    std::memcpy(b.data() + 16, lms->recData.data(), lms->recData.size());
    return LmsWriteRaw(lms, lms->DataFD, lms_record_offset(lms, recordNo), b.data(),
                       lms->entrySize);
}

ErrCode LmsWriteRecord(LmsHandle* lms, int32_t recordNo) {
    std::vector<uint8_t> b(static_cast<size_t>(lms->recordSize));
    encode_header(lms->recHeader, b.data());
    std::memcpy(b.data() + 16, lms->recData.data(), lms->recData.size());
    std::memcpy(b.data() + lms->entrySize, lms->recBits.data(), lms->recBits.size());
    return LmsWriteRaw(lms, lms->DataFD, lms_record_offset(lms, recordNo), b.data(),
                       lms->recordSize);
}

// Reads bitmap block b into the block buffer; past the end reads as zeros.
static ErrCode read_bitmap_block(LmsHandle* lms, int32_t block) {
    if (lms->bitmapBlockKnown && lms->bitmapBlockNo == block) return 0;
    lms->bitmapBlockKnown = false;
    std::fill(lms->bitmapBlock.begin(), lms->bitmapBlock.end(), 0);
    int32_t got = 0;
    ErrCode rc = LmsReadRaw(lms, lms->BitmapFD, static_cast<int64_t>(block) * 512,
                            lms->bitmapBlock.data(), 512, &got);
    // A block past the end counts as all free, which lets allocation extend the bitmap.
    if (rc == LmsErrEndOfFile)
        got = 0;
    else if (rc)
        return rc;
    lms->bitmapBlockNo = block;
    lms->bitmapBytesRead = got;
    lms->bitmapBlockKnown = true;
    return 0;
}

static ErrCode write_bitmap_block(LmsHandle* lms) {
    // LmsWriteRaw resets bitmapFreeFrom to 0 for this file. The value is put back after success,
    // or the next allocation would search from block 0 again.
    int32_t freeFrom = lms->bitmapFreeFrom;
    ErrCode rc = LmsWriteRaw(lms, lms->BitmapFD, static_cast<int64_t>(lms->bitmapBlockNo) * 512,
                             lms->bitmapBlock.data(), 512);
    // The file now holds the buffer (the write forgot what was known).
    lms->bitmapBlockKnown = rc == 0;
    if (rc == 0) lms->bitmapFreeFrom = freeFrom;
    return rc;
}

// Takes the lowest clear bit and writes it before returning the number. In block 1, byte 2 with
// value 7 gives k = 3, so the record is 4096 + 16 + 3 + 1 = 4116.
ErrCode LmsBitmapAllocRecord(LmsHandle* lms, int32_t* recordNo) {
    for (int32_t block = std::max(lms->bitmapFreeFrom, 0);; ++block) {
        if (ErrCode rc = read_bitmap_block(lms, block)) return rc;
        for (int32_t i = 0; i < 512; ++i) {
            uint8_t byte = lms->bitmapBlock[static_cast<size_t>(i)];
            if (byte == 255) continue;
            int k = 0;
            while (byte & (1 << k))
                ++k;
            lms->bitmapBlock[static_cast<size_t>(i)] = static_cast<uint8_t>(byte | (1 << k));
            if (ErrCode rc = write_bitmap_block(lms)) return rc;
            *recordNo = block * 4096 + i * 8 + k + 1;
            return 0;
        }
        lms->bitmapFreeFrom = block + 1;
        // Stops while the record number still fits in 32 bits.
        if (block >= (INT32_MAX / 4096) - 1) return LmsErrWrite;
    }
}

ErrCode LmsBitmapSetRecord(LmsHandle* lms, int32_t recordNo, int32_t used) {
    if (recordNo < 1) return LmsErrBadArgument;
    int32_t n = recordNo - 1;
    if (ErrCode rc = read_bitmap_block(lms, n / 4096)) return rc;
    // Record 4097 gives n = 4096, which is block 1, byte 0, bit 0.
    uint8_t& byte = lms->bitmapBlock[static_cast<size_t>((n % 4096) / 8)];
    if (used)
        byte = static_cast<uint8_t>(byte | (1 << (n % 8)));
    else
        byte = static_cast<uint8_t>(byte & ~(1 << (n % 8)));
    ErrCode rc = write_bitmap_block(lms);
    // The freed bit may lie below the search start, where allocation would otherwise pass it over.
    if (!used) lms->bitmapFreeFrom = std::min(lms->bitmapFreeFrom, n / 4096);
    return rc;
}

// Bits count from the lowest in each byte, so n = 10 is bit 2 of byte 1. The range of n is the
// caller's to check.
void LmsBitSet(uint8_t* bits, int32_t n, int32_t on) {
    if (on)
        bits[n / 8] = static_cast<uint8_t>(bits[n / 8] | (1 << (n % 8)));
    else
        bits[n / 8] = static_cast<uint8_t>(bits[n / 8] & ~(1 << (n % 8)));
}

// A set bit gives -1, not 1, so test the result against 0.
void LmsBitTest(const uint8_t* bits, int32_t n, int32_t* isSet) {
    *isSet = (bits[n / 8] >> (n % 8)) & 1 ? -1 : 0;
}
