// Spill files of long buffers being joined.
#include "runtime/mbufspill.h"

#include <cstdio>

#include "mbuf_internal.h"
#include "platform/file.h"
#include "runtime/mbufio.h"
#include "runtime/osint.h"

// Joins pieces into one long buffer and moves the later ones to a temporary file once the total
// passes a threshold. MbufSpill_append creates the spill when it is first needed, and from then on
// the pieces go to the file, behind what is already in memory. MbufSpill_finish hangs the file
// onto the joined buffer, or MbufSpill_discard drops it; either one ends the spill and clears the
// caller's pointer.
struct MbufSpill {
    FileObj file;
    char name[78];
    uint32_t bytes;
    bool writing; // false: no slot was free, the pieces stay in memory
};

namespace {

bool g_enabled = false;

// Opens a free slot for writing; false when none can be had.
bool open_slot(MbufSpill* s) {
    for (int n = 0; n < MBUF_SPILL_SLOTS; ++n) {
        ErrWord err = 0;
        char name[78];
        if (Err_protect([&] { MbufSpill_slotName(n, name, sizeof name, err); }) != 0) return false;
        // Has to precede the open, because "wb" would empty a file that elements still read.
        if (MbufTemp_held(name)) continue;
        File_init(&s->file);
        if (Err_protect([&] { File_open(&s->file, name, "wb", err); }) != 0) continue;
        std::snprintf(s->name, sizeof s->name, "%s", name);
        MbufTemp_hold(s->name);
        return true;
    }
    return false;
}

void close_file(MbufSpill* s) {
    // Makes a second close harmless, as in MbufSpill_finish, where the file is usually closed
    // already.
    if (s->file.state == FILE_NOT_OPEN) return;
    ErrWord ignored = 0;
    Err_protect([&] { File_close(&s->file, ignored); });
}

} // namespace

void MbufSpill_slotName(int n, char* out, short size, ErrWord& err) {
    char name[16];
    std::snprintf(name, sizeof name, "~tsdu%02d.tmp", n);
    Path_make(name, out, size, err);
}

void MbufSpill_enable(bool on) {
    // Turning spilling off stops new spills only; one already begun goes on to its file.
    g_enabled = on;
    if (!on) return;
    for (int n = 0; n < MBUF_SPILL_SLOTS; ++n) {
        ErrWord err = 0;
        char name[78];
        if (Err_protect([&] { MbufSpill_slotName(n, name, sizeof name, err); }) != 0) return;
        // Clears files left under the slot names, but spares those still held.
        if (!MbufTemp_held(name)) plat::file_remove(name);
    }
}

bool MbufSpill_enabled() {
    return g_enabled;
}

void MbufSpill_append(MbufSpill** spill, Mbuf* joined, Mbuf* piece, ErrWord& err) {
    err = 0;
    if (!*spill) {
        // A total exactly at the threshold stays in memory.
        if (!g_enabled || Mbuf_length(joined) + Mbuf_length(piece) <= MBUF_SPILL_THRESHOLD) {
            Mbuf_appendMbuf(joined, piece, err);
            return;
        }
        auto* s = new MbufSpill{};
        // The spill is kept even without a slot, so later pieces do not repeat the search.
        s->writing = open_slot(s);
        *spill = s;
    }
    MbufSpill* s = *spill;
    if (!s->writing) {
        Mbuf_appendMbuf(joined, piece, err);
        return;
    }
    uint32_t n = Mbuf_length(piece);
    ErrWord code = Err_protect([&] { Mbuf_writeToFile(piece, &s->file, n, true, err); });
    // n now holds the bytes really written, which the piece has given up even if an error follows.
    s->bytes += n;
    if (code != 0) Err_fail(err, code);
}

uint32_t MbufSpill_bytes(const MbufSpill* spill) {
    return spill ? spill->bytes : 0;
}

void MbufSpill_finish(MbufSpill** spill, Mbuf* joined, ErrWord& err) {
    err = 0;
    MbufSpill* s = *spill;
    if (!s) return;
    *spill = nullptr;
    ErrWord code = 0;
    if (s->writing) {
        code = Err_protect([&] {
            // Closed first, so that all written bytes are in the file before it is attached for
            // reading.
            File_close(&s->file, err);
            Mbuf_appendTempFile(joined, s->name, err);
        });
        close_file(s);
        // Released only after the append, so an element holding the file by then keeps it;
        // otherwise it is removed.
        MbufTemp_release(s->name);
    }
    delete s;
    // Raised last, after the spill has been freed.
    if (code != 0) Err_fail(err, code);
}

void MbufSpill_discard(MbufSpill** spill) {
    MbufSpill* s = *spill;
    if (!s) return;
    *spill = nullptr;
    if (s->writing) {
        close_file(s);
        MbufTemp_release(s->name);
    }
    delete s;
}
