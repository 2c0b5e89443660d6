// Commands and parameters of a communication session (_DORNPREPARE,
// _DORNRESUME).
#pragma once
#include "uaapi/attr_id.h"

inline constexpr UaAttrId UaAttrCmdSubmit = ua_id(2001);
inline constexpr UaAttrId UaAttrCmdFetchByFilter = ua_id(2002);
inline constexpr UaAttrId UaAttrCmdFetchMarked = ua_id(2003); // the entries of P7-FETCH
inline constexpr UaAttrId UaAttrCmdList = ua_id(2004);
inline constexpr UaAttrId UaAttrCmdDeleteMarked = ua_id(2005); // the entries of P7-DELETE
// Command ids without a command: refused with 3502:4.
inline constexpr UaAttrId UaAttrCmdReserved2006 = ua_id(2006);
inline constexpr UaAttrId UaAttrCmdReserved2007 = ua_id(2007);
inline constexpr UaAttrId UaAttrCmdReserved2008 = ua_id(2008);
inline constexpr UaAttrId UaAttrCmdInclude = ua_id(2009);
inline constexpr UaAttrId UaAttrCmdWaitAndFetch = ua_id(2010);
inline constexpr UaAttrId UaAttrCmdReserved2100 = ua_id(2100);
inline constexpr UaAttrId UaAttrOwnUser = ua_id(2102); // the user's UsersDatRecord
inline constexpr UaAttrId UaAttrListFilter = ua_id(2103);
inline constexpr UaAttrId UaAttrFetchFilter = ua_id(2104);
inline constexpr UaAttrId UaAttrParamFile =
    ua_id(2105); // profile whose section "UA" holds the parameters
inline constexpr UaAttrId UaAttrDeleteWhenFetch = ua_id(2106);
inline constexpr UaAttrId UaAttrDiscardDuplicateList = ua_id(2107);
inline constexpr UaAttrId UaAttrIgnoreMissingFiles = ua_id(2108);
inline constexpr UaAttrId UaAttrIgnorePending = ua_id(2109);
inline constexpr UaAttrId UaAttrDiscardDuplicateFetch = ua_id(2110);
inline constexpr UaAttrId UaAttrNeverDelete = ua_id(2111);
inline constexpr UaAttrId UaAttrPoll = ua_id(2112);
