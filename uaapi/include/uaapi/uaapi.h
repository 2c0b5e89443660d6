// The user-agent interface over the local message store: sessions, object
// handles, attributes, object creation. Every function returns an ErrCode
// (0 success; class 3502 for the interface's own errors) unless stated.
#pragma once
#include <cstdint>

#include "lms/lms.h"
#include "uaapi/attrs.h"
#include "util/api.h"
#include "util/errcode.h"
#include "util/params.h"

struct UaSession;
struct MsgRec;

using UaHandle = int32_t;

// One attribute descriptor of a counted list.
struct UaAttr {
    UaAttrId id;
    void* value;
    int32_t size;
    int32_t* length;
};

// Object kinds of _UAOPEN, _UACREATE and the dump.
enum : int16_t {
    UaKindUser = 1,
    UaKindFolder = 2,
    UaKindEntry = 3,
    UaKindRecipient = 4,
    UaKindBodyPart = 5,
};
enum : int16_t { UaAccessRead = 1, UaAccessWrite = 2 };

// The entry record: the store's header and 196 bytes of user-agent data.
// In memory every field is in the machine's order; in the store file the
// multi-byte fields of the user-agent part are big-endian.
constexpr int UaEntryRecordSize = 212;
struct UaEntryRecord {
    uint8_t bytes[UaEntryRecordSize];
};

// Field offsets of the record.
enum UaRecordOffset : int {
    // The store's header (LmsEntryHeader).
    UaOffRefno = 0,
    UaOffTime = 4,
    UaOffChangeCount = 8,
    UaOffFlags = 12,
    // The user-agent data.
    UaOffClass = 16,
    UaOffKind = 17,
    UaOffMsStatus = 19,
    UaOffContentSize = 20,
    UaOffMsSeqNo = 24,
    UaOffMsFlags = 28,
    UaOffStatus = 32,
    UaOffStatusTime = 36,
    UaOffSubmission = 40,
    // Messages (class 2, kinds 1, 2, 7).
    UaOffMsgFlags = 44,
    UaOffSubject = 48,
    UaOffRecipients = 112,
    UaOffSender = 116,
    UaOffReplyBy = 196,
    UaOffExpiry = 200,
    UaOffImportance = 204,
    UaOffPriority = 206,
    UaOffSensitivity = 207,
    UaOffBodyParts = 208,
    // Notifications (class 2, kinds 3 to 6) and reports (class 1).
    UaOffNotifTime = 44,
    UaOffNotifRefno = 48,
    UaOffAckMode = 52,
    UaOffReason = 52,
    UaOffDiscardReason = 54,
    UaOffNotifSender = 56,
    UaOffNotifText = 88,
    UaOffReportRefno = 44,
    UaOffReportFlags = 50,
};
constexpr int UaSubjectSize = 64;
constexpr int UaSenderSize = 80;

// A recipient of an entry (kinds 0 To, 1 Cc, 2 Bcc, 3 Reply-To, 4 From,
// 5 X400-Recipients, 6 Notification-Recipients), in memory order.
constexpr int UaRecipientSize = 1524;
struct UaRecipient {
    uint8_t bytes[UaRecipientSize];
};
enum UaRecipientOffset : int {
    RcOffRefno = 0,
    RcOffIndex = 4,
    RcOffKind = 8,
    RcOffName = 10,
    RcOffAddress = 74,
    RcOffTel = 330,
    RcOffFlags = 362,
    RcOffReportFlags = 363,
    RcOffNonReceiptTime = 366,
    RcOffComment = 370,
    RcOffNonReceiptReason = 626,
    RcOffDiscardReason = 628,
    RcOffReceiptInfo = 630,
    RcOffReceiptTime = 886,
    RcOffReplyTime = 890,
    RcOffReplyRef = 894,
    RcOffNdrTime = 898,
    RcOffNdrInfo = 902,
    RcOffDeliveryTime = 1158,
    RcOffMtsUserType = 1162,
    RcOffDeliveryInfo = 1164,
    RcOffNdrReason = 1420,
    RcOffNdrDiagnostic = 1422,
    RcOffRfc = 1424,
    RcOffStatus = 1504,
    RcOffDeliveryRef = 1508,
    RcOffNdrRef = 1512,
};

// A body part of an entry, in memory order.
constexpr int UaBodyPartSize = 380;
struct UaBodyPart {
    uint8_t bytes[UaBodyPartSize];
};
enum UaBodyPartOffset : int {
    BpOffRefno = 0,
    BpOffNumber = 4,
    BpOffType = 8,
    BpOffTypeName = 12,
    BpOffPath = 22,
    BpOffComment = 278,
    BpOffReference = 318,
    BpOffSize = 322,
    BpOffFlags = 326,
    BpOffObjId = 330,
};
enum : int32_t { UaBodyExternal = 0x01, UaBodyMessage = 0x02 };
enum : int32_t { UaBodyIa5 = 0, UaBodyIpm = 9, UaBodyBilateral = 14, UaBodyAccented = 100 };

// Record field access in memory order.
int32_t ua_rec_long(const UaEntryRecord& r, int offset);
void ua_rec_set_long(UaEntryRecord& r, int offset, int32_t v);
int16_t ua_rec_short(const UaEntryRecord& r, int offset);
void ua_rec_set_short(UaEntryRecord& r, int offset, int16_t v);
inline int ua_rec_class(const UaEntryRecord& r) {
    return r.bytes[UaOffClass];
}
inline int ua_rec_kind(const UaEntryRecord& r) {
    return r.bytes[UaOffKind];
}
inline int32_t ua_rec_refno(const UaEntryRecord& r) {
    return ua_rec_long(r, UaOffRefno);
}
// A message: class 2 and kind 1, 2 or 7.
bool ua_rec_is_message(const UaEntryRecord& r);
// Converts between file and memory order; its own inverse.
void UaSwapEntryRecord(UaEntryRecord* r);

// Session life cycle.
TBX_EXPORT UaSession* TBXAPI UaInit();
TBX_EXPORT ErrCode TBXAPI UaInitExt(UaSession** session, int16_t* version, int32_t count,
                                    UaAttr* list);
TBX_EXPORT ErrCode TBXAPI UaExit(UaSession* session);
TBX_EXPORT int32_t TBXAPI UaTrace(UaSession* session, int16_t kind, int16_t unnamed,
                                  const char* function, int32_t number, const char* text);
TBX_EXPORT ErrCode TBXAPI UaDump(UaSession* session, Stream* out);

// The user name and password that the programs of one user hand over to
// each other (at most 63 bytes each, copied as given).
TBX_EXPORT int32_t TBXAPI PutUserNameAndPassword(const char* name, int16_t nameLength,
                                                 const char* password, int16_t passwordLength);
TBX_EXPORT int32_t TBXAPI GetUserNameAndPassword(char* name, int16_t* nameLength, char* password,
                                                 int16_t* passwordLength);

// Object handles.
TBX_EXPORT ErrCode TBXAPI UaOpen(UaSession* session, UaHandle* handle, int16_t kind, int32_t id,
                                 int32_t subId, int16_t access);
TBX_EXPORT ErrCode TBXAPI UaClose(UaSession* session, UaHandle* handle);
TBX_EXPORT ErrCode TBXAPI UaFlush(UaSession* session, int32_t handle);
TBX_EXPORT ErrCode TBXAPI UaDelete(UaSession* session, UaHandle* handle);
TBX_EXPORT ErrCode TBXAPI UaRemove(UaSession* session, UaHandle* handle);

// Attributes.
TBX_EXPORT ErrCode TBXAPI UaRAttr(UaSession* session, int32_t handle, int32_t position,
                                  int16_t part, int32_t count, UaAttr* list);
TBX_EXPORT ErrCode TBXAPI UaWAttr(UaSession* session, int32_t handle, int32_t count, UaAttr* list);
TBX_EXPORT ErrCode TBXAPI UaDAttr(UaSession* session, int32_t handle, int32_t count, UaAttr* list);

// Merges a recipient record (3502:300, 305 or 306) into the entry's
// recipient of that address, or adds it as a new recipient.
TBX_EXPORT ErrCode TBXAPI UaUpdRecipient(UaSession* session, int32_t entryHandle,
                                         const char* address, int32_t count, UaAttr* list);

// Creation of stores, folders, entries and recipients.
TBX_EXPORT ErrCode TBXAPI UaCreate(UaSession* session, int32_t parent, int16_t kind, int32_t count,
                                   UaAttr* list, int32_t* newId, int32_t* newSubId,
                                   int32_t* newHandle);

// Queues a message or notification for sending (into SEND, status
// 3502:1001); the two last arguments are not used.
TBX_EXPORT ErrCode TBXAPI UaSubmit(UaSession* session, int32_t entryHandle, int32_t, int32_t);
// Files a notification about the open message in NOTIFICATIONS and
// submits it.
TBX_EXPORT ErrCode TBXAPI UaSendNotification(UaSession* session, int32_t entryHandle,
                                             const UaEntryRecord* notification);
// Marks the entry read; a received message that asks for a receipt gets
// one when the session's AutoNotifications is on.
TBX_EXPORT ErrCode TBXAPI UaMarkAsRead(UaSession* session, int32_t entryHandle);
TBX_EXPORT ErrCode TBXAPI UaMarkUnread(UaSession* session, int32_t entryHandle, int16_t kind);
// Purges the entries of the waste basket, with the forwarded messages and
// report entries that belong to them; progress goes to the Wormhole.
TBX_EXPORT ErrCode TBXAPI UaEmptyWasteBasket(UaSession* session);
// Checks every entry against its header file and the store's index and
// folders; findings go to the Wormhole. flags: 0x04 compact, 0x08 repair,
// 0x20 also the sender, size and subject fields.
TBX_EXPORT ErrCode TBXAPI UaVerifyLms(UaSession* session, int32_t* flags);
// Rebuilds the store from its header files: the database files are made
// anew, folders come back from "folders.txt" (system folders without it),
// entries from their header files; progress goes to the Wormhole (kind 4).
// 3502:16 while another program has the store open, 3502:11 while objects
// other than the user object are open.
TBX_EXPORT ErrCode TBXAPI UaRegenerate(UaSession* session);
TBX_EXPORT ErrCode TBXAPI UaInfo(UaSession* session, Stream* out, const int32_t* flags);
TBX_EXPORT ErrCode TBXAPI UaCancel(UaSession* session, const int32_t* flags);

// Copies the source entry (header fields, recipients without their
// answers, body parts, forwarded messages) into the target entry.
TBX_EXPORT ErrCode TBXAPI UaCopy(UaSession* session, int32_t sourceHandle, int32_t targetHandle,
                                 int32_t, int32_t);
// A file at path as given (no directory put in front), with the store's
// open modes (1 read, 2 read/write, 3 create new, 4 create or empty, 5 create
// when absent, handle 0); closed with UaCloseFile.
TBX_EXPORT ErrCode TBXAPI UaOpenFile(UaSession* session, int16_t* fd, const char* path,
                                     int16_t mode);
TBX_EXPORT ErrCode TBXAPI UaCloseFile(UaSession* session, int16_t* fd);
// The text of a code with the session's context filled in; "class:number"
// without a catalogue.
TBX_EXPORT const char* TBXAPI UaGetMessage(UaSession* session, MsgRec* msg, int16_t number,
                                           int16_t classAndSeverity);

// System folders.
enum : int32_t {
    UaFolderDeleted = 1,
    UaFolderIntray = 2,
    UaFolderOuttray = 3,
    UaFolderUnread = 4,
    UaFolderSend = 5,
    UaFolderP7Delete = 6,
    UaFolderP7Fetch = 7,
    UaFolderNotifications = 8,
    UaFolderFailed = 9,
    UaFolderReplyRequested = 10,
    UaFolderPending = 11,
    UaFolderLostAndFound = 12,
    UaFolderForwarded = 13,
    UaFolderP7Listed = 14,
};
struct UaSystemFolder {
    int32_t number;
    const char* name;
    const char* description;
};
// The folders of a new store, ascending by number, ended by a row numbered
// -1. A program making a store's folders through UaCreate uses these too.
inline constexpr UaSystemFolder UaSystemFolders[] = {
    {2, "INTRAY", "Incoming letters"},
    {3, "OUTTRAY", "Outgoing letters"},
    {4, "UNREAD", "Unread letters"},
    {5, "SEND", "Ready to send letters"},
    {6, "P7-DELETE", "P7: Ready to delete letters"},
    {7, "P7-FETCH", "P7: Ready to fetch letters"},
    {8, "NOTIFICATIONS", "Send/Received notifications"},
    {9, "FAILED", "Failed letters"},
    {10, "REPLY_REQUESTED", "Letters requesting reply"},
    {11, "PENDING", "Letters with actions outstading"},
    {12, "LOST_AND_FOUND", "Lost and found folder"},
    {13, "FORWARDED", "Forwarded bodyparts"},
    {14, "P7-LISTED", "P7: Listed letters"},
    {-1, nullptr, nullptr},
};

ErrCode UaCreateSystemFolders(UaSession* ua);
ErrCode UaCreateSystemFolder(UaSession* ua, int32_t folderNumber);
ErrCode UaAddToFolder(UaSession* ua, int32_t entryHandle, int32_t folderNumber, int32_t create);
ErrCode UaLostAndFound(UaSession* ua, int32_t refno);

// The session's store handle (for tools and tests).
LmsHandle* UaStore(UaSession* ua);

// A decoded O/R address. Every text lies in the one heap block `buffer`
// (for form 4 the block holds the address text itself); UaOrFree frees it.
constexpr int UaOrSlots = 33;
struct UaOrName {
    char* buffer;
    char* component[UaOrSlots];
    char* ddaType[4];
    char* ddaValue[4];
    char* freeForm;
    int16_t form; // 0 "/" text, 1 ";" text, 4 not an O/R address
};
enum : int16_t {
    UaOrSlash = 0,
    UaOrSemicolon = 1,
    UaOrDisplay = 2,
    UaOrCommand = 3,
    UaOrPlain = 4
};

// 0, or a run-time error number when no memory was to be had.
TBX_EXPORT int32_t TBXAPI UaOrDecode(const char* text, UaOrName* rec);
// The address in the form asked for, in a buffer of the calling thread that
// the next call overwrites (at most 1023 characters).
TBX_EXPORT const char* TBXAPI UaOrEncode(const UaOrName* rec, int16_t form);
TBX_EXPORT int32_t TBXAPI UaOrFree(UaOrName* rec);
// -1 when rec matches the pattern, else 0.
TBX_EXPORT int32_t TBXAPI UaOrCompare(const UaOrName* pattern, const UaOrName* rec);
// A short name of an address for display, cut to outSize - 1 characters;
// 0, or -1 when out is NULL, outSize is below 1 or no memory was to be had.
TBX_EXPORT int32_t TBXAPI UuGetFriendlyName(const char* address, int16_t kind, char* out,
                                            int32_t outSize);

// Applies the results of a finished communication session: reads
// "dorn.rsp" of the store directory and the message files it names,
// files fetched and listed messages, updates sent letters and their
// answers, reports each line to the Wormhole (kind 3, class 3502) and
// deletes "pending.flg". The attributes are those of the session
// parameters (3502:2102, 3502:2105 and the parameter table's ids). A
// resume stopped by a full disk (3502:17) or any other error keeps
// "pending.flg"; lines already applied are not applied again.
TBX_EXPORT ErrCode TBXAPI DornResume(UaSession* session, int32_t count, UaAttr* list);
