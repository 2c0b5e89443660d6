// Codes of the parameter tables and parameter files (class 3504, severity
// 0). Each has a text in every catalogue language
// (msgsys/tests/catalogue_files_test.cpp).
#pragma once
#include "util/errcode.h"

enum ParError : uint32_t {
    kParErrNoRow = 1,
    kParErrTooLong = 2,
    kParErrNoCallback = 3,
    kParErrWrongType = 4,
    kParErrNoTextForm = 5,
    kParErrBadBoolean = 6,
    kParErrNotSettable = 7,
    kParErrNotReadable = 8,
};
constexpr ErrCode par_error(uint32_t number) {
    return err_make(ErrMessage, ClassParameter, number);
}

inline constexpr ErrCode ParErrors[] = {
    par_error(kParErrNoRow),       par_error(kParErrTooLong),     par_error(kParErrNoCallback),
    par_error(kParErrWrongType),   par_error(kParErrNoTextForm),  par_error(kParErrBadBoolean),
    par_error(kParErrNotSettable), par_error(kParErrNotReadable),
};
