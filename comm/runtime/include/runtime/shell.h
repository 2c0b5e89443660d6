// The program shell: the text display of the main window (response lines
// and echoed texts, newest at the bottom, and a line of byte counters), the
// close flag, the message pump and the window placement kept in the
// profile. The window itself belongs to a backend: the Win32 main window of
// class "VELT", or a console display on other platforms.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/errframe.h"
#include "runtime/queue.h"

constexpr const char* SHELL_TITLE = "X.400 communication";
constexpr const char* SHELL_CLASS = "VELT";
constexpr int DISP_TEXT_MAX = 512;  // a text of this length or more raises 1
constexpr int DISP_KEPT_LINES = 35; // lines kept after a paint
// Lines held while nothing paints (no window, or one that is not drawn):
// past this the oldest go, down to DISP_KEPT_LINES.
constexpr int DISP_LINES_MAX = 400;
constexpr int DISP_COUNTER_WIDTH = 200;

struct ShellPlacement {
    int length, flags, show;
    int minX, minY, maxX, maxY;
    int left, top, right, bottom;
};

struct ShellRect {
    int left, top, right, bottom;
};

// What the window system does for the shell.
struct ShellBackend {
    void (*place)(const ShellPlacement& placement); // set and show
    void (*refresh)();                              // invalidate, update now
    void (*pump)();                                 // dispatch waiting posted messages
    // Also the messages other programs send, the end of the Windows session
    // among them: only between the slices of the run (null: pump).
    void (*pumpSent)();
    int (*askOkCancel)(const char* text); // 1: OK
    void (*aboutBox)();
    bool (*getPlacement)(ShellPlacement* out);        // of the window now
    void (*lineAdded)(const char* text, bool closed); // console: print finished lines
};
void Shell_setBackend(const ShellBackend& backend);
void Shell_setStartInfo(int showCommand, const ShellRect& desktop);

bool Shell_stopRequested();
void Shell_requestStop();
void Shell_pumpMessages();
// Between two slices of the run: the waiting messages, sent ones too.
void Shell_pumpBetweenSlices();
// Inside Shell_pumpBetweenSlices, where the run may be carried on.
bool Shell_betweenSlices();
int Shell_askOkCancel(const char* text);
void Shell_aboutBox();
void Shell_profilePath(char* out, short size, ErrWord& err);
void Shell_savePlacement();
void Shell_atExit();
// The question asked when the session of the user ends.
std::string Shell_endSessionQuestion();

int Disp_printf(const char* format, ...);
void Disp_echo(const char* text);
void Disp_countSent(unsigned short n);
void Disp_countReceived(unsigned short n);

// State read by the painting code of a backend.
uint32_t Disp_bytesSent();
uint32_t Disp_bytesReceived();
bool Disp_placed();
bool Disp_countersWanted();
// The counter line of DISP_COUNTER_WIDTH characters with the current counts.
const char* Disp_counterLine();
// Walks the display lines newest first; draw returns false to stop drawing.
// Lines beyond the kept ones are released afterwards.
void Disp_drawLines(bool (*draw)(const char* text, void* arg), void* arg);
short Disp_lineCount();
void Disp_releaseAll();

// Placement text of the profile key "placement" of [communication].
std::string Shell_formatPlacement(const ShellPlacement& p);
// Fills the fields found in text in order; missing ones keep their values.
void Shell_parsePlacement(const char* text, ShellPlacement* p);
ShellPlacement Shell_defaultPlacement(const ShellRect& desktop, int showCommand);
