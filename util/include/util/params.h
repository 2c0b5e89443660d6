// Parameter tables: static tables of ParEntry rows that describe values in
// a base record (or at absolute addresses), with one engine that reads and
// sets them in raw or text form, applies parameter files ("name: value" or
// "name = value" lines, optionally in a "[section]"), writes changed values
// back into a file and dumps a table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/api.h"
#include "util/err_params.h"
#include "util/errcode.h"

struct Stream;

// Row flags.
constexpr uint32_t kParNotReadable = 0x0001;
constexpr uint32_t kParNotSettable = 0x0002;
constexpr uint32_t kParListed = 0x0004;      // taken from files, written back by refresh
constexpr uint32_t kParChangeMarks = 0x1E00; // bits 9-12

// Call flags (a 32-bit word passed by pointer; NULL means 0).
constexpr uint32_t kParText = 0x01;       // values are text: parse on set, format on get
constexpr uint32_t kParIgnoreCase = 0x02; // names compare ignoring the case of A-Z
constexpr uint32_t kParListedOnly = 0x04; // dump: only listed rows, "name : value"
constexpr uint32_t kParOverride = 0x08;   // ignore not-readable and not-settable
constexpr uint32_t kParAllListed = 0x10;  // treat every row as listed
constexpr uint32_t kParReportAll = 0x20;  // section reading: report every line
// Change marks in the call flags are ORed into a row on every successful set.

// Value types.
enum ParType : int16_t {
    kParInt16 = 1,
    kParInt32 = 2,
    kParLong = 3,
    kParChars = 4,    // char array of `size` bytes at place
    kParCharPtr = 5,  // pointer to a buffer of `size` bytes
    kParBool = 7,     // 32-bit, -1 true, 0 false
    kParTable = 8,    // place points to a nested table
    kParHeapText = 9, // ParHeapText at place
    kParInt8 = 11,
    kParOwner = 10, // handled by the owner's callback (so is any other type)
};

constexpr uint32_t kParEnd = 0xFFFFFFFFu; // id of the row that ends a table

struct ParEntry {
    uint32_t id;   // class << 16 | number; 0: found by name only
    uint32_t mask; // 0: match id only; else (requested & mask) == id
    uint32_t flags;
    const char* name; // NULL: no name
    int16_t type;
    uintptr_t place; // offset in the base record, or an address without one
    uint16_t size;   // text types: buffer size including the NUL
};

// A text in its own heap block (MemAlloc) and the size of that block.
struct ParHeapText {
    char* text;
    uint16_t size;
};

// Owner callback for the types the engine does not handle: the row, the
// base record, the value (set) or output buffer (get), its size and the call
// flags. Returns 0 or an ErrCode; 3504:5 means "no text form".
using ParCallback = ErrCode(TBXAPI*)(ParEntry* row, void* base, void* value, int32_t size,
                                     uint32_t flags);
// Receives the failures of section reading (and every line with
// kParReportAll): 1, the line's code, the line, its number from 1.
using ParErrorCallback = void(TBXAPI*)(int32_t kind, ErrCode code, const char* line,
                                       int32_t lineNumber);

// Error codes of class 3504: util/err_params.h. Run-time failures (no
// memory, a file that cannot be read or written, a number that does not
// parse or does not fit) are class-2001 codes (err_runtime).

TBX_EXPORT ParEntry* TBXAPI ParNumLocate(ParEntry* table, uint32_t id);
TBX_EXPORT ParEntry* TBXAPI ParNameLocate(ParEntry* table, const char* name, uint32_t* flags);
TBX_EXPORT ErrCode TBXAPI ParSet(ParEntry* row, void* base, void* value, int32_t size,
                                 uint32_t* flags, ParCallback cb);
TBX_EXPORT ErrCode TBXAPI ParNumSet(ParEntry* table, uint32_t id, void* base, int16_t type,
                                    void* value, int32_t size, uint32_t* flags, ParCallback cb);
TBX_EXPORT ErrCode TBXAPI ParNameSet(ParEntry* table, const char* name, void* base, int16_t type,
                                     void* value, int32_t size, uint32_t* flags, ParCallback cb);
TBX_EXPORT ErrCode TBXAPI ParGet(ParEntry* row, void* base, void* out, int32_t outSize,
                                 uint32_t* flags, ParCallback cb);
TBX_EXPORT ErrCode TBXAPI ParNumGet(ParEntry* table, uint32_t id, void* base, int16_t type,
                                    void* out, int32_t outSize, uint32_t* flags, ParCallback cb);
// Applies one "name: value" / "name = value" line; '#' starts a comment,
// unknown names and lines without a separator are ignored. Adds kParText to
// *flags.
TBX_EXPORT ErrCode TBXAPI ParSetLine(ParEntry* table, void* base, const char* line, uint32_t* flags,
                                     ParCallback cb);
// Applies every line of a file; failing lines are skipped. Returns 0.
TBX_EXPORT ErrCode TBXAPI ParRead(ParEntry* table, void* base, Stream* in, uint32_t* flags,
                                  ParCallback cb);
// Applies the lines of the first section whose "[" line begins with the
// section name (compared with case), up to the next "[" line. Returns 0.
TBX_EXPORT ErrCode TBXAPI ParSectionRead(ParEntry* table, void* base, Stream* in,
                                         const char* section, uint32_t* flags, ParCallback cb,
                                         ParErrorCallback onError);
// Writes the listed, changed rows with ids in fromId..toId (both 0: all
// rows) into the parameter file: their lines are replaced, missing ones
// appended, and their change marks cleared. The file is replaced whole
// (a new file beside it, then a rename), so a failure leaves the old one.
TBX_EXPORT ErrCode TBXAPI ParRefresh(ParEntry* table, void* base, const char* file, uint32_t* flags,
                                     uint32_t fromId, uint32_t toId, ParCallback cb);
// One line per row: "%-*s : value" for listed rows with kParListedOnly,
// else "%8ld (%-*s) : value". widthMode 0: the name width grows to the
// longest name met; below 0: it starts at the first name's length; above 0:
// it stays nameWidth. Returns 0.
TBX_EXPORT ErrCode TBXAPI ParDump(ParEntry* table, int32_t reserved, int16_t nameWidth,
                                  int16_t widthMode, void* base, Stream* out, uint32_t* flags,
                                  ParCallback cb);
// Clears in every row the flag bits given by marks (low 16 bits) and the
// further marks (high 16 bits). Returns 0.
TBX_EXPORT ErrCode TBXAPI ParResetFlags(ParEntry* table, uint32_t* marks);

// The last failure that the engine returned (0 before the first).
ErrCode ParLastError();

// Memory forms of the file readers, for tests and fuzzing: data holds the
// whole file. They behave as ParRead and ParSectionRead on a stream of it.
ErrCode ParReadText(ParEntry* table, void* base, std::string_view data, uint32_t* flags,
                    ParCallback cb);
ErrCode ParSectionReadText(ParEntry* table, void* base, std::string_view data, const char* section,
                           uint32_t* flags, ParCallback cb, ParErrorCallback onError);
// Splits one line into its trimmed name and value: false for a comment or a
// line without ':' or '='.
bool ParSplitLine(std::string_view line, std::string_view* name, std::string_view* value);
// The file that ParRefresh would write, given the old file's contents (or
// none) — the same routine that ParRefresh uses. Clears no marks.
ErrCode ParRefreshText(ParEntry* table, void* base, const std::string* oldData, uint32_t* flags,
                       uint32_t fromId, uint32_t toId, ParCallback cb, std::string* newData);
