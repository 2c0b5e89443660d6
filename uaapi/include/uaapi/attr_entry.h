// Entry attributes: the entry record, its fields and the entry's lists
// other than recipients and body parts.
#pragma once
#include "uaapi/attr_id.h"

inline constexpr UaAttrId UaAttrEntryRecord = ua_id(130); // the whole UaEntryRecord (read, create)
inline constexpr UaAttrId UaAttrStatus = ua_id(131);
inline constexpr UaAttrId UaAttrSubmissionTime = ua_id(132);
inline constexpr UaAttrId UaAttrStatusTime = ua_id(133);
inline constexpr UaAttrId UaAttrOriginator = ua_id(134); // a UaRecipient
inline constexpr UaAttrId UaAttrMsSeqNo = ua_id(135);
inline constexpr UaAttrId UaAttrMsFlags = ua_id(136);  // message-store status flags
inline constexpr UaAttrId UaAttrMsStatus = ua_id(137); // message-store status byte
inline constexpr UaAttrId UaAttrSender = ua_id(151);   // "to" summary or sender text
inline constexpr UaAttrId UaAttrReplyBy = ua_id(152);
inline constexpr UaAttrId UaAttrSubject = ua_id(153);
inline constexpr UaAttrId UaAttrRepliedTo = ua_id(154); // message flag 0x8000
inline constexpr UaAttrId UaAttrIsReply = ua_id(155);   // message flag 0x0002
inline constexpr UaAttrId UaAttrRecipientCount = ua_id(156);
inline constexpr UaAttrId UaAttrEntryFlags = ua_id(157);
inline constexpr UaAttrId UaAttrContentSize = ua_id(158);
inline constexpr UaAttrId UaAttrPriority = ua_id(159);
inline constexpr UaAttrId UaAttrImportance = ua_id(160);
inline constexpr UaAttrId UaAttrSensitivity = ua_id(161);
inline constexpr UaAttrId UaAttrHeaderPath = ua_id(400);  // path of the entry's header file
inline constexpr UaAttrId UaAttrWriteRecord = ua_id(403); // the whole record (write)
// Trace lines (entry part 6).
inline constexpr UaAttrId UaAttrTraceTime = ua_id(570);
inline constexpr UaAttrId UaAttrTraceRelay = ua_id(571);
inline constexpr UaAttrId UaAttrTraceHost = ua_id(572);
