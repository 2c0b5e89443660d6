// Recipients of an entry: record access, text form, walking and adding.
#pragma once
#include <string>

#include "msgsys/msgsys.h"
#include "ua_internal.h"

// Declares the access to a recipient record by byte offset, its conversion to and from header
// text, and the walk and add operations on an entry; UaRcptNext continues from a position kept in
// the UaObject, so its callers reset that position to start from the first recipient.
int32_t ua_rcpt_long(const UaRecipient& r, int off);
void ua_rcpt_set_long(UaRecipient& r, int off, int32_t v);
int16_t ua_rcpt_short(const UaRecipient& r, int off);
void ua_rcpt_set_short(UaRecipient& r, int off, int16_t v);

std::string UaEscapeText(const std::string& t);
ErrCode UaRcptFormat(UaSession* ua, const UaRecipient& r, std::string* out);
void UaRcptParse(const std::string& value, UaRecipient* r);
ErrCode UaRcptAdd(UaSession* ua, UaObject* entry, const UaRecipient& r);
ErrCode UaRcptNext(UaSession* ua, UaObject* entry, UaRecipient* r, std::string* value);
ErrCode ua_read_recipients(UaSession* ua, UaObject* e, int32_t position, int32_t count,
                           UaAttr* list);
ErrCode ua_create_recipient(UaSession* ua, UaObject* e, int32_t count, UaAttr* list, int32_t* newId,
                            int32_t* newSubId);
