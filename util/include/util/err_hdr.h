// Codes of the header-file utilities (class 3503, severity 0). Each has a
// text in every catalogue language (msgsys/tests/catalogue_files_test.cpp).
#pragma once
#include "util/errcode.h"

constexpr ErrCode hdr_err(uint32_t number) {
    return err_make(ErrMessage, ClassHeaderFile, number);
}

inline constexpr ErrCode HdrErrBadPosition = hdr_err(1); // field position or operation
inline constexpr ErrCode HdrErrSeek = hdr_err(2);
inline constexpr ErrCode HdrErrTooLong = hdr_err(3); // name, value or line does not fit

inline constexpr ErrCode HdrErrors[] = {HdrErrBadPosition, HdrErrSeek, HdrErrTooLong};
