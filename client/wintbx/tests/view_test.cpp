// The view window under Wine, driven through its windows on letters of a
// fixture store: header, documents and text of a letter, a large text part
// handed to the editor, a listed letter marked for fetching, a document
// saved to a file, a runnable document refused, and the information
// dialogs of delivery and non-delivery reports.
#include <windows.h>

#include <gtest/gtest.h>

#include <shellapi.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "users/users.h"
#include "view_fixture.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

using winharness::Program;

constexpr const char* kUser = "Anna";
constexpr const char* kPassword = "pw-Anna";
// Bits of the entry's MsFlags field, 128 and 2048. The first is set on the listed letter in the
// store; the second is expected there after the client has been asked to open it.
constexpr int32_t kMsContentRemote = 1 << 7, kMsMarkedForFetch = 1 << 11;
constexpr UINT kCmdLetterInfo = 4400, kCmdRecipients = 4450, kCmdSaveAs = 1050;
constexpr int kButtonInfo = 251, kFileNameField = 1152, kUnknownCommandField = 1001;
constexpr UINT kCmdPreviousLetter = 173, kCmdNextLetter = 174, kCmdShowRawHeader = 1800;
// The table control of a folder window (qvtable.h).
constexpr int kFolderTable = 1070;
constexpr DWORD kTableMultipleSelection = 0x0008;
// Message numbers of the table control. They must agree with qvtable.h, since the table made
// further down comes from the real library.
constexpr UINT kTblAddRow = 1025, kTblSetSel = 1030, kTblGetSel = 1032, kTblSetRowData = 1067,
               kTblSetColumns = 1046, kTblGetCount = 1036, kTblSetCaretIndex = 1055,
               kTblGetCaretIndex = 1056;

// A file that does not exist reads as an empty string, so callers can poll for a file that another
// program is still to write.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drops each CR and keeps empty fields between separators, but not an empty one at the end:
// "a\r\nb\n" gives "a" and "b". A table row with an empty last cell thus yields one field fewer.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Looks before it sleeps, so a condition that already holds costs no time, and even with ms 0 it
// is checked at least once. This thread's messages are not handled meanwhile; PumpUntil is for
// conditions that depend on the test's own windows. The unsigned difference stays right when the
// tick count wraps.
bool WaitFor(const std::function<bool()>& done, DWORD ms) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(50);
    }
    return true;
}

// A window of another program that takes dropped files.
std::string g_dropped;
LRESULT CALLBACK DropTargetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DROPFILES) {
        HDROP drop = reinterpret_cast<HDROP>(wp);
        char name[MAX_PATH] = {};
        // Index 0xFFFFFFFF asks for the number of files. The name is read only when there is
        // exactly one.
        if (DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) == 1)
            DragQueryFileA(drop, 0, name, MAX_PATH);
        // The placeholder tells a drop without a readable name from no drop at all, for which the
        // string stays empty. The test waits on the first difference and acts on the second.
        g_dropped = name[0] ? name : "(no name)";
        EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) <= 1, true);
        // The receiver of WM_DROPFILES releases the block, so the name has to be copied out before
        // this.
        DragFinish(drop);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Waits for done while handling this thread's messages at once (the client
// sends messages to the test's own windows and waits for the answers).
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    // Handles all waiting messages before it checks the condition, so a change they cause is seen
    // in the same round. The wait of at most 20 ms ends early when a message comes in, which keeps
    // a client that is waiting for an answer from being held up.
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (done()) return true;
        if (GetTickCount() - start > ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

class ViewWindowTest : public ::testing::Test {
  protected:
    // Builds the program directory afresh: programs, settings, document types and one user. The
    // stores with their letters are made by the test itself, before it starts the client.
    void SetUp() override {
        SetEnvironmentVariableA("TELBRIX_TEST", "1");
        bin_ = winharness::ProgramDir();
        dir_ = bin_ + "wintbx-view";
        // MakeProgramDir answers with a text, and an empty one means success, so a failure prints
        // its reason here.
        ASSERT_EQ(winharness::MakeProgramDir(dir_, {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"},
                                             TBX_CATALOGUE),
                  "");
        // The space in the name is wanted: the editor command then works only if its quoted path
        // is treated as one word.
        CreateDirectoryA((dir_ + "\\view stub").c_str(), nullptr);
        for (const char* d : {"\\conv", "\\show"})
            CreateDirectoryA((dir_ + d).c_str(), nullptr);
        // The stubs stand in for converter, viewer and editor. Each has a directory of its own
        // because the arguments are recorded in a file beside the program, and the three records
        // must not overwrite one another.
        ASSERT_TRUE(CopyFileA((bin_ + "wintbx_view_stub.exe").c_str(),
                              (dir_ + "\\conv\\conv.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((bin_ + "wintbx_view_stub.exe").c_str(),
                              (dir_ + "\\show\\show.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((bin_ + "wintbx_stub_extension.exe").c_str(),
                              (dir_ + "\\view stub\\viewer.exe").c_str(), FALSE));
        // Must be set before the first Write, which uses it as the file to write to.
        ini_ = dir_ + "\\TELBRIX.INI";
        Write("LmsPath", dir_ + "\\LMS");
        Write("MessageFile", dir_ + "\\TBX%s.MSG");
        Write("MagicFile", dir_ + "\\DOCMAGIC");
        Write("Editor", "\"" + dir_ + "\\view stub\\viewer.exe\" -a");
        ASSERT_EQ(plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini_), 0);
        // Two types, known by their first bytes. MZ has no viewer and is the type the client
        // should refuse. CONV names show.exe as the viewer, with %s for the file, and conv.exe as
        // the converter.
        std::ofstream(dir_ + "\\DOCMAGIC", std::ios::binary)
            << "# fixture types\n0 string MZ exe \"NONE\" none .exe x Program\n"
            << "0 string CONV cnv \"" << dir_ << "\\show\\show.exe %s\" " << dir_
            << "\\conv\\conv.exe .cnv x Konverterad text\n";
        users::UsersDatRecord r;
        ASSERT_EQ(users::set_user_name(r, kUser), 0);
        ASSERT_EQ(users::set_local_password(r, kPassword, 1), 0);
        ASSERT_EQ(users::set_language(r, "SE"), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user(dir_ + "\\USERS.DAT", r, &index), 0);
    }
    void TearDown() override {
        // Takes back the InitFile entry made in SetUp. It runs after a failed assertion as well,
        // so the setting does not stay behind.
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
    }

    void Write(const std::string& key, const std::string& value) {
        // A failed assertion leaves only this helper. The test is marked as failed, but SetUp goes
        // on with its next line.
        ASSERT_EQ(plat::profile_write(ini_, "Telbrix", key, value), 0);
    }

    // The store directory must exist already, because the stream creates the flag file but no
    // directory; the test therefore fills its store first. Null is returned when the program, the
    // log-on dialog or the frame is missing.
    HWND StartLoggedOn(Program& p) {
        // A store the client has opened before: no question of repairing it.
        std::ofstream(dir_ + "\\LMS\\ANNA\\REPAIRED.FLG").close();
        if (!p.Start(dir_ + "\\wintbx.exe", "", dir_)) return nullptr;
        HWND logon = p.FindDialog("Inloggning");
        if (!logon) return nullptr;
        winharness::SetItemText(logon, 122, kUser);
        winharness::SetItemText(logon, 123, kPassword);
        winharness::Press(logon, IDOK);
        HWND frame = p.FindWindowOf("Telbrix", nullptr, 20000);
        static const UINT query = RegisterWindowMessageA("TelbrixMenuState");
        // The frame appears before the client is ready for commands, so it is asked until it
        // answers 1. The result of the wait is not used: the frame is returned even if that answer
        // does not come within 10 seconds.
        WaitFor([&] { return frame && SendMessageA(frame, query, 0, 0) == 1; }, 10000);
        return frame;
    }

    // A message opened as a folder window opens it; its view window (by title).
    HWND OpenLetter(HWND frame, int32_t refno, const char* title) {
        // A null title means that no view window is expected, and the function then returns at
        // once. LPARAM 0 names no folder window, so previous and next have no list to follow.
        static const UINT probe = RegisterWindowMessageA("TelbrixOpenLetter");
        PostMessageA(frame, probe, static_cast<WPARAM>(refno), 0);
        return title ? ViewWindow(frame, title) : nullptr;
    }
    static HWND ViewWindow(HWND frame, const char* title, DWORD ms = 10000) {
        HWND found = nullptr;
        // The MDI client is looked up again in each round, and the title must match as a whole.
        // With ms 0 the call serves as a quick look at what is open now.
        WaitFor(
            [&] {
                HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
                found = mdi ? FindWindowExA(mdi, nullptr, "VIEWLETT", title) : nullptr;
                return found != nullptr;
            },
            ms);
        return found;
    }

    // The next message box (a dialog with a static text and an OK button).
    static std::string TakeBox(Program& p, UINT button = IDOK) {
        HWND box = nullptr;
        // Other dialogs have the same window class, so the controls decide: a message box has a
        // static text with the id 0xFFFF, and the button 251 marks the recipient dialog, which
        // must not be taken. If several fit, the last one listed is used.
        WaitFor(
            [&] {
                for (HWND w : p.Windows("#32770"))
                    if (IsWindowVisible(w) && GetDlgItem(w, 0xFFFF) && !GetDlgItem(w, kButtonInfo))
                        box = w;
                return box != nullptr;
            },
            10000);
        // An empty text means that no box came, and the expectations on the text then fail.
        if (!box) return "";
        std::string text = winharness::BoxText(box);
        winharness::Press(box, static_cast<int>(button));
        winharness::WaitGone(box, 5000);
        return text;
    }

    std::string bin_, dir_, ini_;
};

// The bytes run 3, 10, 17 and so on. As 7 is odd, all 256 values occur within 256 bytes, among
// them zero and line ends (10 is already the second), so text handling or a copy that stops at
// zero would be noticed. The start fits neither document type of the fixture.
std::string Binary(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

TEST_F(ViewWindowTest, LettersDocumentsAndInformation) {
    const std::string attachment = Binary(3000);
    std::string large;
    // Ends just above 102400 bytes, well over the limit of 45000 at which a text goes to the
    // editor.
    while (large.size() < 100 * 1024)
        large += "En rad i en lång text som visas i ett annat program.\n";
    int32_t letter = 0, big = 0, listed = 0, reports = 0;
    int32_t steps[5] = {}, converted = 0;
    {
        // The inner block closes the store before the client is started on the same directory.
        viewfixture::Store store(dir_ + "\\LMS\\ANNA", kUser);
        ASSERT_EQ(store.status(), 0u);
        viewfixture::Letter l;
        l.subject = "Offert 2";
        l.sender = "Bo Ek";
        l.submission = 867751200;
        // The buttons of the view window follow the order of the parts: 3000 is the text, 3001
        // data.bin and 3002 verktyg.exe. The last content is given its length of 8, since it would
        // otherwise end at its first zero.
        l.parts = {{UaBodyIa5, "", "Rad ett\nRad två\n\nSista raden"},
                   {UaBodyBilateral, "data.bin", attachment},
                   {UaBodyBilateral, "verktyg.exe", std::string("MZ\x90\0\3\0\0\0", 8)}};
        l.recipients = {{0, "Anna", "G=Anna;S=Berg;O=Firma;P=Firma;A= ;C=SE;"},
                        {1, "Cia", "G=Cia;S=Ek;O=Firma;P=Firma;A= ;C=SE;"}};
        ASSERT_NE(letter = store.Add(l), 0);
        viewfixture::Letter b;
        b.subject = "Stor text";
        b.sender = "Bo Ek";
        b.parts = {{UaBodyIa5, "", large}};
        ASSERT_NE(big = store.Add(b), 0);
        viewfixture::Letter li;
        li.subject = "Listat";
        li.sender = "Bo Ek";
        // Only the header is in the store: the letter has no parts, and the flag says that its
        // content is still elsewhere.
        li.msFlags = kMsContentRemote;
        ASSERT_NE(listed = store.Add(li), 0);
        viewfixture::Letter s;
        s.kind = 1;
        s.folder = UaFolderOuttray;
        s.subject = "Rapporter";
        s.sender = "Cia; Dan";
        s.status = static_cast<int32_t>(UaStatusSubmitted);
        s.submission = 867751200;
        s.parts = {{UaBodyIa5, "", "Hej\n"}};
        // Two recipients with opposite outcomes. Both have bit 3 in flagsA; in flagsB bit 2 stands
        // for the non-delivery and bit 1 for the delivery. The report times lie 1000 seconds after
        // the submission.
        viewfixture::Recipient ndr;
        ndr.name = "Cia";
        ndr.address = "G=Cia;S=Ek;O=Firma;P=Firma;A= ;C=SE;";
        ndr.flagsA = 1 << 3;
        ndr.flagsB = 1 << 2;
        ndr.ndrTime = 867752200;
        ndr.ndrReason = 1;
        ndr.ndrDiagnostic = 1;
        viewfixture::Recipient dr;
        dr.name = "Dan";
        dr.address = "G=Dan;S=Ek;O=Firma;P=Firma;A= ;C=SE;";
        dr.flagsA = 1 << 3;
        dr.flagsB = 1 << 1;
        dr.deliveryTime = 867752200;
        s.recipients = {ndr, dr};
        ASSERT_NE(reports = store.Add(s), 0);
        viewfixture::Letter c;
        c.subject = "Konvertera";
        c.sender = "Bo Ek";
        // Starts with CONV, so it gets the type with a converter. As the only part it has the
        // button 3000.
        c.parts = {{UaBodyBilateral, "doc.cnv", "CONV innehåll"}};
        ASSERT_NE(converted = store.Add(c), 0);
        // steps[i] is the refno of "Steg i" and later belongs to row i of the folder table, so
        // titles, rows and refnos can be compared by one number.
        for (int i = 0; i < 5; ++i) {
            viewfixture::Letter step;
            step.subject = "Steg " + std::to_string(i);
            step.sender = "Bo Ek";
            step.parts = {{UaBodyIa5, "", "Steg " + std::to_string(i) + "\n"}};
            ASSERT_NE(steps[i] = store.Add(step), 0);
        }
    }

    Program p;
    HWND frame = StartLoggedOn(p);
    ASSERT_NE(frame, nullptr);

    // Header, text with CR LF line ends and one button per document.
    HWND view = OpenLetter(frame, letter, "Offert 2");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(winharness::DialogItemText(view, 170), "Från:");
    EXPECT_EQ(winharness::DialogItemText(view, 171), "Bo Ek");
    // The letter was stored with bare LF. The last line had no line end and must not get one.
    EXPECT_EQ(winharness::DialogItemText(view, 176), "Rad ett\r\nRad två\r\n\r\nSista raden");
    for (int id : {3000, 3001, 3002})
        EXPECT_NE(GetDlgItem(view, id), nullptr) << id;
    EXPECT_EQ(GetDlgItem(view, 3003), nullptr);

    // Its subject, date and recipients in the information dialogs.
    winharness::PostCommand(frame, kCmdLetterInfo);
    HWND info = p.FindDialog("Meddelandeinformation");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(winharness::DialogItemText(info, 219), "Offert 2");
    // The form of the date is left open; it must only be there.
    EXPECT_FALSE(winharness::DialogItemText(info, 213).empty());
    winharness::Press(info, IDCANCEL);
    winharness::WaitGone(info);
    winharness::PostCommand(frame, kCmdRecipients);
    HWND recipients = p.FindDialog("Mottagare");
    ASSERT_NE(recipients, nullptr);
    HWND table = GetDlgItem(recipients, 250);
    // The dialog can be found before its table is filled, so the row count is awaited before any
    // row is read.
    ASSERT_TRUE(WaitFor([&] { return winharness::TableRowCount(table) == 2; }, 5000));
    EXPECT_EQ(winharness::TableRowText(p.handle(), table, 0), "Till\tAnna");
    EXPECT_EQ(winharness::TableRowText(p.handle(), table, 1), "Kopia\tCia");
    winharness::Press(recipients, IDOK);
    winharness::WaitGone(recipients);

    // A document that runs code is refused.
    PostMessageA(GetDlgItem(view, 3002), WM_CHAR, ' ', 0);
    // The content starts with MZ, which is the exe type in DOCMAGIC. The box has to be pressed
    // away, or it would block the commands that follow.
    std::string refused = TakeBox(p);
    EXPECT_NE(refused.find("program"), std::string::npos) << refused;

    // The second document saved to a file under the proposed name's directory.
    PostMessageA(GetDlgItem(view, 3001), BM_CLICK, 0, 0);
    // The click is only posted, and Save as acts on the document chosen by it, so the client is
    // given time to handle it first.
    winharness::Settle(200);
    winharness::PostCommand(frame, kCmdSaveAs);
    HWND save = p.FindDialog("Spara som fil: [Offert 2]");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(winharness::DialogItemText(save, kFileNameField), "Offert01.bin");
    std::string saved = dir_ + "\\sparad.bin";
    winharness::SetItemText(save, kFileNameField, saved);
    winharness::Press(save, IDOK);
    ASSERT_TRUE(winharness::WaitGone(save));
    // The dialog may be gone before the file is complete, so the size is awaited and the bytes are
    // compared afterwards.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(saved).size() == attachment.size(); }, 5000));
    EXPECT_EQ(ReadFile(saved), attachment);

    // A document dragged onto another program's window that takes files
    // arrives there as one file.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DropTargetProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ViewTestDropTarget";
    RegisterClassA(&wc);
    // Topmost, so that the client's frame cannot cover it. It spans 120 by 120 from (600, 400),
    // which puts its middle at (660, 460), where the cursor is set below.
    HWND target = CreateWindowExA(WS_EX_TOPMOST | WS_EX_ACCEPTFILES, wc.lpszClassName,
                                  "Mottagare av filer", WS_POPUP | WS_VISIBLE, 600, 400, 120, 120,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(target, nullptr);
    // The condition is never met: this only handles messages for 200 ms, so that the window is
    // shown before the drag starts.
    PumpUntil([] { return false; }, 200);
    SetCursorPos(660, 460);
    HWND button = GetDlgItem(view, 3001);
    // Press, move and release are posted one by one, with a pause after the press so that the
    // client is ready for the move. They carry no position of their own; the drop point comes from
    // the cursor set above.
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    winharness::Settle(300);
    PostMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, 0);
    PostMessageA(button, WM_LBUTTONUP, 0, 0);
    EXPECT_TRUE(PumpUntil([] { return !g_dropped.empty(); }, 10000));
    // Under Wine the block of a posted WM_DROPFILES is not carried into
    // another process, so the file is found where the client wrote it.
    if (g_dropped == "(no name)") {
        char tmp[MAX_PATH];
        // The file is recognized by its content, not its name. If none matches, the placeholder
        // stays, reads as an empty file and makes the comparison fail.
        GetTempPathA(MAX_PATH, tmp);
        std::string dir = std::string(tmp) + "Telbrix.tmp\\";
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "*.*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    ReadFile(dir + fd.cFileName) == attachment)
                    g_dropped = dir + fd.cFileName;
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
    }
    // EXPECT_TRUE on the comparison keeps 3000 binary bytes out of the message when it fails.
    EXPECT_TRUE(ReadFile(g_dropped) == attachment) << g_dropped;
    DestroyWindow(target);

    // A text part over 45000 bytes goes to the editor, the file one argument.
    OpenLetter(frame, big, nullptr);
    // The client asks before it starts the editor, and taking the box with OK is the answer that
    // lets it go on.
    std::string question = TakeBox(p);
    EXPECT_NE(question.find("för stort"), std::string::npos) << question;
    std::string record = dir_ + "\\view stub\\extension-args.txt";
    // The stub writes one argument per line, so exactly two lines mean -a from the setting and the
    // path as a single argument, even if it contains spaces.
    ASSERT_TRUE(WaitFor([&] { return Split(ReadFile(record), '\n').size() == 2; }, 10000))
        << ReadFile(record) << TakeBox(p);
    std::vector<std::string> args = Split(ReadFile(record), '\n');
    EXPECT_EQ(args[0], "-a");
    // Both sides are compared as bytes, so the file for the editor must keep the letter's own LF
    // line ends.
    EXPECT_EQ(ReadFile(args[1]), large) << args[1];

    // A document with a converter: the converter makes the file the viewer
    // then shows, after the converter has ended.
    HWND convertView = OpenLetter(frame, converted, "Konvertera");
    ASSERT_NE(convertView, nullptr);
    PostMessageA(GetDlgItem(convertView, 3000), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    std::string ask = TakeBox(p);
    EXPECT_NE(ask.find("Konverterad text"), std::string::npos) << ask;
    std::string convRecord = dir_ + "\\conv\\extension-args.txt";
    std::string showRecord = dir_ + "\\show\\extension-args.txt";
    // The converter gets two paths, the document and the file to make. The viewer gets one, put in
    // for %s, and it must be the second of those two.
    ASSERT_TRUE(WaitFor([&] { return Split(ReadFile(convRecord), '\n').size() == 2; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Split(ReadFile(showRecord), '\n').size() == 1; }, 10000));
    std::vector<std::string> conv = Split(ReadFile(convRecord), '\n');
    EXPECT_EQ(ReadFile(conv[0]), "CONV innehåll") << conv[0];
    EXPECT_NE(conv[0], conv[1]);
    EXPECT_EQ(Split(ReadFile(showRecord), '\n')[0], conv[1]);

    // A document of no known type: the program typed in DISPLAYUNKNOWN
    // gets the file as one more argument, with no further question.
    DeleteFileA(showRecord.c_str());
    // The record of the run before was deleted first; otherwise the wait below could not be sure
    // to see what this run wrote. The bytes of data.bin fit neither type, which brings up the
    // dialog for a command.
    PostMessageA(GetDlgItem(view, 3001), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    HWND unknown = p.FindDialog("Visa dokument");
    ASSERT_NE(unknown, nullptr);
    winharness::SetItemText(unknown, kUnknownCommandField,
                            "\"" + dir_ + "\\show\\show.exe\" /visa");
    winharness::Press(unknown, IDOK);
    // The typed command has no %s, and the file is still expected as the last argument, after
    // /visa.
    ASSERT_TRUE(WaitFor([&] { return Split(ReadFile(showRecord), '\n').size() == 2; }, 10000));
    std::vector<std::string> shown = Split(ReadFile(showRecord), '\n');
    EXPECT_EQ(shown[0], "/visa");
    EXPECT_TRUE(ReadFile(shown[1]) == attachment) << shown[1];

    // A listed letter is marked for fetching, and no window opens.
    OpenLetter(frame, listed, nullptr);
    // The absence of a window cannot be waited for, so the client gets half a second and is then
    // checked once. Whether the letter was marked is read from the store at the end, when the
    // client has finished.
    winharness::Settle(500);
    EXPECT_EQ(ViewWindow(frame, "Listat", 0), nullptr);

    // The reports of a sent letter.
    HWND sent = OpenLetter(frame, reports, "Rapporter");
    ASSERT_NE(sent, nullptr);
    // A sent letter shows its recipients here, where a received one shows "Från:" and the sender.
    EXPECT_EQ(winharness::DialogItemText(sent, 170), "Till:");
    winharness::PostCommand(frame, kCmdRecipients);
    recipients = p.FindDialog("Mottagare");
    ASSERT_NE(recipients, nullptr);
    table = GetDlgItem(recipients, 250);
    ASSERT_TRUE(WaitFor([&] { return winharness::TableRowCount(table) == 2; }, 5000));
    std::vector<std::string> ndrRow = Split(winharness::TableRowText(p.handle(), table, 0), '\t');
    std::vector<std::string> drRow = Split(winharness::TableRowText(p.handle(), table, 1), '\t');
    // The cells are counted before they are used: Split leaves out an empty last cell, and index 3
    // would then lie outside the vector.
    ASSERT_GE(ndrRow.size(), 4u);
    ASSERT_GE(drRow.size(), 4u);
    EXPECT_EQ(ndrRow[1], "Cia");
    EXPECT_EQ(ndrRow[3], "Kunde inte överföras");
    EXPECT_EQ(drRow[1], "Dan");
    // The delivered row shows a time whose form is left open, so it is enough that the cell has a
    // text and that it is neither the one for a requested report nor the one for a failure.
    EXPECT_FALSE(drRow[3].empty());
    EXPECT_NE(drRow[3], "Önskas");
    EXPECT_NE(drRow[3], "Kunde inte överföras");
    winharness::Press(recipients, kButtonInfo);
    HWND details = p.FindDialog("Mottagarinformation");
    ASSERT_NE(details, nullptr);
    std::string lines = winharness::DialogItemText(details, 255);
    for (const char* t : {"Ej levererat-kvittens", "Orsak", "Kunde inte överföras", "Diagnos"})
        EXPECT_NE(lines.find(t), std::string::npos) << t << " in " << lines;
    EXPECT_EQ(winharness::DialogItemText(details, 970), "Cia");
    winharness::Press(details, IDOK);
    winharness::WaitGone(details);
    winharness::Press(recipients, IDOK);
    winharness::WaitGone(recipients);

    // Ctrl+Alt+H: the stored header of the message, after the path of its file.
    winharness::PostCommand(frame, kCmdShowRawHeader);
    std::string header;
    // The same field first holds the text of the letter, "Hej" and a line end, so a line end alone
    // does not show that the header has arrived; the content must also have changed.
    ASSERT_TRUE(WaitFor(
        [&] {
            header = winharness::DialogItemText(sent, 176);
            return header.find("\r\n") != std::string::npos && header != "Hej\r\n";
        },
        5000));
    // The first line is the path of the file, recognized by the user's directory in it. The next
    // check requires that something follows that line.
    EXPECT_NE(header.substr(0, header.find("\r\n")).find("ANNA"), std::string::npos) << header;
    EXPECT_GT(header.size(), header.find("\r\n") + 2) << header;

    // Previous and next step through the list of the folder window the
    // letter came from (a table of rows whose data word is the refno).
    HMODULE tableLibrary = LoadLibraryA((bin_ + "qvtable.dll").c_str());
    // Loading the library makes the window class "Table" known in this process, which the
    // CreateWindowExA call for the rows needs.
    ASSERT_NE(tableLibrary, nullptr);
    HWND folder = CreateWindowExA(0, "STATIC", "Fack", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    // The id must be the one the client looks for in a folder window, as it is given only the
    // parent. The table belongs to this thread, so the client's messages to it are answered only
    // while the test pumps; from here on PumpUntil replaces WaitFor.
    HWND rows = CreateWindowExA(0, "Table", "", WS_CHILD | WS_VISIBLE | kTableMultipleSelection, 0,
                                0, 300, 200, folder, reinterpret_cast<HMENU>(kFolderTable),
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(rows, nullptr);
    const short widths[] = {0, 200, 0};
    SendMessageA(rows, kTblSetColumns, 2, reinterpret_cast<LPARAM>(widths));
    for (int i = 0; i < 5; ++i) {
        std::string text = std::to_string(steps[i]) + "\tSteg " + std::to_string(i);
        LRESULT at = SendMessageA(rows, kTblAddRow, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The data word links a row to its letter; the text beside it is only for display.
        SendMessageA(rows, kTblSetRowData, static_cast<WPARAM>(at), steps[i]);
    }
    ASSERT_EQ(SendMessageA(rows, kTblGetCount, 0, 0), 5);
    // One character per row, 1 for selected: "00010" is row 3 alone, "10101" rows 0, 2 and 4.
    auto selection = [&] {
        std::string sel;
        for (int r = 0; r < 5; ++r)
            sel += SendMessageA(rows, kTblGetSel, r, 0) > 0 ? '1' : '0';
        return sel;
    };
    // Steps and waits until the letter is shown and the folder list shows
    // it: as the one selected row, or (several selected) as the caret.
    auto step = [&](UINT command, const char* expected, int row, const char* selected) {
        winharness::PostCommand(frame, command);
        // Title, selection and caret must all be right at the same moment, since the client
        // changes them one after another. On failure the actual values are printed.
        bool shown = PumpUntil(
            [&] {
                return ViewWindow(frame, expected, 0) != nullptr && selection() == selected &&
                       SendMessageA(rows, kTblGetCaretIndex, 0, 0) == row;
            },
            5000);
        EXPECT_TRUE(shown) << expected << " selection " << selection() << " caret "
                           << SendMessageA(rows, kTblGetCaretIndex, 0, 0);
    };
    // One row selected: the neighbours.
    SendMessageA(rows, kTblSetSel, TRUE, 2);
    static const UINT probe = RegisterWindowMessageA("TelbrixOpenLetter");
    // LPARAM now carries the folder window, and this is what gives the view window a list to step
    // through.
    PostMessageA(frame, probe, static_cast<WPARAM>(steps[2]), reinterpret_cast<LPARAM>(folder));
    HWND stepping = nullptr;
    ASSERT_TRUE(
        PumpUntil([&] { return (stepping = ViewWindow(frame, "Steg 2", 0)) != nullptr; }, 5000));
    // With one row selected, the selection moves along with the letter: from row 2 to 3 and 4, no
    // further at the end, and back to 3.
    step(kCmdNextLetter, "Steg 3", 3, "00010");
    step(kCmdNextLetter, "Steg 4", 4, "00001");
    step(kCmdNextLetter, "Steg 4", 4, "00001"); // the last row: nothing more
    step(kCmdPreviousLetter, "Steg 3", 3, "00010");
    // Three rows selected: only those are visited.
    SendMessageA(rows, kTblSetSel, FALSE, -1);
    // With several rows selected, the selection stays as it is and only the caret moves, from 0 to
    // 2 to 4 and back to 2; "Steg 1" and "Steg 3" are passed over.
    for (int r : {0, 2, 4})
        SendMessageA(rows, kTblSetSel, TRUE, r);
    SendMessageA(rows, kTblSetCaretIndex, 0, 0);
    PostMessageA(frame, probe, static_cast<WPARAM>(steps[0]), reinterpret_cast<LPARAM>(folder));
    ASSERT_TRUE(PumpUntil([&] { return ViewWindow(frame, "Steg 0", 0) != nullptr; }, 5000));
    step(kCmdNextLetter, "Steg 2", 2, "10101");
    step(kCmdNextLetter, "Steg 4", 4, "10101");
    step(kCmdPreviousLetter, "Steg 2", 2, "10101");

    PostMessageA(frame, WM_CLOSE, 0, 0);
    DWORD code = 0;
    // Pumps while waiting, because the client may still send messages to the table as it closes.
    // The folder window is destroyed only when the client has ended.
    ASSERT_TRUE(PumpUntil([&] { return !p.Running(); }, 20000));
    DestroyWindow(folder);

    // Opened only now that the client is gone, so it shows what was really stored.
    viewfixture::Store store(dir_ + "\\LMS\\ANNA", kUser);
    UaEntryRecord rec{};
    ASSERT_TRUE(store.Record(listed, &rec));
    int32_t flags = 0;
    std::memcpy(&flags, rec.bytes + UaOffMsFlags, 4);
    EXPECT_EQ(flags & kMsMarkedForFetch, kMsMarkedForFetch);
    // Marking for fetching has two effects, and both are checked: the bit in the entry and the
    // listing in the fetch folder.
    EXPECT_TRUE(store.InFolder(listed, UaFolderP7Fetch));
}

} // namespace
