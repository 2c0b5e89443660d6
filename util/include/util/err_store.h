// Codes of the local message store (class 3501, severity 0). Each has a
// text in every catalogue language; msgsys/tests/catalogue_files_test.cpp
// checks this list against the catalogue files.
#pragma once
#include "util/errcode.h"

// Builds the codes that report local message store conditions and gathers them in one table. The
// helper packs class 3501 and a number into a code with zero severity bits, so number 1 gives
// 0x0DAD0001. Severity 0 does not mean success here: a caller must compare the whole code with 0,
// as err_severity gives 0 for both. Numbers are cut to 16 bits, so 65537 would give the same code
// as 1.
constexpr ErrCode lms_err(uint32_t number) {
    return err_make(ErrMessage, ClassStore, number);
}

inline constexpr ErrCode LmsErrBadArgument = lms_err(1);
inline constexpr ErrCode LmsErrStoreExists = lms_err(3);
inline constexpr ErrCode LmsErrBadFileHeader = lms_err(5); // wrong version or checksum
inline constexpr ErrCode LmsErrBadHandle = lms_err(6);
// Number 7 also exists in class 3502 (UaErrReadOnly), so err_number alone is ambiguous: the full
// codes are 0x0DAD0007 and 0x0DAE0007.
inline constexpr ErrCode LmsErrReadOnly = lms_err(7);
inline constexpr ErrCode LmsErrAlreadyOpen = lms_err(8);
inline constexpr ErrCode LmsErrNotOpen = lms_err(9);
inline constexpr ErrCode LmsErrNoPath = lms_err(10);
inline constexpr ErrCode LmsErrBadRefno = lms_err(11);     // out of range or in use
inline constexpr ErrCode LmsErrBadOperation = lms_err(12); // operation, position or mode
inline constexpr ErrCode LmsErrNoStore = lms_err(13);
inline constexpr ErrCode LmsErrLocked = lms_err(14);
inline constexpr ErrCode LmsErrNotRegenerating = lms_err(15);
inline constexpr ErrCode LmsErrTruncationTest = lms_err(16);
inline constexpr ErrCode LmsErrCancelled = lms_err(17);
inline constexpr ErrCode LmsErrNoEntry = lms_err(30);
inline constexpr ErrCode LmsErrFreeRecord = lms_err(34);
inline constexpr ErrCode LmsErrNotOpenForWriting = lms_err(35);
inline constexpr ErrCode LmsErrFolderNameTooLong = lms_err(40);
inline constexpr ErrCode LmsErrDescriptionTooLong = lms_err(41);
inline constexpr ErrCode LmsErrFolderExists = lms_err(42);
inline constexpr ErrCode LmsErrBadFolder = lms_err(43);
inline constexpr ErrCode LmsErrNoFolder = lms_err(44);
inline constexpr ErrCode LmsErrFolderNameEmpty = lms_err(46);
inline constexpr ErrCode LmsErrFolderNameChar = lms_err(47);
inline constexpr ErrCode LmsErrFileLocked = lms_err(52);
inline constexpr ErrCode LmsErrTooManyOpen = lms_err(60);     // folders or headers
inline constexpr ErrCode LmsErrBadFolderHandle = lms_err(61); // folder or header handle
inline constexpr ErrCode LmsErrFixedFolder = lms_err(72);     // ALL and DELETED
inline constexpr ErrCode LmsErrBadOpenMode = lms_err(110);
// Distinct from err_runtime(EACCES), which is 0x87D1000D with its own class and severity; a test
// for one never matches the other.
inline constexpr ErrCode LmsErrAccessDenied = lms_err(111);
inline constexpr ErrCode LmsErrFileNotFound = lms_err(112);
// The code stays 0x0DAD0071 whatever the run-time error was, so comparing codes cannot tell such
// failures apart.
inline constexpr ErrCode LmsErrFile = lms_err(113); // other run-time error, number in argument 1
inline constexpr ErrCode LmsErrWrite = lms_err(114);
inline constexpr ErrCode LmsErrRead = lms_err(115);
inline constexpr ErrCode LmsErrEndOfFile = lms_err(116);
inline constexpr ErrCode LmsErrFileExists = lms_err(117);
inline constexpr ErrCode LmsErrFileHeaderUnreadable = lms_err(118);

// Kept by hand in ascending order of number: a new constant must be added here too, or a check
// that walks this list does not cover it. An index is not an error number, since the numbering has
// gaps: StoreErrors[1] is number 3.
inline constexpr ErrCode StoreErrors[] = {
    LmsErrBadArgument,
    LmsErrStoreExists,
    LmsErrBadFileHeader,
    LmsErrBadHandle,
    LmsErrReadOnly,
    LmsErrAlreadyOpen,
    LmsErrNotOpen,
    LmsErrNoPath,
    LmsErrBadRefno,
    LmsErrBadOperation,
    LmsErrNoStore,
    LmsErrLocked,
    LmsErrNotRegenerating,
    LmsErrTruncationTest,
    LmsErrCancelled,
    LmsErrNoEntry,
    LmsErrFreeRecord,
    LmsErrNotOpenForWriting,
    LmsErrFolderNameTooLong,
    LmsErrDescriptionTooLong,
    LmsErrFolderExists,
    LmsErrBadFolder,
    LmsErrNoFolder,
    LmsErrFolderNameEmpty,
    LmsErrFolderNameChar,
    LmsErrFileLocked,
    LmsErrTooManyOpen,
    LmsErrBadFolderHandle,
    LmsErrFixedFolder,
    LmsErrBadOpenMode,
    LmsErrAccessDenied,
    LmsErrFileNotFound,
    LmsErrFile,
    LmsErrWrite,
    LmsErrRead,
    LmsErrEndOfFile,
    LmsErrFileExists,
    LmsErrFileHeaderUnreadable,
};
