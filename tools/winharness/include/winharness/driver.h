// Driver for another program's windows under Wine (or Windows): starts the
// program, finds its top-level windows and dialogs by process, class and
// caption, types into fields (WM_SETTEXT), presses buttons, posts commands
// and reads texts. Messages that carry a pointer (the table control's rows)
// go through a buffer in the other process (VirtualAllocEx and
// ReadProcessMemory). Menus of another process cannot be read under Wine:
// the program under test answers for its own menu.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace winharness {

class Program {
  public:
    Program() = default;
    ~Program(); // ends the program when it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts exe with the command-line text args in dir; false when it
    // cannot be started.
    bool Start(const std::string& exe, const std::string& args, const std::string& dir);
    DWORD pid() const { return pid_; }
    HANDLE handle() const { return process_; }
    bool Running() const;
    // Waits for the end; false on timeout. *code: the exit code.
    bool Wait(DWORD ms, DWORD* code = nullptr) const;
    void Kill();

    // The first visible top-level window of the program with that class
    // (null: any) whose caption contains `caption` (null: any), waiting up
    // to ms; null when none came.
    HWND FindWindowOf(const char* cls, const char* caption, DWORD ms = 10000) const;
    HWND FindDialog(const char* caption, DWORD ms = 10000) const {
        return FindWindowOf("#32770", caption, ms);
    }
    std::vector<HWND> Windows(const char* cls = nullptr) const;

  private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// Text of a window or of a dialog item (WM_GETTEXT).
std::string Text(HWND w);
std::string DialogItemText(HWND dialog, int id);
// The static texts of a message box (its message).
std::string BoxText(HWND box);
void SetItemText(HWND dialog, int id, const std::string& text);
// Presses a button: BM_CLICK, posted so that a box it opens does not block us.
void Press(HWND dialog, int id);
// Posts WM_COMMAND id to a window.
void PostCommand(HWND w, UINT id, LPARAM lParam = 0);
// Waits until the window is gone.
bool WaitGone(HWND w, DWORD ms = 10000);
// Waits ms while the other program handles its messages.
void Settle(DWORD ms);

// A buffer in another process for messages that carry a pointer.
class RemoteBuffer {
  public:
    RemoteBuffer(HANDLE process, size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    void* address() const { return remote_; }
    bool Write(const void* data, size_t size);
    std::string Read(size_t size) const;

  private:
    HANDLE process_;
    void* remote_ = nullptr;
    size_t size_;
};

// The text of a row of a table control in another process (TBL_GETTEXT
// through a remote buffer); "" when the row does not exist.
std::string TableRowText(HANDLE process, HWND table, int row, size_t maxLength = 1024);
int TableRowCount(HWND table);

} // namespace winharness
