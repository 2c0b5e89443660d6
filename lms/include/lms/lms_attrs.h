// Attribute ids of the store (class 3501, _LMSRATTR and _LMSWATTR, also
// through the user object of the user-agent interface).
#pragma once
#include <cstdint>

#include "util/errcode.h"

constexpr uint32_t lms_attr(uint32_t number) {
    return ClassStore << 16 | (number & 0xFFFF);
}

inline constexpr uint32_t LmsAttrVersion = lms_attr(0);
inline constexpr uint32_t LmsAttrRevision = lms_attr(1);
inline constexpr uint32_t LmsAttrErrcode = lms_attr(2);
inline constexpr uint32_t LmsAttrErrno = lms_attr(3);
inline constexpr uint32_t LmsAttrErrorText = lms_attr(4);
inline constexpr uint32_t LmsAttrLastFile = lms_attr(5);
inline constexpr uint32_t LmsAttrDbRevision = lms_attr(7);
inline constexpr uint32_t LmsAttrLastFuncName = lms_attr(8);
inline constexpr uint32_t LmsAttrLastFuncNumber = lms_attr(9);
inline constexpr uint32_t LmsAttrTraceFunction = lms_attr(10);
inline constexpr uint32_t LmsAttrTraceLevel = lms_attr(11);
inline constexpr uint32_t LmsAttrTraceText = lms_attr(12);
inline constexpr uint32_t LmsAttrTraceFile = lms_attr(13);
inline constexpr uint32_t LmsAttrWormhole = lms_attr(14);
inline constexpr uint32_t LmsAttrWormText = lms_attr(15);
inline constexpr uint32_t LmsAttrNumWrites = lms_attr(17);
inline constexpr uint32_t LmsAttrNumReads = lms_attr(18);
inline constexpr uint32_t LmsAttrLastFolder = lms_attr(19);
inline constexpr uint32_t LmsAttrMaxOpenFolders = lms_attr(20);
inline constexpr uint32_t LmsAttrCacheTime = lms_attr(21);
inline constexpr uint32_t LmsAttrMaxFolders = lms_attr(22);
inline constexpr uint32_t LmsAttrNumSysFolders = lms_attr(23);
inline constexpr uint32_t LmsAttrDataSize = lms_attr(24);
inline constexpr uint32_t LmsAttrApplVers = lms_attr(25);
inline constexpr uint32_t LmsAttrLockTimeOut = lms_attr(26);
inline constexpr uint32_t LmsAttrRegenerate = lms_attr(27);
inline constexpr uint32_t LmsAttrHdrWriteUseCache = lms_attr(28);
inline constexpr uint32_t LmsAttrHdrReadUseCache = lms_attr(29);
inline constexpr uint32_t LmsAttrInxCache = lms_attr(30);
inline constexpr uint32_t LmsAttrInxCacheSize = lms_attr(31);
inline constexpr uint32_t LmsAttrFldAutocreate = lms_attr(32);
inline constexpr uint32_t LmsAttrCommitStrategy = lms_attr(33);
inline constexpr uint32_t LmsAttrUmask = lms_attr(34);
inline constexpr uint32_t LmsAttrCancel = lms_attr(35);
inline constexpr uint32_t LmsAttrDiskSpace = lms_attr(36); // free space of the store's disk in KiB
