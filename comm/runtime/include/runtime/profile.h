// Settings of the communication program from up to two profile files
// ("quorvat.ini" first, then the service profile), each searched through a
// list of sections. A value may carry a comment after "--"; a value that is
// exactly "--" counts as absent. Every fallible operation takes the
// caller's error word last.
#pragma once
#include "runtime/errframe.h"

struct Mbuf;

constexpr short ProfMaxName = 77;

void Prof_push(const char* fileName, ErrWord& err); // 92 on every failure
void Prof_pop(ErrWord& err);                        // 3: none pushed
bool Prof_topExists();
void Prof_topName(char* out, short size, ErrWord& err); // 85: too long, 86: none
int Prof_depth();
// Installs a copy of the null-terminated pointer array; the names must stay
// valid. An empty list changes nothing.
void Prof_setSections(const char* const* sections, ErrWord& err);
// value holds the default on entry. Not found leaves err at 93 without
// raising; no profile open raises 95; other failures 91.
void Prof_get(const char* const* sections, const char* key, char* value, short size, ErrWord& err);
void Prof_readString(const char* key, char* value, short size, ErrWord& err);
void Prof_readMbuf(const char* key, Mbuf* value, ErrWord& err);
void Prof_readNumber(const char* key, long* value, ErrWord& err); // 90: trailing characters
void Prof_readBool(const char* key, char* flag, ErrWord& err);    // 90: not TRUE/FALSE
void Prof_stripComment(char* value);
int Str_parseBool(const char* text); // raises 1 for anything but TRUE/FALSE
// Forgets every pushed profile and the installed section list.
void Prof_reset();
