// Spilling: a buffer joined from many pieces (a TSDU from its DT TPDUs)
// keeps what comes past MBUF_SPILL_THRESHOLD in a temporary file of the
// work directory instead of in memory, once spilling is turned on. The
// file joins the buffer as a temporary file element when the joining ends,
// and is removed when the last element referring to it is released.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

constexpr uint32_t MBUF_SPILL_THRESHOLD = 64u << 10;
// Spill files that may exist at once ("~tsdu00.tmp" to "~tsdu15.tmp");
// when all are in use a buffer stays in memory.
constexpr int MBUF_SPILL_SLOTS = 16;

struct MbufSpill;

// Turns spilling on or off. Turning it on removes the spill files that a
// run ended by force left in the work directory.
void MbufSpill_enable(bool on);
bool MbufSpill_enabled();
// Appends piece to joined, or to the spill file of *spill once joined has
// passed the threshold; piece ends empty.
void MbufSpill_append(MbufSpill** spill, Mbuf* joined, Mbuf* piece, ErrWord& err);
// Bytes of the joining held in *spill's file (0 without a spill).
uint32_t MbufSpill_bytes(const MbufSpill* spill);
// Ends the joining: the spilled bytes follow joined's own; *spill ends null.
void MbufSpill_finish(MbufSpill** spill, Mbuf* joined, ErrWord& err);
// Drops a joining cut short: the file is closed and removed; *spill ends null.
void MbufSpill_discard(MbufSpill** spill);
// Name of spill slot n in the work directory.
void MbufSpill_slotName(int n, char* out, short size, ErrWord& err);
