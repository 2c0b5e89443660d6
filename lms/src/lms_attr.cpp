// Store attributes (class 3501), store information and the dump.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "lms_internal.h"
#include "lms_os.h"
#include "msgsys/msgsys.h"
#include "util/qvtime.h"

namespace {

// Reads, sets and prints the attributes of a store handle from one table, kRows. LmsWAttr and
// LmsRAttr look up a row by number and let its Type choose the binary or text form; the helpers
// then map the number to a member of the handle. LmsDump prints each row through get_text, the
// same path as a read as text. LmsInfo reports on the headers held in the handle and tries to open
// the store's files, and LmsGetMessage fills message arguments from the handle.
enum class Type { N16, N32, Bool, Text, Fixed, Callback };

struct Row {
    int32_t number; // -1: no attribute id, dump only
    const char* name;
    Type type;
    bool settable;
};

// The order is the order of the dump; lookups go by number. A new row also needs its case in the
// helper for its type: field32 or get_number for numbers and booleans, text_field for text,
// callback_value for callbacks.
const Row kRows[] = {
    {0, "Version", Type::N16, false},
    {1, "Revision", Type::N16, false},
    {5, "LastFile", Type::Text, false},
    {2, "Errcode", Type::N32, false},
    {3, "Errno", Type::N32, false},
    {8, "LastFuncName", Type::Fixed, false},
    {9, "LastFuncNumber", Type::N32, false},
    {4, "ErrorText", Type::Text, false},
    {7, "DbRevision", Type::N16, false},
    {10, "TraceFunction", Type::Callback, true},
    {13, "TraceFile", Type::Callback, true},
    {11, "TraceLevel", Type::N32, true},
    {12, "TraceText", Type::Text, true},
    {14, "Wormhole", Type::Callback, true},
    {36, "Disk space", Type::Callback, false},
    {15, "WormText", Type::Text, true},
    {17, "NumWrites", Type::N32, false},
    {18, "NumReads", Type::N32, false},
    {19, "LastFolder", Type::N32, false},
    {20, "MaxOpenFolders", Type::N32, false},
    {21, "CacheTime", Type::N32, true},
    {26, "LockTimeOut", Type::N32, true},
    {23, "NumSysFolders", Type::N16, false},
    {22, "MaxFolders", Type::N16, false},
    {24, "DataSize", Type::N16, false},
    {25, "ApplVers", Type::N16, true},
    {34, "Umask", Type::N16, true},
    {27, "Regenerate", Type::Bool, true},
    {32, "Fld-Autocreate", Type::Bool, true},
    {28, "HDR-Write-Use-Cache", Type::Bool, true},
    {29, "HDR-Read-Use-Cache", Type::Bool, true},
    {30, "INX-Cache", Type::Bool, true},
    {31, "INX-Cache-Size", Type::N32, true},
    {33, "Commit-Strategy", Type::N32, true},
    {35, "Cancel", Type::Bool, true},
    {-1, "Open", Type::Bool, false},
    {-2, "Path", Type::Text, false},
    {-3, "CntrlFD", Type::N32, false},
    {-4, "InxFD", Type::N32, false},
    {-5, "DataFD", Type::N32, false},
    {-6, "BitmapFD", Type::N32, false},
    {-7, "FldInxFD", Type::N32, false},
    {-8, "LastFd", Type::N32, false},
    {-9, "DefaultFileMode", Type::N32, false},
    {-10, "Access", Type::N32, false},
    {-11, "LastFolderNumber", Type::N32, false},
};

// A number without a row, such as 6 or 16, gives null, which the callers report as kParErrNoRow.
const Row* find_row(int32_t number) {
    for (const Row& r : kRows)
        if (r.number == number) return &r;
    return nullptr;
}

// Numeric and boolean fields by row number.
int32_t* field32(LmsHandle* lms, int32_t n) {
    switch (n) {
    case 2:
        return &lms->Errcode;
    case 3:
        return &lms->Errno;
    case 9:
        return &lms->LastFuncNumber;
    case 11:
        return &lms->TraceLevel;
    case 17:
        return &lms->NumWrites;
    case 18:
        return &lms->NumReads;
    case 19:
    case -11:
        return &lms->LastFolder;
    case 20:
        return &lms->MaxOpenFolders;
    case 21:
        return &lms->CacheTime;
    case 26:
        return &lms->LockTimeOut;
    case 27:
        return &lms->Regenerate;
    case 32:
        return &lms->FldAutocreate;
    case 28:
        return &lms->HdrWriteUseCache;
    case 29:
        return &lms->HdrReadUseCache;
    case 30:
        return &lms->InxCache;
    case 31:
        return &lms->InxCacheSize;
    case 33:
        return &lms->CommitStrategy;
    case 35:
        return &lms->Cancel;
    case -1:
        return &lms->Open;
    case -9:
        return &lms->DefaultFileMode;
    default:
        return nullptr;
    }
}

int32_t get_number(LmsHandle* lms, int32_t n) {
    // Numbers not covered by field32 go on to the switch below, which widens or derives them from
    // other members.
    if (int32_t* p = field32(lms, n)) return *p;
    switch (n) {
    case 0:
        return lms->Version;
    case 1:
        return lms->Revision;
    case 7:
        return lms->control.revision;
    case 23:
        return lms->control.numSysFolders;
    case 22:
        return lms->control.maxFolders;
    case 24:
        return lms->control.dataRecordSize;
    case 25:
        // With the store open or being regenerated, the control header's version counts; before
        // that, the one set on the handle.
        return lms->Open || lms->Regenerate ? lms->control.applVersion : lms->ApplVers;
    case 34:
        return lms->Umask;
    case -3:
        return lms->CntrlFD;
    case -4:
        return lms->InxFD;
    case -5:
        return lms->DataFD;
    case -6:
        return lms->BitmapFD;
    case -7:
        return lms->FldInxFD;
    case -8:
        return lms->LastFd;
    case -10:
        return lms->Access;
    default:
        return 0;
    }
}

void set_number(LmsHandle* lms, int32_t n, int32_t v) {
    // Both copies are written, so get_number returns the new value whether the store is open or
    // not.
    if (n == 25) {
        lms->ApplVers = v;
        lms->control.applVersion = static_cast<int16_t>(v);
        return;
    }
    if (n == 34) {
        lms->Umask = static_cast<int16_t>(v);
        return;
    }
    if (int32_t* p = field32(lms, n)) {
        int32_t old = *p;
        *p = v;
        // The index cache is emptied when it goes from off to on, so entries from before it was
        // switched off are not used again, and on each write of its size, even an unchanged one.
        // Switching it off leaves the entries alone.
        if ((n == 30 && v && !old) || n == 31) LmsInxCacheClear(lms);
    }
}

// get_text, LmsWAttr and LmsRAttr use the result without a null check, so each row of type Text
// must have a case here.
std::string* text_field(LmsHandle* lms, int32_t n) {
    switch (n) {
    case 5:
        return &lms->LastFile;
    case 4:
        return &lms->ErrorText;
    case 12:
        return &lms->TraceText;
    case 15:
        return &lms->WormText;
    case -2:
        return &lms->Path;
    default:
        return nullptr;
    }
}

uintptr_t callback_value(LmsHandle* lms, int32_t n) {
    switch (n) {
    case 10:
        return reinterpret_cast<uintptr_t>(lms->TraceFunction);
    case 13:
        // Going through uint32_t keeps a negative value from being widened with sign bits: -1
        // prints as 0xffffffff, also where pointers have 64 bits.
        return static_cast<uint32_t>(lms->TraceFile);
    case 14:
        return reinterpret_cast<uintptr_t>(lms->Wormhole);
    default:
        return 0;
    }
}

ErrCode put_text(const std::string& text, void* buf, int32_t size) {
    // The terminator must fit as well: even empty text needs 1 byte, and a size of 0 or less fails
    // for any text.
    if (static_cast<int64_t>(text.size()) >= size) return par_error(kParErrTooLong);
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

bool ci_equal(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // toupper is undefined for negative values other than EOF, which a plain char above 127
        // could be; hence the casts.
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
        if (!*a) return true;
    }
}

// True is stored as -1. The whole text has to match one of the words, so "2" or "on " gives
// kParErrBadBoolean and leaves *v untouched.
ErrCode parse_bool(const char* t, int32_t* v) {
    static const char* const yes[] = {"TRUE", "YES", "1", "ON"};
    static const char* const no[] = {"FALSE", "NO", "0", "OFF"};
    for (const char* w : yes)
        if (ci_equal(t, w)) return *v = -1, 0;
    for (const char* w : no)
        if (ci_equal(t, w)) return *v = 0, 0;
    return par_error(kParErrBadBoolean);
}

ErrCode get_text(LmsHandle* lms, const Row& r, std::string* out) {
    char b[64];
    switch (r.type) {
    case Type::N16:
    case Type::N32:
        *out = std::to_string(get_number(lms, r.number));
        return 0;
    case Type::Bool:
        *out = get_number(lms, r.number) ? "TRUE" : "FALSE";
        return 0;
    case Type::Text:
        *out = *text_field(lms, r.number);
        return 0;
    case Type::Fixed:
        out->clear();
        return 0;
    case Type::Callback:
        // This one is no member of the handle; it is asked for on each read and is the one row
        // here that can fail.
        if (r.number == 36) {
            int32_t kb = 0;
            if (ErrCode rc = LmsDiskSpace(lms, &kb)) return rc;
            *out = std::to_string(kb);
            return 0;
        }
        std::snprintf(b, sizeof b, "0x%" PRIxPTR, callback_value(lms, r.number));
        *out = b;
        return 0;
    }
    return 0;
}

} // namespace

// Sets one attribute. The checks run from the id to the row to its settable flag, so an unknown id
// is told apart from a read-only one. size is used for text alone: a binary N16 must supply 2
// bytes, an N32 or Bool 4.
TBX_EXPORT ErrCode TBXAPI LmsWAttr(LmsHandle* lms, int32_t attrId, int32_t, const void* value,
                                   int32_t size, const char* flags) {
    LmsCall call(lms, 92, false);
    if (call.status()) return call.status();
    // Bit 0 of the first flag byte selects the text form; null flags mean binary.
    bool asText = flags && (*flags & 1);
    const Row* r =
        (static_cast<uint32_t>(attrId) >> 16) == ClassStore ? find_row(attrId & 0xFFFF) : nullptr;
    // An id carries the class in its upper 16 bits and the row number in the lower 16. The masked
    // number cannot be negative, so the dump-only rows are out of reach from here.
    if (!r || r->number < 0) return call.done(par_error(kParErrNoRow));
    if (!r->settable) return call.done(par_error(kParErrNotSettable));
    // Null is a value for the callbacks, as it takes the function away again. Row 13 needs real
    // data: its value points to 4 bytes.
    if (!value && !(r->type == Type::Callback && r->number != 13))
        return call.done(LmsErrBadArgument);
    const char* text = static_cast<const char*>(value);
    switch (r->type) {
    case Type::N16:
    case Type::N32: {
        int32_t v = 0;
        // Base 0 lets the text choose its notation: "18", "0x12" and "022" all give 18. Text
        // without a number gives 0.
        if (asText)
            v = static_cast<int32_t>(std::strtol(text, nullptr, 0));
        else if (r->type == Type::N16) {
            int16_t s16;
            // Copied rather than read through a cast pointer, since the caller's buffer need not
            // be aligned.
            std::memcpy(&s16, value, 2);
            v = s16;
        } else {
            std::memcpy(&v, value, 4);
        }
        set_number(lms, r->number, v);
        return 0;
    }
    case Type::Bool: {
        int32_t v = 0;
        if (asText) {
            if (ErrCode rc = parse_bool(text, &v)) return call.done(rc);
        } else {
            std::memcpy(&v, value, 4);
        }
        set_number(lms, r->number, v);
        return 0;
    }
    case Type::Text: {
        // A positive size bounds the search for the terminator, so the text may come without one.
        // With size 0 or less it must be terminated.
        std::string* t = text_field(lms, r->number);
        *t = size > 0 ? std::string(text, strnlen(text, static_cast<size_t>(size)))
                      : std::string(text);
        return 0;
    }
    case Type::Fixed:
        return call.done(par_error(kParErrNotSettable));
    case Type::Callback:
        if (asText) return call.done(LmsErrBadOperation);
        // For rows 10 and 14 value is the function's address itself, not a pointer to a variable
        // holding it.
        if (r->number == 10)
            lms->TraceFunction = reinterpret_cast<LmsTraceProc>(const_cast<void*>(value));
        else if (r->number == 14)
            lms->Wormhole = reinterpret_cast<WormholeProc>(const_cast<void*>(value));
        else if (r->number == 13) {
            if (!value) return call.done(LmsErrBadArgument);
            std::memcpy(&lms->TraceFile, value, 4);
        }
        return 0;
    }
    return 0;
}

// The counterpart of LmsWAttr, with the same id layout and flag bit. Each branch checks the buffer
// size before it writes, so a short buffer is left unchanged.
TBX_EXPORT ErrCode TBXAPI LmsRAttr(LmsHandle* lms, int32_t attrId, int32_t, void* buf,
                                   int32_t bufSize, const char* flags) {
    LmsCall call(lms, 84, false);
    if (call.status()) return call.status();
    if (!buf) return call.done(LmsErrBadArgument);
    bool asText = flags && (*flags & 1);
    const Row* r =
        (static_cast<uint32_t>(attrId) >> 16) == ClassStore ? find_row(attrId & 0xFFFF) : nullptr;
    if (!r || r->number < 0) return call.done(par_error(kParErrNoRow));
    if (asText) {
        // Checked before the value is fetched: a shorter buffer is refused even if the text would
        // have fitted, and the disk space is then not asked for.
        if (r->type == Type::Callback && bufSize < 21) return call.done(par_error(kParErrTooLong));
        std::string t;
        if (ErrCode rc = get_text(lms, *r, &t)) return call.done(rc);
        return call.done(put_text(t, buf, bufSize));
    }
    switch (r->type) {
    case Type::N16: {
        if (bufSize < 2) return call.done(par_error(kParErrTooLong));
        // Some members behind N16 rows may have been set from a wider number; the binary form
        // returns the low 16 bits, while the text form prints what get_number gives.
        int16_t v = static_cast<int16_t>(get_number(lms, r->number));
        std::memcpy(buf, &v, 2);
        return 0;
    }
    case Type::N32:
    case Type::Bool: {
        if (bufSize < 4) return call.done(par_error(kParErrTooLong));
        int32_t v = get_number(lms, r->number);
        std::memcpy(buf, &v, 4);
        return 0;
    }
    case Type::Text:
        return call.done(put_text(*text_field(lms, r->number), buf, bufSize));
    case Type::Fixed:
        return call.done(put_text("", buf, bufSize));
    case Type::Callback:
        // These two callback rows carry 32-bit numbers and return 4 bytes. The others return a
        // function address and need the size of a pointer, 8 bytes on a 64-bit system.
        if (r->number == 36 || r->number == 13) {
            if (bufSize < 4) return call.done(par_error(kParErrTooLong));
            int32_t v = r->number == 13 ? lms->TraceFile : 0;
            if (r->number == 36)
                if (ErrCode rc = LmsDiskSpace(lms, &v)) return call.done(rc);
            std::memcpy(buf, &v, 4);
            return 0;
        } else {
            if (bufSize < static_cast<int32_t>(sizeof(uintptr_t)))
                return call.done(par_error(kParErrTooLong));
            uintptr_t v = callback_value(lms, r->number);
            std::memcpy(buf, &v, sizeof v);
            return 0;
        }
    }
    return 0;
}

static ErrCode folder_walk_next(LmsHandle* lms, int32_t cursor, int32_t flags,
                                LmsFolderInfo* info) {
    // LmsFlRead takes its flags through a char pointer, so the low 8 bits are passed on: 256
    // arrives as 0.
    char f = static_cast<char>(flags);
    return LmsFlRead(lms, cursor, &f, info);
}

TBX_EXPORT ErrCode TBXAPI LmsInfo(LmsHandle* lms, Stream* out, const int32_t* flags) {
    LmsCall call(lms, -1);
    if (call.status()) return call.status();
    if (!out) return call.done(LmsErrBadArgument);
    // The walk and the file opens below call into the store; this value is put back at the end so
    // that the report leaves the last function number as it was here.
    int32_t saved = lms->LastFuncNumber;
    // The figures come from the header held in the handle; the control file is not read again for
    // them.
    const LmsControlHeader& c = lms->control;
    StreamPuts("LMS CONTROL FILE:\n", out);
    StreamPrintf(out, "   Version number      : %d\n", c.version);
    StreamPrintf(out, "   Revision number     : %d\n", c.revision);
    StreamPrintf(out, "   Checksum            : %ld\n", static_cast<long>(c.checksum));
    StreamPrintf(out, "   First refno         : %lu\n",
                 static_cast<unsigned long>(static_cast<uint32_t>(c.firstRefno)));
    StreamPrintf(out, "   Max folders         : %d\n", c.maxFolders);
    StreamPrintf(out, "   Num sys folders     : %d\n", c.numSysFolders);
    StreamPrintf(out, "   Application version : %d\n", c.applVersion);
    StreamPrintf(out, "   Last regenerate     : %s\n", QvNiceTime(c.lastRegenerate, 11));
    // A nonzero flag adds the record sizes. The same value is later handed to the folder walk as
    // its read flags.
    if (flags && *flags) {
        StreamPrintf(out, "   Cntrl head size     : %ld\n", static_cast<long>(c.cntrlHeadSize));
        StreamPrintf(out, "   Index hdr size      : %d\n", c.indexHdrSize);
        StreamPrintf(out, "   Data hdr size       : %d\n", c.dataHdrSize);
        StreamPrintf(out, "   Data record size    : %d\n", c.dataRecordSize);
        StreamPrintf(out, "   Fld inx hdr size    : %d\n", c.fldInxHdrSize);
        StreamPrintf(out, "   Fld inx data size   : %d\n", c.fldInxDataSize);
        StreamPrintf(out, "   Fld data hdr size   : %d\n", c.fldDataHdrSize);
    }
    const LmsDataHeader& d = lms->data;
    StreamPuts("LMS DATA FILE:\n", out);
    StreamPrintf(out, "   Version number      : %d\n", d.version);
    StreamPrintf(out, "   Revision number     : %d\n", d.revision);
    StreamPrintf(out, "   MaxRecordNo         : %ld\n", static_cast<long>(d.maxRecordNo));
    StreamPrintf(out, "   Total entries       : %ld\n", static_cast<long>(d.totalEntries));
    StreamPrintf(out, "   UserEntries total   : %ld\n", static_cast<long>(d.userEntriesTotal));
    StreamPrintf(out, "   Total deleted       : %ld\n", static_cast<long>(d.totalDeleted));
    StreamPrintf(out, "   UserEntries deleted : %ld\n", static_cast<long>(d.userEntriesDeleted));
    StreamPrintf(out, "   Last change         : %s\n", QvNiceTime(d.lastChange, 11));
    StreamPrintf(out, "   Last delete         : %s\n", QvNiceTime(d.lastDelete, 11));
    StreamPuts("LMS INX FILE:\n", out);
    StreamPrintf(out, "   Version number      : %d\n", lms->index.version);
    StreamPrintf(out, "   Revision number     : %d\n", lms->index.revision);
    StreamPrintf(out, "   LastRefNo           : %ld\n", static_cast<long>(lms->index.lastRefNo));
    StreamPuts("LOCKED FILES:\n", out);
    // The fixed files come first; the walk below appends one name for each folder it returns.
    std::vector<std::string> names = {"lms.cnt", "lms.inx", "lms.dta", "lms.bit",
                                      "lms.lck", "lms.fld", "lms.tst"};
    LmsFolderInfo info;
    int32_t walkFlags = flags ? *flags : 0;
    // Any nonzero status ends the walk, so an error shortens the list in the same way as the last
    // folder does, and LmsInfo still returns 0.
    for (int32_t cursor = LmsPosFirst; folder_walk_next(lms, cursor, walkFlags, &info) == 0;
         cursor = LmsPosNext)
        names.push_back(lms_folder_file_name(info.number));
    for (const std::string& name : names) {
        int16_t fd = 0;
        ErrCode rc = LmsOpenfile(lms, &fd, lms->Path.c_str(), name.c_str(), 1, true);
        // A file that does not exist is left out without a line. Other failures are printed, and
        // the loop goes on with the next name.
        if (rc == LmsErrFileNotFound) continue;
        if (rc) {
            StreamPrintf(out, "   Unable to check lock on file %s%c%s. Status=%ld\n",
                         lms->Path.c_str(), '\\', name.c_str(), static_cast<long>(rc));
            continue;
        }
        // The store takes no file locks of its own: no file is reported.
        LmsCloseFd(lms, &fd);
    }
    lms->LastFuncNumber = saved;
    return 0;
}

// Makes no LmsCall of its own, unlike LmsInfo; it checks the handle itself and passes its argument
// errors to lms_keep.
TBX_EXPORT ErrCode TBXAPI LmsDump(LmsHandle* lms, Stream* out) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!out) return lms_keep(LmsErrBadArgument);
    StreamPuts("LMS attributes:\n", out);
    for (const Row& r : kRows) {
        // Puts the id together the way LmsRAttr takes it apart: class 3501 and row 11 give 3501 *
        // 65536 + 11 = 229441547. Rows with a negative number have no id and show 0.
        long id = r.number >= 0 ? static_cast<long>(static_cast<uint32_t>(ClassStore) << 16 |
                                                    static_cast<uint32_t>(r.number))
                                : 0;
        StreamPrintf(out, "%8ld (%-20s) : ", id, r.name);
        std::string t;
        // A row that cannot be read prints its status in place of the value, and the dump carries
        // on.
        ErrCode rc = get_text(lms, r, &t);
        if (rc)
            StreamPrintf(out, "<Error %ld>\n", static_cast<long>(rc));
        else
            StreamPrintf(out, "%s\n", t.c_str());
    }
    LmsFlDump(lms, out);
    LmsHdrDump(lms, out);
    return 0;
}

// Prepares the arguments a store message needs and leaves the text itself to MsGetMessage. The
// strings are borrowed from the handle, so the record must not be used after the handle is gone or
// the member has changed.
TBX_EXPORT const char* TBXAPI LmsGetMessage(LmsHandle* lms, MsgRec* msg, int16_t number,
                                            int16_t classAndSeverity) {
    if (!msg) return nullptr;
    // Made unsigned first, so a set top bit does not spread when the value is widened for the
    // comparisons.
    uint16_t cas = static_cast<uint16_t>(classAndSeverity);
    // The class is in the low 12 bits. For any store message the arguments are cleared, so none
    // are left over from an earlier use of the record; for other classes the caller's arguments
    // stay.
    if ((cas & 0xFFF) == ClassStore) {
        msg->argument1 = 0;
        msg->argument2 = 0;
        msg->stringArgument = nullptr;
    }
    // Here the upper 4 bits must be zero as well, and the handle valid; otherwise the arguments
    // stay cleared.
    if (lms_handle_valid(lms) && cas == ClassStore) {
        switch (number) {
        case 13:
            msg->stringArgument = lms->Path.c_str();
            break;
        case 47:
            msg->stringArgument = lms->ErrorText.c_str();
            break;
        case 110:
        case 111:
        case 112:
        case 117:
        case 118:
            msg->stringArgument = lms->LastFile.c_str();
            break;
        case 113:
            msg->argument1 = lms->Errno;
            break;
        default:
            break;
        }
    }
    return MsGetMessage(msg, static_cast<uint16_t>(number), cas);
}
