// Header-mapped entry attributes (numbers 500 to 599): each is a header
// field of the entry (the entry-header map of ua_header.cpp).
#pragma once
#include "uaapi/attr_id.h"

inline constexpr uint32_t UaHeaderAttrFirst = 500;
inline constexpr uint32_t UaHeaderAttrLast = 599;
constexpr bool ua_is_header_attr(UaAttrId id) {
    return (id >> 16) == ClassUserAgent && ua_attr_number(id) >= UaHeaderAttrFirst &&
           ua_attr_number(id) <= UaHeaderAttrLast;
}

inline constexpr UaAttrId UaAttrMessageId = ua_id(500);          // "Message-ID"
inline constexpr UaAttrId UaAttrContentIdentifier = ua_id(501);  // "Content-Identifier"
inline constexpr UaAttrId UaAttrX400Originator = ua_id(502);     // "X400-Originator"
inline constexpr UaAttrId UaAttrInReplyTo = ua_id(503);          // "In-Reply-To"
inline constexpr UaAttrId UaAttrSenderRecipient = ua_id(504);    // "Sender", a UaRecipient
inline constexpr UaAttrId UaAttrX400ContentType = ua_id(505);    // "X400-Content-Type"
inline constexpr UaAttrId UaAttrMtsIdentifier = ua_id(506);      // "X400-MTS-Identifier"
inline constexpr UaAttrId UaAttrX400Received = ua_id(507);       // "X400-Received"
inline constexpr UaAttrId UaAttrDeferredDelivery = ua_id(508);   // "Deferred-Delivery"
inline constexpr UaAttrId UaAttrVersionText = ua_id(509);        // "X-QVPost-version"
inline constexpr UaAttrId UaAttrReference = ua_id(510);          // "X-QV-REFERENCE"
inline constexpr UaAttrId UaAttrRfcOriginator = ua_id(511);      // "X-QV-RFC-Orig"
inline constexpr UaAttrId UaAttrSubjectIpn = ua_id(550);         // "Subject-Ipn"
inline constexpr UaAttrId UaAttrPreferredRecipient = ua_id(551); // "Preferred-Recipient"
inline constexpr UaAttrId UaAttrActualRecipient = ua_id(552);    // "Actual-Recipient"
inline constexpr UaAttrId UaAttrIpnOriginator = ua_id(553);      // "Originator"
inline constexpr UaAttrId UaAttrX400Recipients = ua_id(554);     // "X400-Recipients"
