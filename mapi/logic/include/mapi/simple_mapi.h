// The Simple MAPI interface as callers see it: result codes, flags and the
// structures handed across the library boundary, laid out as a Win32 caller
// declares them (ULONG is 32 bits, pointers are native).
#pragma once
#include <cstdint>

namespace mapi {

using Ulong = uint32_t;
using Lhandle = uintptr_t;

// Result codes.
enum MapiResult : Ulong {
    SuccessSuccess = 0,
    MapiUserAbort = 1,
    MapiEFailure = 2,
    MapiELoginFailure = 3,
    MapiEDiskFull = 4,
    MapiEInsufficientMemory = 5,
    MapiEAccessDenied = 6,
    MapiETooManySessions = 8,
    MapiETooManyFiles = 9,
    MapiETooManyRecipients = 10,
    MapiEAttachmentNotFound = 11,
    MapiEAttachmentOpenFailure = 12,
    MapiEAttachmentWriteFailure = 13,
    MapiEUnknownRecipient = 14,
    MapiEBadReciptype = 15,
    MapiENoMessages = 16,
    MapiEInvalidMessage = 17,
    MapiETextTooLarge = 18,
    MapiEInvalidSession = 19,
    MapiETypeNotSupported = 20,
    MapiEAmbiguousRecipient = 21,
    MapiEMessageInUse = 22,
    MapiENetworkFailure = 23,
    MapiEInvalidEditfields = 24,
    MapiEInvalidRecips = 25,
    MapiENotSupported = 26,
};
// The highest code a caller may be given.
constexpr Ulong kLastMapiResult = MapiENotSupported;

// Recipient classes.
enum RecipClass : Ulong { MapiOrig = 0, MapiTo = 1, MapiCc = 2, MapiBcc = 3 };

// Flags of the calls.
enum : Ulong {
    MapiLogonUi = 0x00000001,
    MapiNewSession = 0x00000002,
    MapiDialog = 0x00000008,
    MapiForceDownload = 0x00001000,
    MapiUnreadOnly = 0x00000020,
    MapiGuaranteeFifo = 0x00000100,
    MapiEnvelopeOnly = 0x00000040,
    MapiPeek = 0x00000080,
    MapiBodyAsFile = 0x00000200,
    MapiSuppressAttach = 0x00000800,
    MapiLogoffShared = 0x00000001,
};
// Flags of this provider beside the standard ones.
enum : Ulong {
    LogonShared = 0x00000008,        // MAPILogon: keep the session in the shared table
    LogonNoStoredCredentials = 0x10, // MAPILogon: take no kept or default name
    LogonExtended = 0x10000000,      // MAPILogon: the session's extended mode
    FindInOuttray = 0x00000200,      // MAPIFindNext: walk the out-tray
    DeleteToWasteBasket = 0x08000000 // MAPIDeleteMail: to the waste basket (extended mode)
};

// Message flags.
enum : Ulong {
    MapiUnread = 0x00000001,
    MapiReceiptRequested = 0x00000002,
    MapiSent = 0x00000004,
    MessageSomeFailed = 0x08000000, // extended mode: some recipients failed
};
// File flags.
enum : Ulong { MapiOle = 0x00000001, MapiOleStatic = 0x00000002 };

struct MapiRecipDesc {
    Ulong ulReserved;
    Ulong ulRecipClass;
    char* lpszName;
    char* lpszAddress;
    Ulong ulEIDSize;
    void* lpEntryID;
};

struct MapiFileDesc {
    Ulong ulReserved;
    Ulong flFlags;
    Ulong nPosition;
    char* lpszPathName;
    char* lpszFileName;
    void* lpFileType;
};

struct MapiMessage {
    Ulong ulReserved;
    char* lpszSubject;
    char* lpszNoteText;
    char* lpszMessageType;
    char* lpszDateReceived;
    char* lpszConversationID;
    Ulong flFlags;
    MapiRecipDesc* lpOriginator;
    Ulong nRecipCount;
    MapiRecipDesc* lpRecips;
    Ulong nFileCount;
    MapiFileDesc* lpFiles;
};

} // namespace mapi
