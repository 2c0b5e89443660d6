// Reading and editing files of named fields ("Name<TAB>:value" lines with
// continuation lines) in place, through a field cursor. Errors are class
// 3503: 1 bad position or operation, 2 a seek failed, 3 a text does not fit.
#pragma once
#include <cstdint>
#include <string>

#include "lms/lms.h"
#include "util/stream.h"

enum : int16_t {
    HdrOpAppendField = 0,
    HdrOpInsertField = 1,
    HdrOpReplaceField = 2,
    HdrOpDeleteField = 3,
    HdrOpInsertValue = 4,
    HdrOpAddValue = 5,
    HdrOpInsertLine = 6,
    HdrOpContinueValue = 7,
    HdrOpDeleteValue = 8,
    HdrOpReplaceValue = 9,
};

// Longest name or value the utilities hand out, and the longest line they
// write (exclusive).
constexpr size_t HdrTextMax = 2047;
constexpr size_t HdrLineMax = 2048;

// The next field name from the next line start on, or false at the end.
bool HdrReadFieldName(Stream* s, HdrPos* pos, std::string* name);
ErrCode HdrFindField(Stream* s, const char* name, int32_t nameBufSize, char* nameBuf,
                     int32_t fieldPos, int32_t* found, HdrPos* pos);
std::string HdrReadValue(Stream* s, HdrPos* pos, const char* separators);
ErrCode HdrGetField(Stream* s, const char* name, char* nameBuf, int32_t nameBufSize, char* valueBuf,
                    int32_t valueBufSize, int32_t fieldPos, int32_t* found, HdrPos* pos);
ErrCode HdrGetSubField(Stream* s, const char* name, char* nameBuf, int32_t nameBufSize,
                       char* valueBuf, int32_t valueBufSize, int32_t fieldPos, int32_t subPos,
                       int32_t* found, HdrPos* pos);
ErrCode HdrSkipField(Stream* s, HdrPos* pos);

// A header file's text read whole, and the reading position in it: the
// readers above over memory, with the results they give over the file.
struct HdrText {
    const std::string* text = nullptr;
    size_t pos = 0;
};
ErrCode HdrFindField(HdrText* t, const char* name, int32_t nameBufSize, char* nameBuf,
                     int32_t fieldPos, int32_t* found, HdrPos* pos);
ErrCode HdrGetField(HdrText* t, const char* name, char* nameBuf, int32_t nameBufSize,
                    char* valueBuf, int32_t valueBufSize, int32_t fieldPos, int32_t* found,
                    HdrPos* pos);
ErrCode HdrGetSubField(HdrText* t, const char* name, char* nameBuf, int32_t nameBufSize,
                       char* valueBuf, int32_t valueBufSize, int32_t fieldPos, int32_t subPos,
                       int32_t* found, HdrPos* pos);
ErrCode HdrUpdateField(Stream* s, const char* name, const char* value, int16_t op,
                       int32_t nameWidth, HdrPos* pos);

// A value as written: every line break is followed by a tab unless it
// already continues with a blank or tab, so that the value cannot start a
// field of its own.
std::string HdrFoldValue(const std::string& value);
// Names are compared ignoring case (A-Z and the Latin-1 capitals).
bool HdrNameEqual(const char* a, const char* b);
// A field name that can be written: not empty, no blank, tab, ':', '=' or
// control character.
bool HdrNameWritable(const char* name);

// The header vocabulary: known field names and keywords of header values.
extern const char* const HdrFieldNames[];
extern const int HdrFieldNameCount; // 71
extern const char* const HdrKeywords[];
extern const int HdrKeywordCount; // 66
// Index of a known field name, or -1.
int HdrKnownIndex(const char* name);
bool HdrIsListField(int index);
