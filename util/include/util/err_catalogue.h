// Codes and built-in texts of the message catalogue itself (class 4000).
// Each has a text in every catalogue language
// (msgsys/tests/catalogue_files_test.cpp).
#pragma once
#include "util/errcode.h"

inline constexpr ErrCode MsgErrNoFile = err_make(ErrFatal, ClassCatalogue, 1);    // 0xCFA00001
inline constexpr ErrCode MsgErrFormat = err_make(ErrError, ClassCatalogue, 2);    // 0x8FA00002
inline constexpr ErrCode MsgErrBadParam = err_make(ErrError, ClassCatalogue, 3);  // 0x8FA00003
inline constexpr ErrCode MsgErrUnknown = err_make(ErrWarning, ClassCatalogue, 4); // 0x4FA00004
inline constexpr ErrCode MsgErrNotOpen = err_make(ErrError, ClassCatalogue, 6);   // 0x8FA00006
static_assert(MsgErrNoFile == 0xCFA00001u && MsgErrNotOpen == 0x8FA00006u);

inline constexpr ErrCode CatalogueErrors[] = {MsgErrNoFile, MsgErrFormat, MsgErrBadParam,
                                              MsgErrUnknown, MsgErrNotOpen};

// Numbers of the class's other built-in texts.
enum MsgBuiltinText : uint16_t {
    MsgTextClassName = 0,       // "MSGSYS"
    MsgTextNoMemory = 5,        // argument 1: the size asked for
    MsgTextShortSeverities = 7, // the four short severity words, "\," between them
    MsgTextLongSeverities = 8,  // the four long ones
    MsgTextLastBuiltin = 8,
};
