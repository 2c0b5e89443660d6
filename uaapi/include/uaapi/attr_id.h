// Attribute ids of the user-agent interface: class in the high 16 bits,
// number in the low 16 bits. The named ids of each object kind are in
// attr_user.h, attr_folder.h, attr_entry.h, attr_header.h,
// attr_recipient.h, attr_bodypart.h and attr_dorn.h (all through attrs.h).
#pragma once
#include <cstdint>

#include "util/errcode.h"

using UaAttrId = uint32_t;

constexpr UaAttrId ua_attr(uint32_t cls, uint32_t number) {
    return cls << 16 | (number & 0xFFFF);
}
constexpr UaAttrId ua_id(uint32_t number) {
    return ua_attr(ClassUserAgent, number);
}
constexpr uint32_t ua_attr_number(UaAttrId id) {
    return id & 0xFFFF;
}
// Class of the raw header-field attributes (number = vocabulary index).
constexpr uint32_t ClassRawHeader = 3509;
