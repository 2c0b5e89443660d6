// Recipient attributes (entry part 4, _UAUPDRECIPIENT, _UADATTR).
#pragma once
#include "uaapi/attr_id.h"

inline constexpr UaAttrId UaAttrRecipientHead = ua_id(300); // the first 1508 bytes of a UaRecipient
inline constexpr UaAttrId UaAttrToField = ua_id(302);
inline constexpr UaAttrId UaAttrCcField = ua_id(303);
inline constexpr UaAttrId UaAttrBccField = ua_id(304);
inline constexpr UaAttrId UaAttrRecipient = ua_id(305); // the whole UaRecipient
inline constexpr UaAttrId UaAttrRecipientByAddress =
    ua_id(306); // _UAUPDRECIPIENT, keyed by address
inline constexpr UaAttrId UaAttrReplyToField = ua_id(307);
inline constexpr UaAttrId UaAttrFromField = ua_id(308);
