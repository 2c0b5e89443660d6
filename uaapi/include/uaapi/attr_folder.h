// Folder attributes (on folders; 100 and 102 also on the folders of an
// entry and the folder list of the user object).
#pragma once
#include "uaapi/attr_id.h"

inline constexpr UaAttrId UaAttrFolderInfo = ua_id(100); // the whole LmsFolderInfo
inline constexpr UaAttrId UaAttrFolderName = ua_id(101);
inline constexpr UaAttrId UaAttrFolderNumber = ua_id(102); // on an entry: membership of that folder
inline constexpr UaAttrId UaAttrFolderDescription = ua_id(103);
inline constexpr UaAttrId UaAttrFolderUserEntries = ua_id(104);
inline constexpr UaAttrId UaAttrFolderUnread = ua_id(105);
inline constexpr UaAttrId UaAttrFolderSystem = ua_id(106); // create below NumSysFolders
inline constexpr UaAttrId UaAttrFolderEntry =
    ua_id(107); // add (write) or take out (delete) a refno
inline constexpr UaAttrId UaAttrFolderIgnored = ua_id(108); // accepted, no effect
inline constexpr UaAttrId UaAttrFolderSeekFirst =
    ua_id(109); // position at a refno, searched from the first
inline constexpr UaAttrId UaAttrFolderSeekLast = ua_id(110);     // the same, from the last
inline constexpr UaAttrId UaAttrFolderMessagesOnly = ua_id(111); // listing filter
