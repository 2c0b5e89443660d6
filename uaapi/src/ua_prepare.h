// The parameters of the communication sessions of one user-agent session
// (DornParams), shared by the preparation and the resume, and the helpers
// both use to create the block, read the parameter file and take the
// attributes of a call.
#pragma once
#include <cstdint>
#include <string>

#include "ua_internal.h"

struct DornParams;
// Frees what the resume keeps in fetchList; set by whoever fills it.
using DornFetchListFree = void (*)(DornParams* p);

struct DornParams {
    void* fetchList;
    DornFetchListFree fetchListFree;
    ParHeapText workDir; // store directory, a backslash and "dornwork"
    ParHeapText scratchName;
    int32_t readAlways;
    int32_t deleteWhenFetch;
    int32_t discardDuplicateList;
    int32_t ignoreMissingFiles;
    int32_t ignorePending;
    int32_t discardDuplicateFetch;
    int32_t neverDelete;
    ParHeapText fetchFilter;
    ParHeapText listFilter;
    ParHeapText scratchPath;
    const void* ownUser; // the caller's users-file record (3502:2102)
    UaOrName ownName;    // its own O/R address, decoded
    bool haveOwnName;
    ParHeapText textFormat;
    ParHeapText display;
    ParHeapText paramFile; // 3502:2105: file whose section "UA" is read
    ParHeapText includeFile;
    ParHeapText includeResponse;
    int32_t includeFirst;
    ParHeapText poll;
    UaRecipient p7Originator;
    int32_t repliedRefno;
    int32_t submissionTime;
    int32_t debug;
    int32_t keepFetch;
};

// Numbers of the attributes of class 3502 that the session calls take
// (uaapi/attr_dorn.h).
enum : uint32_t {
    DornCmdSubmit = ua_attr_number(UaAttrCmdSubmit),
    DornCmdFetchByFilter = ua_attr_number(UaAttrCmdFetchByFilter),
    DornCmdFetchMarked = ua_attr_number(UaAttrCmdFetchMarked),
    DornCmdList = ua_attr_number(UaAttrCmdList),
    DornCmdDeleteMarked = ua_attr_number(UaAttrCmdDeleteMarked),
    DornCmdInclude = ua_attr_number(UaAttrCmdInclude),
    DornCmdWaitAndFetch = ua_attr_number(UaAttrCmdWaitAndFetch),
    DornAttrListFilter = ua_attr_number(UaAttrListFilter),
    DornAttrFetchFilter = ua_attr_number(UaAttrFetchFilter),
    DornAttrOwnUser = ua_attr_number(UaAttrOwnUser),
    DornAttrParamFile = ua_attr_number(UaAttrParamFile),
    DornAttrDeleteWhenFetch = ua_attr_number(UaAttrDeleteWhenFetch),
    DornAttrDiscardDuplicateList = ua_attr_number(UaAttrDiscardDuplicateList),
    DornAttrIgnoreMissingFiles = ua_attr_number(UaAttrIgnoreMissingFiles),
    DornAttrIgnorePending = ua_attr_number(UaAttrIgnorePending),
    DornAttrDiscardDuplicateFetch = ua_attr_number(UaAttrDiscardDuplicateFetch),
    DornAttrNeverDelete = ua_attr_number(UaAttrNeverDelete),
    DornAttrPoll = ua_attr_number(UaAttrPoll),
};
// Byte offset of the own O/R address in a users-file record, and its room.
constexpr int DornUserAddressOffset = 154;
constexpr int DornUserAddressSize = 256;

// The 18 rows over DornParams.
ParEntry* ua_dorn_table();

// The session's block; created with its defaults when missing (*created
// true then). workDir is set whenever it is empty.
ErrCode ua_dorn_params(UaSession* ua, DornParams** out, bool* created);
// Reads the parameter file: the section "UA" of paramFile when it is set,
// else "filters.dat" of the store directory. A file that cannot be opened
// is no error.
ErrCode ua_dorn_read_params(UaSession* ua, DornParams* p);
// Takes one attribute that is not a command: 2102 (own user), 2105
// (parameter file) and every id of the table (raw values).
ErrCode ua_dorn_set_attr(UaSession* ua, DornParams* p, const UaAttr& item);
// Frees the session's block with its texts and fetch list.
void ua_dorn_free(UaSession* ua);

// Paths in the store directory, with the store's own separator.
std::string ua_dorn_store_path(UaSession* ua, const std::string& name);
// The own O/R address in text form 3 ("" without an own user record).
std::string ua_dorn_own_address(const DornParams* p);
