// Window test harness: a test window that hosts a control, sends it
// messages, posts mouse and keyboard input into its queue, runs the
// message loop, and records what the control sends to the windows it
// talks to (WM_COMMAND notifications and scroll messages) with their
// message times. Works headless under Wine's null graphics driver.
//
// A test program that uses it sets the CTest property RESOURCE_LOCK
// wine_desktop: the cursor, the capture and WIN.INI are shared by every
// program in the Wine prefix, and tbx_test runs such programs in a prefix
// of their own, apart from the other programs under test.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace winharness {

// One message that reached a recording window.
struct Record {
    HWND to; // the recording window
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // GetMessageTime() while it was handled
    DWORD tick; // GetTickCount() while it was handled

    WORD Id() const { return LOWORD(wParam); }
    WORD Code() const { return HIWORD(wParam); }
    HWND Window() const { return reinterpret_cast<HWND>(lParam); }
};

class Host {
  public:
    // A visible top-level test window of the given client size.
    explicit Host(int width = 480, int height = 320, const char* title = "Test");
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND hwnd() const { return hwnd_; }

    // Loads a control library from the test program's directory; the
    // handle stays loaded for the life of the host.
    HMODULE Load(const char* dll);

    // A child control of the test window (or of `parent`).
    HWND Create(const char* cls, DWORD style, int x, int y, int w, int h, int id = 100,
                const char* text = "", HWND parent = nullptr);
    // A child window that records what it gets, optionally carrying a
    // window property.
    HWND Recorder(int x, int y, int w, int h, const char* prop = nullptr,
                  HANDLE value = reinterpret_cast<HANDLE>(1), HWND parent = nullptr);

    LRESULT Send(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return SendMessageA(w, msg, wp, lp);
    }
    template <class T> LRESULT Send(HWND w, UINT msg, WPARAM wp, T* lp) const {
        return SendMessageA(w, msg, wp, reinterpret_cast<LPARAM>(lp));
    }

    // Posts one mouse message at client coordinates of `w` and puts the
    // cursor there; keys are MK_*. The cursor is the desktop's: tests that
    // post mouse input take the CTest resource lock "wine_desktop".
    void Mouse(HWND w, UINT msg, int x, int y, WPARAM keys = 0);
    // Posts button down and up (and pumps until both are handled).
    void Click(HWND w, int x, int y, WPARAM keys = 0);
    // Posts WM_KEYDOWN and WM_KEYUP with Shift and Ctrl held as given (the
    // thread's key state is set for the time the keys are handled).
    void Key(HWND w, UINT vk, bool shift = false, bool ctrl = false);

    // Handles every message now in the queue (and those they post).
    void Pump();
    // Runs the message loop for `ms` milliseconds.
    void PumpFor(DWORD ms);

    // What the recording windows (the test window and every Recorder)
    // got since the last Clear.
    std::vector<Record> records;
    void Clear() { records.clear(); }
    std::vector<Record> Commands(HWND to = nullptr) const; // WM_COMMAND
    std::vector<Record> Scrolls(HWND to = nullptr) const;  // WM_VSCROLL, WM_HSCROLL

  private:
    static LRESULT CALLBACK RecordProc(HWND, UINT, WPARAM, LPARAM);
    HWND hwnd_ = nullptr;
    std::vector<HMODULE> modules_;
};

// While it lives, the first dialog box that this thread shows is handed to
// `act` from inside the dialog's own modal loop (a thread timer finds it),
// so that a test can read and operate a modal dialog.
class OnDialog {
  public:
    explicit OnDialog(std::function<void(HWND dialog)> act);
    ~OnDialog();
    OnDialog(const OnDialog&) = delete;
    OnDialog& operator=(const OnDialog&) = delete;
    bool Done() const;

  private:
    UINT_PTR timer_;
};

// Text of a dialog item.
std::string ItemText(HWND dialog, int id);

// An export of a loaded library by name or ordinal (MAKEINTRESOURCEA),
// typed; nullptr when missing.
template <class F> F Proc(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The directory of the running program, with a trailing backslash.
std::string ProgramDir();

// Removes a directory and everything below it (a test's scratch directory).
void RemoveTree(const std::string& dir);

// Runs a program to its end (waiting at most `ms`) with its standard output
// and error in the file `out`; what it wrote there, or a text that says it
// was not started.
std::string RunTool(const std::string& exe, const std::string& args, const std::string& out,
                    DWORD ms = 60000);

// Copies `programs` from the test program's directory into `dir`. Empty, or
// the name of the first file it could not copy.
std::string CopyPrograms(const std::string& dir, const std::vector<std::string>& programs);

// A test's own program directory made afresh: `dir` emptied, made with an
// LMS subdirectory, `programs` copied into it from the test program's
// directory and `catalogue` as TBXSE.MSG. Empty, or the name of the first
// file it could not copy.
std::string MakeProgramDir(const std::string& dir, const std::vector<std::string>& programs,
                           const std::string& catalogue);

} // namespace winharness
