// Codes of the communication program that the other programs look at: the
// value that a session's result events carry (class 3003, the APS link).
// Each has a text in every catalogue language
// (msgsys/tests/catalogue_files_test.cpp).
#pragma once
#include "util/errcode.h"

inline constexpr uint32_t ClassApsLink = 3003;

inline constexpr ErrCode LinkErrFrameCheck = err_make(ErrError, ClassApsLink, 100); // 0x8BBB0064
inline constexpr ErrCode LinkErrRetransmissionLimit =
    err_make(ErrError, ClassApsLink, 202); // 0x8BBB00CA
static_assert(LinkErrFrameCheck == 0x8BBB0064u && LinkErrRetransmissionLimit == 0x8BBB00CAu);

// Either, as value 1 of a session result event, means that the line was lost.
inline constexpr ErrCode DornErrors[] = {LinkErrFrameCheck, LinkErrRetransmissionLimit};
