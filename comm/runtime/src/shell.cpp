// The display of the main window, independent of the window system: the
// queue of text lines, the byte counters, the close flag and the placement
// kept in the profile.
#include "runtime/shell.h"

#include "runtime/logger.h"
#include "runtime/mbufio.h"
#include "runtime/osint.h"
#include "runtime/strfunc.h"

#include "platform/path.h"
#include "platform/profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Any of its pointers may be null; the calls below test the pointer first, so the display code
// also runs with no window at all.
ShellBackend backend = {};
int startShow = 1;
ShellRect desktop = {0, 0, 640, 480};
bool closeFlag = false;
bool openLine = false;
bool placed = false;
bool firstText = true;
uint32_t sent = 0, received = 0;
bool countersWanted = false;
char counterLine[DISP_COUNTER_WIDTH + 1];
// -1 means the counter line is not laid out yet; afterwards these are the columns of the two
// numbers.
int sentPos = -1, receivedPos = -1;

Queue lines;
bool linesReady = false;
Mbuf scratchLine;

void releaseLine(void* item, ErrWord& err) {
    Mbuf_free(static_cast<Mbuf*>(item), err);
}
char insertFirst(void*, void*, ErrWord& err) {
    err = 0;
    return 1;
}

struct DrawWalk {
    bool (*draw)(const char*, void*);
    void* arg;
    int count;
    bool stopped;
};

// Serves both drawing and trimming. Counting goes on after draw has refused a line, because the
// drop flag of later items depends on the count: a redraw also drops what lies past
// DISP_KEPT_LINES.
void drawLine(void* item, void* arg, char* drop) {
    auto* walk = static_cast<DrawWalk*>(arg);
    ++walk->count;
    if (!walk->stopped && walk->draw) {
        char text[128];
        uint32_t n = 127;
        ErrWord err = 0;
        Mbuf_read(static_cast<Mbuf*>(item), text, n, false, err);
        text[n] = '\0';
        if (!walk->draw(text, walk->arg)) walk->stopped = true;
    }
    *drop = walk->count > DISP_KEPT_LINES;
}

QueueClass lineClass = {sizeof(Mbuf), releaseLine, insertFirst, &scratchLine, drawLine};

void ensureLines() {
    if (linesReady) return;
    Queue_init(&lines);
    Mbuf_init(&scratchLine);
    linesReady = true;
}

void refresh() {
    if (backend.refresh) backend.refresh();
}

// Starts from the default and lets the profile text overwrite the fields it can parse. If no path
// can be made, the default stands.
void placeWindow() {
    ShellPlacement p = Shell_defaultPlacement(desktop, startShow);
    char path[128] = "";
    ErrWord err = 0;
    if (Err_protect([&] { Shell_profilePath(path, sizeof path, err); }) == 0) {
        std::string text =
            plat::profile_get(plat::path_native(path), "communication", "placement", "");
        if (text.size() > 127) text.resize(127);
        if (!text.empty()) Shell_parsePlacement(text.c_str(), &p);
    }
    if (backend.place) backend.place(p);
    placed = true;
}

// One queue entry per line. "ab\ncd" stores "ab" and leaves "cd" open; a following "e\n" takes
// "cd" back, appends to it and stores "cde". Empty text changes nothing.
void addText(const char* text) {
    ensureLines();
    const char* p = text;
    while (*p) {
        const char* nl = std::strchr(p, '\n');
        size_t len = nl ? static_cast<size_t>(nl - p) : std::strlen(p);
        Mbuf line;
        Mbuf_init(&line);
        ErrWord err = 0;
        if (openLine && Queue_count(&lines) > 0) Queue_take(&lineClass, &lines, &line, err);
        Mbuf_append(&line, p, len, err);
        Queue_insert(&lineClass, &lines, &line, err);
        // Trimming starts when the count passes DISP_LINES_MAX and then drops what lies past
        // DISP_KEPT_LINES. The null draw makes this walk count without drawing.
        if (Queue_count(&lines) > DISP_LINES_MAX) {
            DrawWalk walk = {nullptr, nullptr, 0, false};
            Queue_filter(&lineClass, &lines, &walk, err);
        }
        openLine = nl == nullptr;
        if (backend.lineAdded) {
            std::string piece(p, len);
            backend.lineAdded(piece.c_str(), nl != nullptr);
        }
        p += len + (nl ? 1 : 0);
    }
}

} // namespace

void Shell_setBackend(const ShellBackend& b) {
    backend = b;
}

// Must come before the first Disp_printf to have an effect, since placeWindow runs once, at that
// point, and reads both values there.
void Shell_setStartInfo(int showCommand, const ShellRect& rect) {
    startShow = showCommand;
    desktop = rect;
}

bool Shell_stopRequested() {
    return closeFlag;
}
void Shell_requestStop() {
    closeFlag = true;
}

void Shell_pumpMessages() {
    if (backend.pump) backend.pump();
}

namespace {
bool betweenSlices = false;
} // namespace

// Prefers pumpSent and falls back to the full pump. The flag is up while the pump runs, so code
// called from it can ask Shell_betweenSlices where it was called from.
void Shell_pumpBetweenSlices() {
    void (*pump)() = backend.pumpSent ? backend.pumpSent : backend.pump;
    if (!pump) return;
    betweenSlices = true;
    pump();
    betweenSlices = false;
}

bool Shell_betweenSlices() {
    return betweenSlices;
}

int Shell_askOkCancel(const char* text) {
    return backend.askOkCancel ? backend.askOkCancel(text) : 1;
}

void Shell_aboutBox() {
    if (backend.aboutBox) backend.aboutBox();
}

// A bare file name is placed in the program directory; one with a slash, backslash or colon is
// kept as it is.
void Shell_profilePath(char* out, short size, ErrWord& err) {
    err = 0;
    char path[66];
    Path_make(Cfg_profileFileName(), path, sizeof path, err);
    std::string result = path;
    if (result.find_first_of("\\/:") == std::string::npos)
        result = plat::path_join(plat::path_program_dir(), result);
    if (static_cast<int>(result.size()) >= size) Err_fail(err, ERR_PATH_TOO_LONG);
    Str_copyCut(out, result.c_str(), size);
}

void Shell_savePlacement() {
    ShellPlacement p{};
    if (!placed || !backend.getPlacement || !backend.getPlacement(&p)) return;
    char path[128];
    ErrWord err = 0;
    if (Err_protect([&] { Shell_profilePath(path, sizeof path, err); }) != 0) return;
    plat::profile_write(plat::path_native(path), "communication", "placement",
                        Shell_formatPlacement(p));
}

void Shell_atExit() {
    Shell_savePlacement();
    Disp_releaseAll();
}

// The result of Err_protect isn't needed: after a failure text is still empty, and the fixed
// question takes its place.
std::string Shell_endSessionQuestion() {
    std::string text;
    Err_protect([&] {
        Msg_select(3012, 3);
        char out[257];
        Msg_format(out, SHELL_TITLE, "", 0, 0);
        text = out;
    });
    if (text.empty()) text = std::string("Exit ") + SHELL_TITLE + "?";
    return text;
}

int Disp_printf(const char* format, ...) {
    int length = -1;
    va_list args;
    va_start(args, format);
    char area[DISP_TEXT_MAX];
    int n = std::vsnprintf(area, sizeof area, format, args);
    va_end(args);
    ErrWord code = Err_protect([&] {
        if (firstText) {
            // Cleared before placeWindow, so that text shown from inside the backend's place call
            // doesn't start a second placement.
            firstText = false;
            placeWindow();
        }
        // vsnprintf returns the length the whole text needs, so n >= DISP_TEXT_MAX means it was
        // cut; such text is refused rather than shown in part.
        if (n < 0 || n >= DISP_TEXT_MAX) Err_raise(ERR_INVALID);
        addText(area);
        length = n;
        refresh();
        Shell_pumpMessages();
    });
    return code == 0 ? length : -1;
}

void Disp_echo(const char* text) {
    Disp_printf("%s\n", text);
}

namespace {
// Before the window is placed the bytes are counted without a refresh. The sum is 32 bits wide and
// wraps to 0 past 4294967295.
void countBytes(uint32_t& counter, unsigned short n) {
    if (n == 0) return;
    counter += n;
    if (placed) {
        countersWanted = true;
        refresh();
    }
    Shell_pumpMessages();
}
} // namespace

void Disp_countSent(unsigned short n) {
    countBytes(sent, n);
}
void Disp_countReceived(unsigned short n) {
    countBytes(received, n);
}

uint32_t Disp_bytesSent() {
    return sent;
}
uint32_t Disp_bytesReceived() {
    return received;
}
bool Disp_placed() {
    return placed;
}
bool Disp_countersWanted() {
    return countersWanted;
}

// The first call builds the whole line and remembers where the numbers stand; later calls
// overwrite just the numbers. The result points to a static buffer that the next call changes.
const char* Disp_counterLine() {
    char number[16];
    if (sentPos < 0) {
        char label1[32] = "", label2[32] = "";
        Err_protect([&] {
            Msg_select(3012, 1);
            Str_copyCut(label1, Msg_text(), sizeof label1);
            Msg_select(3012, 2);
            Str_copyCut(label2, Msg_text(), sizeof label2);
        });
        std::memset(counterLine, '-', DISP_COUNTER_WIDTH);
        counterLine[DISP_COUNTER_WIDTH] = '\0';
        char head[DISP_COUNTER_WIDTH + 1];
        int n = std::snprintf(head, sizeof head, "--- %s: %lu ------------ %s: %lu ", label1,
                              static_cast<unsigned long>(sent), label2,
                              static_cast<unsigned long>(received));
        if (n > DISP_COUNTER_WIDTH) n = DISP_COUNTER_WIDTH;
        std::memcpy(counterLine, head, static_cast<size_t>(n));
        const char* colon1 = std::strchr(head, ':');
        const char* colon2 = colon1 ? std::strchr(colon1 + 1, ':') : nullptr;
        // The number starts two characters behind its colon: with the label "Sent", head begins
        // "--- Sent: ", the colon is at 8 and the number at 10.
        sentPos = colon1 ? static_cast<int>(colon1 - head) + 2 : 0;
        receivedPos = colon2 ? static_cast<int>(colon2 - head) + 2 : 0;
    } else {
        // The blank after the number and each new digit replace dashes. Stopping at
        // DISP_COUNTER_WIDTH keeps the terminator.
        auto put = [&](int pos, uint32_t value) {
            int n = std::snprintf(number, sizeof number, "%lu ", static_cast<unsigned long>(value));
            for (int i = 0; i < n && pos + i < DISP_COUNTER_WIDTH; ++i)
                counterLine[pos + i] = number[i];
        };
        put(sentPos, sent);
        put(receivedPos, received);
    }
    countersWanted = false;
    return counterLine;
}

void Disp_drawLines(bool (*draw)(const char*, void*), void* arg) {
    ensureLines();
    DrawWalk walk = {draw, arg, 0, false};
    ErrWord err = 0;
    Err_protect([&] { Queue_filter(&lineClass, &lines, &walk, err); });
}

short Disp_lineCount() {
    ensureLines();
    return Queue_count(&lines);
}

void Disp_releaseAll() {
    ensureLines();
    ErrWord err = 0;
    Err_protect([&] { Queue_flush(&lineClass, &lines, err); });
    openLine = false;
}

// Names and order must stay the same as in Shell_parsePlacement, which accepts no other order.
std::string Shell_formatPlacement(const ShellPlacement& p) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "length:%d,flags:%d,show:%d,minX:%d,minY:%d,maxX:%d,maxY:%d,left:%d,top:%d,"
                  "right:%d,bottom:%d",
                  p.length, p.flags, p.show, p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right,
                  p.bottom);
    return text;
}

// Reads the fields strictly in order and stops at the first mismatch; fields read so far are set,
// the others keep the caller's values. "length:44,flags:0,shown:3" sets length and flags, then
// stops because "show" isn't followed by a colon.
void Shell_parsePlacement(const char* text, ShellPlacement* p) {
    static const char* const names[] = {"length", "flags", "show", "minX",  "minY",  "maxX",
                                        "maxY",   "left",  "top",  "right", "bottom"};
    int* fields[] = {&p->length, &p->flags, &p->show, &p->minX,  &p->minY,  &p->maxX,
                     &p->maxY,   &p->left,  &p->top,  &p->right, &p->bottom};
    const char* s = text;
    for (int i = 0; i < 11; ++i) {
        size_t len = std::strlen(names[i]);
        if (std::strncmp(s, names[i], len) != 0 || s[len] != ':') return;
        s += len + 1;
        char* end = nullptr;
        long v = std::strtol(s, &end, 10);
        if (end == s) return;
        *fields[i] = static_cast<int>(v);
        s = end;
        // The last field ends without a comma, so a complete text also leaves here.
        if (*s != ',') return;
        ++s;
    }
}

// Leaves a margin of one eighth on each side: a desktop of 0, 0, 640, 480 gives left 80, top 60,
// right 560, bottom 420.
ShellPlacement Shell_defaultPlacement(const ShellRect& d, int showCommand) {
    ShellPlacement p{};
    p.length = 44;
    p.show = showCommand;
    p.left = d.left + d.right / 8;
    p.top = d.top + d.bottom / 8;
    p.right = d.right - d.right / 8;
    p.bottom = d.bottom - d.bottom / 8;
    return p;
}
