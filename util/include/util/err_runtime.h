// Run-time errors (class 2001): the number is the run-time error number of
// an errno value. Each number of RuntimeNumbers has a text in every
// catalogue language (msgsys/tests/catalogue_files_test.cpp).
#pragma once
#include <cerrno>

#include "util/errcode.h"

// Number of a run-time error whose errno value has no portable number.
constexpr uint32_t RuntimeUnknown = 0xFFFFu;

// The run-time error number of an errno value. Codes and catalogue texts use
// one numbering on every target, the one of the Windows C run time (2 no such
// file, 9 bad handle, 13 access denied, ...); errno values of other platforms
// are mapped to it. 0 and values without a counterpart give RuntimeUnknown,
// never 0. Compare codes with err_runtime(EXXX), not numbers with EXXX.
constexpr uint32_t err_runtime_number(int errnum) {
    switch (errnum) {
    case EPERM:
        return 1;
    case ENOENT:
        return 2;
    case ESRCH:
        return 3;
    case EINTR:
        return 4;
    case EIO:
        return 5;
    case ENXIO:
        return 6;
    case E2BIG:
        return 7;
    case ENOEXEC:
        return 8;
    case EBADF:
        return 9;
    case ECHILD:
        return 10;
    case EAGAIN:
        return 11;
    case ENOMEM:
        return 12;
    case EACCES:
        return 13;
    case EFAULT:
        return 14;
    case EBUSY:
        return 16;
    case EEXIST:
        return 17;
    case EXDEV:
        return 18;
    case ENODEV:
        return 19;
    case ENOTDIR:
        return 20;
    case EISDIR:
        return 21;
    case EINVAL:
        return 22;
    case ENFILE:
        return 23;
    case EMFILE:
        return 24;
    case ENOTTY:
        return 25;
    case EFBIG:
        return 27;
    case ENOSPC:
        return 28;
    case ESPIPE:
        return 29;
    case EROFS:
        return 30;
    case EMLINK:
        return 31;
    case EPIPE:
        return 32;
    case EDOM:
        return 33;
    case ERANGE:
        return 34;
    case EDEADLK:
        return 36;
    case ENAMETOOLONG:
        return 38;
    case ENOLCK:
        return 39;
    case ENOSYS:
        return 40;
    case ENOTEMPTY:
        return 41;
    case EILSEQ:
        return 42;
    case ELOOP:
        return 114;
    case ENOTSUP:
        return 129;
    case EOVERFLOW:
        return 132;
    case ETIMEDOUT:
        return 138;
    case ETXTBSY:
        return 139;
    default:
        return RuntimeUnknown;
    }
}

// Every run-time error number that err_runtime_number can give (the
// catalogues hold a text for each).
inline constexpr uint16_t RuntimeNumbers[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17, 18,  19,  20,  21,  22,  23,
    24, 25, 27, 28, 29, 30, 31, 32, 33, 34, 36, 38, 39, 40, 41, 42, 114, 129, 132, 138, 139, 0xFFFF,
};

// A run-time error (class 2001) from an errno value; errno 0 never becomes
// success.
constexpr ErrCode err_runtime(int errnum, uint32_t severity = ErrError) {
    return err_make(severity, ClassRuntime, err_runtime_number(errnum));
}
