// Codes of the mail client, the spooler and the Simple MAPI provider (class
// 3515, any severity; the severity chooses the icon of the error box). Each
// code of ProgramErrors has a text in every catalogue language
// (msgsys/tests/catalogue_files_test.cpp).
#pragma once
#include "util/errcode.h"

constexpr ErrCode prog_err(uint32_t severity, uint32_t number) {
    return err_make(severity, ClassProgram, number);
}

inline constexpr ErrCode ProgErrOutOfMemory = prog_err(ErrFatal, 1);
inline constexpr ErrCode ProgErrNoAddress = prog_err(ErrWarning, 2);    // no address field filled
inline constexpr ErrCode ProgErrEntryMissing = prog_err(ErrWarning, 3); // a required entry or field
inline constexpr ErrCode ProgErrNothingSelected = prog_err(ErrMessage, 4);
inline constexpr ErrCode ProgErrNoProgramInfo =
    prog_err(ErrError, 5); // the service profile names no program
inline constexpr ErrCode ProgErrNoWindow = prog_err(ErrError, 7); // window could not be created
inline constexpr ErrCode ProgErrUnknownRecipient = prog_err(ErrWarning, 8); // the name as text
inline constexpr ErrCode ProgErrNoRecipients = prog_err(ErrWarning, 9);
inline constexpr ErrCode ProgErrNoWindowData = prog_err(ErrError, 10);
inline constexpr ErrCode ProgErrNoPicture = prog_err(ErrError, 12);   // a picture resource
inline constexpr ErrCode ProgErrNoMagicFile = prog_err(ErrError, 13); // document-type file missing
inline constexpr ErrCode ProgErrCopyTarget =
    prog_err(ErrError, 15); // not the out-tray or a user folder
inline constexpr ErrCode ProgErrMoveTarget =
    prog_err(ErrError, 16); // a system folder other than 1 and 3
inline constexpr ErrCode ProgErrFileCreate = prog_err(ErrError, 17);
inline constexpr ErrCode ProgErrShortWrite = prog_err(ErrError, 18);
inline constexpr ErrCode ProgErrFileOpen = prog_err(ErrError, 19); // the file error in argument 1
inline constexpr ErrCode ProgErrUnknownUser =
    prog_err(ErrError, 20); // not in "USERS.DAT", or wrong password
inline constexpr ErrCode ProgErrReplyToOwn = prog_err(ErrWarning, 21);
inline constexpr ErrCode ProgErrForwardOwn = prog_err(ErrWarning, 23);
inline constexpr ErrCode ProgErrNotLetter = prog_err(ErrWarning, 27);
inline constexpr ErrCode ProgErrNotOrAddress = prog_err(ErrWarning, 28);
inline constexpr ErrCode ProgErrNoTextToQuote = prog_err(ErrMessage, 29);
inline constexpr ErrCode ProgErrNoTimer = prog_err(ErrError, 30);
inline constexpr ErrCode ProgErrPasswordsDiffer =
    prog_err(ErrWarning, 32); // a password and its repeat
inline constexpr ErrCode ProgMsgHighImportance = prog_err(ErrMessage, 36);
inline constexpr ErrCode ProgMsgUrgent = prog_err(ErrMessage, 39);
inline constexpr ErrCode ProgMsgSensitivity = prog_err(ErrMessage, 40); // + sensitivity 0-3
inline constexpr ErrCode ProgMsgPersonal = prog_err(ErrMessage, 41);
inline constexpr ErrCode ProgMsgPrivate = prog_err(ErrMessage, 42);
inline constexpr ErrCode ProgMsgCompanyConfidential = prog_err(ErrMessage, 43);
inline constexpr ErrCode ProgMsgReplyRequested = prog_err(ErrMessage, 44);
inline constexpr ErrCode ProgMsgReplyRequestedBy = prog_err(ErrMessage, 45); // the time as text
inline constexpr ErrCode ProgErrUserExists = prog_err(ErrError, 49);
inline constexpr ErrCode ProgErrDdeExecuteFailed =
    prog_err(ErrError, 53); // a DDE execute failed or ran nothing; the text in argument 3
inline constexpr ErrCode ProgMsgSpoolerBusy = prog_err(ErrMessage, 54); // the spooler is not idle
inline constexpr ErrCode ProgMsgStoreCreated = prog_err(ErrMessage, 55);
inline constexpr ErrCode ProgErrUserNameRefused =
    prog_err(ErrWarning, 64); // empty, too long, control characters, " [ ] ( ), a device
inline constexpr ErrCode ProgErrUserDirectoryTaken =
    prog_err(ErrWarning, 65); // another user's store directory
// Communication sessions.
inline constexpr ErrCode ProgMsgNothingToFetch = prog_err(ErrMessage, 31); // P7-FETCH is empty
inline constexpr ErrCode ProgErrSessionRunning =
    prog_err(ErrWarning, 0x70); // another session runs on the store
inline constexpr ErrCode ProgErrDornStillRunning =
    prog_err(ErrWarning, 0x71); // results wait for the program's end
inline constexpr ErrCode ProgErrDriverFileName =
    prog_err(ErrWarning, 0x72); // "drivers.inf" names a path, not a file of the disk
// The spooler.
inline constexpr ErrCode ProgErrLogOnRefused =
    prog_err(ErrWarning, 0x78); // a log-on to a user whose credential the client did not leave
inline constexpr ErrCode ProgErrSpoolerRefused =
    prog_err(ErrError, 104); // the spooler answered an execute as not processed
inline constexpr ErrCode ProgErrSpoolerText =
    prog_err(ErrWarning, 105); // a user name or command the spooler's grammar cannot carry

// A received document of a type that runs code (program, batch file, link,
// script) opens only with a program the user names.
inline constexpr ErrCode ProgErrExecutablePart = prog_err(ErrWarning, 0x58);

inline constexpr ErrCode ProgramErrors[] = {
    ProgErrOutOfMemory,      ProgErrNoAddress,
    ProgErrEntryMissing,     ProgErrNothingSelected,
    ProgErrNoWindow,         ProgErrUnknownRecipient,
    ProgErrNoRecipients,     ProgErrNoWindowData,
    ProgErrNoPicture,        ProgErrNoMagicFile,
    ProgErrCopyTarget,       ProgErrMoveTarget,
    ProgErrFileCreate,       ProgErrShortWrite,
    ProgErrFileOpen,         ProgErrUnknownUser,
    ProgErrReplyToOwn,       ProgErrForwardOwn,
    ProgErrNotLetter,        ProgErrNotOrAddress,
    ProgErrNoTextToQuote,    ProgErrNoTimer,
    ProgMsgHighImportance,   ProgMsgUrgent,
    ProgMsgSensitivity,      ProgMsgPersonal,
    ProgMsgPrivate,          ProgMsgCompanyConfidential,
    ProgMsgReplyRequested,   ProgMsgReplyRequestedBy,
    ProgMsgStoreCreated,     ProgErrNoProgramInfo,
    ProgErrPasswordsDiffer,  ProgErrUserExists,
    ProgErrUserNameRefused,  ProgErrUserDirectoryTaken,
    ProgMsgNothingToFetch,   ProgErrDornStillRunning,
    ProgErrSessionRunning,   ProgErrDriverFileName,
    ProgErrDdeExecuteFailed, ProgMsgSpoolerBusy,
    ProgErrSpoolerRefused,   ProgErrSpoolerText,
    ProgErrLogOnRefused,     ProgErrExecutablePart,
};

// Bases of the numbers of progress and report messages: the message of an
// event is base + the event number (severity 0).
enum ProgEventBase : uint16_t {
    ProgEventUaCheck = 240, // findings of a check, class 3502
    ProgEventRegeneration = 260,
    ProgEventFolderCheck = 300, // folder pass of a check, class 3501
    ProgEventLetterCheck = 320, // letter pass of a check, class 3501
    ProgEventStoreCheck = 340,  // kind 3 of class 3501
    ProgEventSession = 400,     // results of a communication session (0-18)
};

// The event messages of the store maintenance that have texts (base +
// event, severity 0); the other events of the bases show no message.
inline constexpr uint16_t ProgMaintenanceEvents[] = {
    241, 242, 243, 244, 245, 246, 247, 248,                     // check of class 3502
    260, 262, 263, 264, 265, 266, 267, 268, 270, 271, 272, 273, // regeneration
    303, 304, 305, 306, 307, 308, 309, 310,                     // folder pass
    322, 323,                                                   // letter pass
    341,                                                        // folders of an entry
};
constexpr ErrCode prog_event(uint16_t number) {
    return prog_err(ErrMessage, number);
}
