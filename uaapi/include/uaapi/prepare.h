// Preparing a communication session: the command file "dorn.cmd" in the
// store directory, one submit file per waiting message or notification in
// "dornwork", and the flag file "pending.flg".
#pragma once
#include <cstdint>

#include "uaapi/uaapi.h"

// Command attributes (class 3502, no value unless stated) in the caller's
// order: 2001 SUBMIT lines for SEND, 2002 one FETCH by the fetch filter,
// 2003 FETCH lines for P7-FETCH, 2004 one LIST, 2005 DELETE lines for
// P7-DELETE, 2009 one INCLUDE (value: "command-file [response-file]"),
// 2010 one WAITANDFETCH. Parameters: 2102 the users-file record of the
// user, 2105 the profile whose section "UA" holds the session parameters,
// 2103, 2104, 2106-2112 the parameters themselves (raw values).
// 3502:2013 while "pending.flg" exists, unless 2109 (Ignore-Pending) is set.
TBX_EXPORT ErrCode TBXAPI DornPrepare(UaSession* session, int32_t count, UaAttr* list);
