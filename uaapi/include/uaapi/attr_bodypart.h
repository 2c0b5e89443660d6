// Body-part attributes (entry part 5 and body-part handles).
#pragma once
#include "uaapi/attr_id.h"

inline constexpr UaAttrId UaAttrBodyPart = ua_id(200); // the whole UaBodyPart
inline constexpr UaAttrId UaAttrContentFirst = ua_id(201);
inline constexpr UaAttrId UaAttrContentNext = ua_id(202);
inline constexpr UaAttrId UaAttrPartPath = ua_id(203);
inline constexpr UaAttrId UaAttrPartSize = ua_id(204);
inline constexpr UaAttrId UaAttrCopyFile = ua_id(401);  // create: a file to copy into the store
inline constexpr UaAttrId UaAttrCopyFile2 = ua_id(402); // the same as 401
inline constexpr UaAttrId UaAttrMoveFile = ua_id(404);  // create: a file to move into the store
