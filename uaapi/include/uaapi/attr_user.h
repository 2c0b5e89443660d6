// Session and user attributes (on the user object, handle 0).
#pragma once
#include "uaapi/attr_id.h"

inline constexpr UaAttrId UaAttrVersion = ua_id(1);
inline constexpr UaAttrId UaAttrRevision = ua_id(2);
inline constexpr UaAttrId UaAttrErrno = ua_id(4);
inline constexpr UaAttrId UaAttrTraceFunction = ua_id(6);
inline constexpr UaAttrId UaAttrTraceLevel = ua_id(7);
inline constexpr UaAttrId UaAttrTraceText = ua_id(8);
inline constexpr UaAttrId UaAttrTraceFile = ua_id(9);
inline constexpr UaAttrId UaAttrWormhole = ua_id(10); // the progress and report callback
inline constexpr UaAttrId UaAttrWormText = ua_id(11);
inline constexpr UaAttrId UaAttrErrAttrNo = ua_id(12);
inline constexpr UaAttrId UaAttrUsername = ua_id(13);
inline constexpr UaAttrId UaAttrPassword = ua_id(14);
inline constexpr UaAttrId UaAttrLmsPath = ua_id(15); // the store directory
inline constexpr UaAttrId UaAttrMaxFolders = ua_id(16);
inline constexpr UaAttrId UaAttrNumSysFolders = ua_id(17);
inline constexpr UaAttrId UaAttrMaxRefNo = ua_id(18);
inline constexpr UaAttrId UaAttrCreateSysFolders = ua_id(19);
inline constexpr UaAttrId UaAttrExclusiveMode = ua_id(20);
inline constexpr UaAttrId UaAttrRemoteMode = ua_id(21);
inline constexpr UaAttrId UaAttrDataSize = ua_id(22);
inline constexpr UaAttrId UaAttrMsgRec = ua_id(23);
inline constexpr UaAttrId UaAttrServerHostName = ua_id(24);
inline constexpr UaAttrId UaAttrFlagfileDir = ua_id(25);
inline constexpr UaAttrId UaAttrLastFuncName = ua_id(26);
inline constexpr UaAttrId UaAttrLastFuncNumber = ua_id(27);
inline constexpr UaAttrId UaAttrUaPath = ua_id(28);
inline constexpr UaAttrId UaAttrLanguage = ua_id(29);
inline constexpr UaAttrId UaAttrRemoteShellSend = ua_id(30);
inline constexpr UaAttrId UaAttrTimezone = ua_id(31); // "TZ=..." text, write only
inline constexpr UaAttrId UaAttrLoginDialog = ua_id(32);
inline constexpr UaAttrId UaAttrAutoNotifications = ua_id(33);
inline constexpr UaAttrId UaAttrHeaderInitdata = ua_id(34);
inline constexpr UaAttrId UaAttrRegenerating = ua_id(35);
inline constexpr UaAttrId UaAttrCancel = ua_id(36);
inline constexpr UaAttrId UaAttrCancelFlags = ua_id(37);
