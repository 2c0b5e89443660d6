// Body parts of an entry.
#pragma once
#include <string>

#include "ua_internal.h"

int32_t ua_body_long(const UaBodyPart& p, int off);
const char* ua_body_type_name(int32_t number);
ErrCode UaBodyFormat(UaSession* ua, UaObject* entry, int16_t mode, UaBodyPart* part);
void UaBodyParse(UaSession* ua, const std::string& text, int32_t refno, UaBodyPart* part);
ErrCode UaBodyRead(UaSession* ua, UaObject* entry, int32_t position, UaBodyPart* part,
                   int32_t* found);
void UaBodySummary(UaSession* ua, UaObject* entry, int32_t* count, int32_t* highest,
                   int32_t* total);
void UaBodySize(UaSession* ua, UaBodyPart* part);
ErrCode ua_open_body(UaSession* ua, UaHandle* handle, int32_t refno, int32_t subId, int16_t access);
ErrCode ua_close_body(UaSession* ua, UaObject* o);
ErrCode ua_create_body(UaSession* ua, UaObject* e, int32_t count, UaAttr* list, int32_t* newId,
                       int32_t* newSubId, int32_t* newHandle);
ErrCode ua_read_body_items(UaSession* ua, UaObject* o, int32_t count, UaAttr* list);
ErrCode ua_write_body_items(UaSession* ua, UaObject* o, int32_t count, UaAttr* list);
ErrCode ua_read_entry_bodies(UaSession* ua, UaObject* e, int32_t position, int32_t count,
                             UaAttr* list);
