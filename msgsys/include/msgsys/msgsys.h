// The message catalogue: turns an ErrCode (class, number, severity) into the
// text of the user's language, read from the catalogue file "tbx<lang>.msg",
// with the record's arguments filled in and the requested prefixes before it.
//
// Calling order: MsSetEnvironment (optional), MsInitMsg, any number of
// MsGetMessage / MsGetSubMsg, MsQuitMsg. The catalogue's own texts (class
// 4000, numbers 0-8) are built in and can be had from a record that was
// never opened.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "util/api.h"
#include "util/errcode.h"

struct MsgStream; // an open catalogue

// Caller-owned handle of an open catalogue.
struct MsgRec {
    int32_t argument1; // "\d", "\d1", "\h1", "\H1"; line number, class, parameter on errors
    int32_t argument2; // "\d2", "\h2", "\H2"; message number on errors
    const char*
        stringArgument; // "\s", "\s1" ("NULL" when null); catalogue path or routine on errors
    const char* prefix; // caller's prefix text (MsgPrefixCaller)
    uint32_t flags;     // MsgPrefix* bits
    ErrCode lastError;  // last failure of a catalogue call on this record
    char language[8];   // language code of the open catalogue
    uint16_t openMark1; // MsgOpenMark1 while open
    uint16_t openMark2; // MsgOpenMark2 while open
    MsgStream* stream;
};

constexpr uint16_t MsgOpenMark1 = 13173;
constexpr uint16_t MsgOpenMark2 = 4386;

// Prefixes, written in this order before the text: short severity word,
// long severity word, class name and ": ", local date "YYYY-MM-DD ", local
// time "hh:mm:ss ", "class:number ", the caller's prefix and a blank.
enum MsgFlags : uint32_t {
    MsgPrefixShortSeverity = 0x20,
    MsgPrefixLongSeverity = 0x40,
    MsgPrefixClass = 0x01,
    MsgPrefixDate = 0x02,
    MsgPrefixTime = 0x04,
    MsgPrefixCode = 0x08,
    MsgPrefixCaller = 0x10,
};

// Sets the name of the environment variable that names the catalogue
// directory (at most 31 characters, initially "TELBRIX"; empty: no
// directory) and the file-name format (at most 255 characters, initially
// "tbx%s.msg", "%s" standing for the language). A null argument keeps the
// current value. Takes effect at the next MsInitMsg.
TBX_EXPORT void TBXAPI MsSetEnvironment(const char* envName, const char* fileFormat);
// Opens the catalogue of a language (null: "en") into msg.
TBX_EXPORT ErrCode TBXAPI MsInitMsg(MsgRec* msg, const char* language);
TBX_EXPORT ErrCode TBXAPI MsQuitMsg(MsgRec* msg);
// The text of a message with its prefixes, valid until the next catalogue
// call; null when there is none (the reason in msg->lastError).
TBX_EXPORT const char* TBXAPI MsGetMessage(MsgRec* msg, uint16_t number, uint16_t classAndSeverity);
// Copies part n (1 the first; 0 the whole text; out of range: the first) of
// a text whose parts are separated by "\," into out and returns out; out
// must hold strlen(text) + 1 bytes. A null text returns null.
TBX_EXPORT char* TBXAPI MsCopyMsgPart(char* out, const char* text, int32_t part);
// Part n of a message's text without prefixes (at most 127 characters), or
// null; valid until the next catalogue call.
TBX_EXPORT const char* TBXAPI MsGetSubMsg(MsgRec* msg, uint16_t number, uint16_t classAndSeverity,
                                          int32_t part);

// Part n of a text, as MsCopyMsgPart.
std::string ms_copy_part(std::string_view text, long part);

// Opens the catalogue file at path (a native path) into msg, as MsInitMsg
// opens the file it names.
ErrCode ms_open_file(MsgRec* msg, const std::string& path, const char* language = "en");

// The text of the line cls:number as the communication program reads it:
// the first line of that key whatever its severity, from the one blank
// after the fields up to the line end or an unescaped ';', a backslash at
// the line end joining the next line; lines that are not messages are
// passed over. Escapes stay as they stand. False when there is none.
bool ms_program_text(MsgRec* msg, int32_t cls, int32_t number, std::string* text);

// Opens a catalogue held in memory into msg as MsInitMsg opens a file (for
// tests and fuzzing): the same lookups then read data.
ErrCode ms_open_buffer(MsgRec* msg, std::string_view data, const char* language = "en");

// The clock of the date and time prefixes (UTC seconds; null restores the
// system clock). For tests.
void ms_set_clock(int64_t (*now)());
