// Codes of the user-agent interface (class 3502, severity 0), and the
// entry statuses that share the class. Each code of UaErrors has a text in
// every catalogue language; msgsys/tests/catalogue_files_test.cpp checks
// this list against the catalogue files.
#pragma once
#include "util/errcode.h"

constexpr ErrCode ua_err(uint32_t number) {
    return err_make(ErrMessage, ClassUserAgent, number);
}

inline constexpr ErrCode UaErrBadArgument = ua_err(1);  // bad argument or call
inline constexpr ErrCode UaErrTimezoneOnly = ua_err(2); // only "TZ=..." is accepted
inline constexpr ErrCode UaErrBadSession = ua_err(3);
inline constexpr ErrCode UaErrNoSuchAttribute = ua_err(4); // attribute or operation
inline constexpr ErrCode UaErrStoreOpen = ua_err(6);
inline constexpr ErrCode UaErrReadOnly = ua_err(7);
inline constexpr ErrCode UaErrFolderNumberRange = ua_err(8);
inline constexpr ErrCode UaErrRecipientTooLong = ua_err(9);
inline constexpr ErrCode UaErrBadHandle = ua_err(10);
inline constexpr ErrCode UaErrNoFreeHandle = ua_err(11);
inline constexpr ErrCode UaErrWrongParent = ua_err(12);
inline constexpr ErrCode UaErrNoUaStore = ua_err(15);
inline constexpr ErrCode UaErrInUseElsewhere = ua_err(16); // another program uses the library
inline constexpr ErrCode UaErrDiskFull = ua_err(17);
inline constexpr ErrCode UaErrUnknownKind = ua_err(20);
inline constexpr ErrCode UaErrNotEntry = ua_err(21);
inline constexpr ErrCode UaErrEntryNotOpen = ua_err(22);
inline constexpr ErrCode UaErrNoForwardedEntry = ua_err(23);
inline constexpr ErrCode UaErrForwardDepth = ua_err(24);
inline constexpr ErrCode UaErrNotFound = ua_err(30); // no such folder or entry
inline constexpr ErrCode UaErrBufferTooSmall = ua_err(31);
inline constexpr ErrCode UaErrNoContentToRead = ua_err(32);
inline constexpr ErrCode UaErrBadPart = ua_err(33); // list part or position
inline constexpr ErrCode UaErrEndOfList = ua_err(34);
inline constexpr ErrCode UaErrNoContentToWrite = ua_err(35);
inline constexpr ErrCode UaErrNotSubmittable = ua_err(50);
inline constexpr ErrCode UaErrNotMessage = ua_err(51);
inline constexpr ErrCode UaErrAlreadySubmitted = ua_err(52);
inline constexpr ErrCode UaErrRemoveFiled = ua_err(71); // run-time error number in argument 1
inline constexpr ErrCode UaErrCancelled = ua_err(220);
inline constexpr ErrCode UaErrUnknownKeyword = ua_err(2001); // response line of no keyword
inline constexpr ErrCode UaErrBodyPartNoFile = ua_err(2011);
inline constexpr ErrCode UaErrPending = ua_err(2013); // "pending.flg" exists
inline constexpr ErrCode UaErrNoResponseName = ua_err(2014);
inline constexpr ErrCode UaErrOutsideWorkDir = ua_err(2015);
inline constexpr ErrCode UaErrIncompleteLine = ua_err(2016);
inline constexpr ErrCode UaErrNestingTooDeep = ua_err(2017);

inline constexpr ErrCode UaErrors[] = {
    UaErrBadArgument,      UaErrTimezoneOnly,     UaErrBadSession,        UaErrNoSuchAttribute,
    UaErrStoreOpen,        UaErrReadOnly,         UaErrFolderNumberRange, UaErrRecipientTooLong,
    UaErrBadHandle,        UaErrNoFreeHandle,     UaErrWrongParent,       UaErrNoUaStore,
    UaErrInUseElsewhere,   UaErrDiskFull,         UaErrUnknownKind,       UaErrNotEntry,
    UaErrEntryNotOpen,     UaErrNoForwardedEntry, UaErrForwardDepth,      UaErrNotFound,
    UaErrBufferTooSmall,   UaErrNoContentToRead,  UaErrBadPart,           UaErrEndOfList,
    UaErrNoContentToWrite, UaErrNotSubmittable,   UaErrNotMessage,        UaErrAlreadySubmitted,
    UaErrRemoveFiled,      UaErrCancelled,        UaErrUnknownKeyword,    UaErrBodyPartNoFile,
    UaErrPending,          UaErrNoResponseName,   UaErrOutsideWorkDir,    UaErrIncompleteLine,
    UaErrNestingTooDeep,
};

// Statuses of entries and recipients: values of the entry record's status
// field in the form of a code. Not results; the lmstool listings show the
// catalogue texts of those that have one.
inline constexpr ErrCode UaStatusDraft = ua_err(1000);
inline constexpr ErrCode UaStatusReadyToSend = ua_err(1001);
inline constexpr ErrCode UaStatusSubmitted = ua_err(1003);
inline constexpr ErrCode UaStatusDelivered = ua_err(1004);
inline constexpr ErrCode UaStatusReceipted = ua_err(1005);
inline constexpr ErrCode UaStatusReplied = ua_err(1006);
inline constexpr ErrCode UaStatusSomeFailed = ua_err(1007);
inline constexpr ErrCode UaStatusFailed = ua_err(1008); // not accepted
inline constexpr ErrCode UaStatusPresentationProblem = ua_err(1009);
inline constexpr ErrCode UaStatusRefusedRecipient = ua_err(1010);
inline constexpr ErrCode UaStatusReceived = ua_err(1100);
inline constexpr ErrCode UaStatusFetchFailed = ua_err(2003);

inline constexpr ErrCode UaStatuses[] = {
    UaStatusDraft,
    UaStatusReadyToSend,
    UaStatusSubmitted,
    UaStatusDelivered,
    UaStatusReceipted,
    UaStatusReplied,
    UaStatusSomeFailed,
    UaStatusFailed,
    UaStatusPresentationProblem,
    UaStatusRefusedRecipient,
    UaStatusReceived,
    UaStatusFetchFailed,
};
