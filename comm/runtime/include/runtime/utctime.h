// UTCTime texts of the times the program sends: twelve digits of the local
// time followed by "Z" or the offset from UTC as "+hh00"/"-hh00".
#pragma once
#include "runtime/errframe.h"

struct Mbuf;

void Utc_setOffsetHours(short hours);
// Until an offset is set, the platform's offset of the local time is used.
void Utc_clearOffset();
void Utc_appendTime(Mbuf* buf, long time, ErrWord& err);
// The text of time into out (at least 18 bytes); returns its length.
int Utc_formatTime(long time, char* out);
void Utc_split(long time, short* year, short* month, short* day, short* hour, short* minute,
               short* second);
void Utc_put2(short value, char* out, char zeroPad);
