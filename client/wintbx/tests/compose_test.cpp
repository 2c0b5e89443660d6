// The write window under Wine, worked as a person would: a letter typed
// and sent with recipients from the address book and an O/R text and two
// attachments, a draft stored on closing and opened again, a reply with
// its quote, a forwarding, the O/R-name dialog on a row, and a full disk.
// The store tool then reads what landed in the store.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "uaapi/uaapi.h"
#include "users/users.h"
#include "view_fixture.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

using winharness::Program;

// The name turns up elsewhere in other forms: the store directory LMS\ANNA and the profile section
// User.Anna. A change here has to be made there too.
constexpr const char* kUser = "Anna";
constexpr const char* kPassword = "pw-Anna";
// Attachment buttons take consecutive ids from kFirstAttachment, so waiting for kFirstAttachment +
// 1 is waiting for a second attachment.
constexpr int kRecipients = 999, kRecipientTable = 1001, kSubject = 1003, kBody = 1004,
              kSend = 1009, kQuote = 1012, kFirstAttachment = 3000;
// Sent as wParam of the registered message TelbrixWriteWindow, with the refno of the stored
// message as lParam.
constexpr int kReEdit = 7, kReply = 8, kForward = 9;

// The buffer is sized from the control's own length plus one for the terminator, then cut to what
// was really copied. An empty control gives an empty string.
std::string LongText(HWND w) {
    LRESULT n = SendMessageA(w, WM_GETTEXTLENGTH, 0, 0);
    std::string s(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    LRESULT got = SendMessageA(w, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

// The entries of a folder as lmstool lists them, one text per entry.
std::vector<std::string> Entries(const std::string& listing) {
    // A line beginning "refno " opens a new entry and later lines are joined to it; lines before
    // the first such line are dropped. "refno 5", "  Subject: a", "refno 6" gives two entries, the
    // first being "refno 5\n  Subject: a\n".
    std::vector<std::string> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        // The tool's lines may end in CR LF. Without the CR gone, patterns such as "Subject:
        // ...\n" would not match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("refno ", 0) == 0)
            out.push_back(line + "\n");
        else if (!out.empty())
            out.back() += line + "\n";
    }
    return out;
}

// The search goes on one character after each hit, so overlapping hits count too. Callers start
// the pattern with "\n  ", which keeps "In-Reply-To: " from being counted as "To: ".
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Returns the first capture group of the first match, so the pattern must have a group; -1 means
// no match. Base 0 lets one routine read both "17" and "0x12" (18).
long Number(const std::string& entry, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(entry, m, std::regex(pattern))) return -1;
    return std::stol(m[1].str(), nullptr, 0);
}

// Every test gets a directory named after itself, holding the program, its profile, address book,
// forms, users and store. The entry in WIN.INI that leads the client there is shared, so two of
// these tests must not run at the same time against one Windows directory.
class ComposeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before a client is started, because a child process takes over the environment its
        // parent has at that moment.
        SetEnvironmentVariableA("TELBRIX_TEST", "1");
        bin_ = winharness::ProgramDir();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = bin_ + "compose-" + name;
        // The harness answers with an error text, empty on success. A fatal failure in SetUp makes
        // gtest skip the test body.
        ASSERT_EQ(winharness::MakeProgramDir(dir_, {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"},
                                             TBX_CATALOGUE),
                  "");
        ini_ = dir_ + "\\TELBRIX.INI";
        // All the paths lead into the test's own directory, so nothing is carried over from
        // another test.
        Write(ini_, "Telbrix", "LmsPath", dir_ + "\\LMS");
        Write(ini_, "Telbrix", "MessageFile", dir_ + "\\TBX%s.MSG");
        Write(ini_, "Telbrix", "AddressFile", dir_ + "\\ADDRESS.INI");
        Write(ini_, "Telbrix", "FormsFile", dir_ + "\\FORMS.INI");
        std::string book = dir_ + "\\ADDRESS.INI";
        Write(book, "Addresses", "bo", "C=SE;A= ;P=ACME;S=Berg;G=Bo;");
        Write(book, "Addresses", "cia", "C=SE;A= ;P=ACME;S=Lind;G=Cia;");
        Write(book, "Addresses", "dan", "C=SE;A= ;P=ACME;S=Ek;G=Dan;");
        // A name in parentheses is a list. Typing "team" therefore gives two recipients, cia and
        // dan. With the three single names the book has four entries, the count checked later in
        // the address book dialog.
        Write(book, "Addresses", "(team)", "cia,dan");
        // A form listed in SE.Content and described in SE.Fax. The answers to the two prompts take
        // the places of %1 and %2: "0123" and "Smith" give DD.FAX=0123;S=Smith;. The prefix shows
        // up in the recipient row as "FAX:0123 Smith".
        std::string forms = dir_ + "\\FORMS.INI";
        Write(forms, "SE.Content", "Fax", "");
        Write(forms, "SE.Fax", "Heading", "Telefax");
        Write(forms, "SE.Fax", "Query1.Prompt", "Faxnummer:");
        Write(forms, "SE.Fax", "Query2.Prompt", "Namn:");
        Write(forms, "SE.Fax", "AddressString", "C=SE;A= ;P=ACME;DD.FAX=%1;S=%2;");
        Write(forms, "SE.Fax", "Prefix", "FAX");
        // The client finds its profile through this entry, so it has to be in place before the
        // first start.
        ASSERT_EQ(plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini_), 0);
        // The record must agree with the rest of the fixture: LogOn types the same name and
        // password, and the language SE is the prefix of the form sections above.
        users::UsersDatRecord r;
        ASSERT_EQ(users::set_user_name(r, kUser), 0);
        ASSERT_EQ(users::set_local_password(r, kPassword, 1), 0);
        ASSERT_EQ(users::set_language(r, "SE"), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user(dir_ + "\\USERS.DAT", r, &index), 0);
    }
    void TearDown() override {
        // gtest runs this after a failed test as well, so WIN.INI does not go on pointing at this
        // test's directory.
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
    }

    static void Write(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) {
        // A failed ASSERT returns from this helper alone, not from its caller. In SetUp the test
        // body is still skipped; in a test body the following lines run on, with the test marked
        // as failed.
        ASSERT_EQ(plat::profile_write(file, section, key, value), 0);
    }

    // Returns as soon as OK is pressed, without waiting for the log-on to finish. Callers wait for
    // what comes next: a box in MakeStore, the frame in StartLoggedOn.
    void LogOn(Program& p) {
        HWND dialog = p.FindDialog("Inloggning");
        ASSERT_NE(dialog, nullptr);
        winharness::SetItemText(dialog, 122, kUser);
        winharness::SetItemText(dialog, 123, kPassword);
        winharness::Press(dialog, IDOK);
    }

    // A visible message box of the program whose text holds `part`.
    static HWND FindBox(Program& p, const std::string& part, DWORD ms = 10000) {
        // An empty part matches any visible dialog except the log-on, which is told apart by its
        // item 122. The loop body runs before the time is checked, so ms = 0 still takes one look;
        // the tests use that to assert that no box is up, after closing their own dialogs. The
        // search ends early when the program has ended.
        DWORD start = GetTickCount();
        do {
            for (HWND w : p.Windows("#32770"))
                if (IsWindowVisible(w) && !GetDlgItem(w, 122) &&
                    winharness::BoxText(w).find(part) != std::string::npos)
                    return w;
            Sleep(50);
        } while (GetTickCount() - start < ms && p.Running());
        return nullptr;
    }
    static bool AnswerBox(Program& p, const std::string& part, int button) {
        // Waiting for the box to go matters when two boxes follow one another: the next search
        // could otherwise find the one just answered. False means that no box came or that it
        // stayed open.
        HWND box = FindBox(p, part);
        if (!box) return false;
        winharness::Press(box, button);
        return winharness::WaitGone(box, 5000);
    }

    // The first log-on makes the store; the client then ends.
    void MakeStore() {
        Program p;
        ASSERT_TRUE(p.Start(dir_ + "\\wintbx.exe", "", dir_));
        LogOn(p);
        // The first box is accepted whatever it says; the second must announce the new mailbox.
        // After that the client ends by itself, which Wait checks.
        ASSERT_TRUE(AnswerBox(p, "", IDOK));
        ASSERT_TRUE(AnswerBox(p, "En brevlåda har skapats", IDOK));
        ASSERT_TRUE(p.Wait(20000));
    }

    // Returns null if the program does not start or shows no frame within 20 seconds. Needs a
    // store, so MakeStore comes first.
    HWND StartLoggedOn(Program& p) {
        if (!p.Start(dir_ + "\\wintbx.exe", "", dir_)) return nullptr;
        LogOn(p);
        HWND frame = p.FindWindowOf("Telbrix", nullptr, 20000);
        // The same name registered in two processes gives the same message number, which is how
        // the test and the client agree on it. The frame is polled for up to 200 x 50 ms = 10
        // seconds until it answers 1, and is returned even if it does not.
        static const UINT query = RegisterWindowMessageA("TelbrixMenuState");
        for (int i = 0; frame && i < 200 && SendMessageA(frame, query, 0, 0) != 1; ++i)
            Sleep(50);
        return frame;
    }

    // A received message in the in-tray (as a session files one): its refno.
    int32_t Received(const char* subject, const char* messageId, const std::string& text) {
        // Writes straight into the store through the UA interface, so it is called after MakeStore
        // and before the client is started. The checks are EXPECT because ASSERT cannot be used in
        // a function that returns a value.
        UaSession* ua = UaInit();
        std::string path = dir_ + "\\LMS\\ANNA";
        // The attributes hold bare pointers, so path and the other buffers must live until the
        // call that uses them returns.
        UaAttr login[] = {{UaAttrLmsPath, path.data(), 0, nullptr},
                          {UaAttrUsername, const_cast<char*>(kUser), 0, nullptr}};
        UaHandle user = 0, folder = 0, entry = 0, part = 0;
        EXPECT_EQ(UaWAttr(ua, 0, 2, login), 0u);
        EXPECT_EQ(UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite), 0u);
        EXPECT_EQ(UaOpen(ua, &folder, UaKindFolder, UaFolderIntray, 0, UaAccessWrite), 0u);
        UaEntryRecord r{};
        r.bytes[UaOffClass] = 2;
        r.bytes[UaOffKind] = 2;
        // Zeroed first, so the copied strings leave the rest of the record empty. The reply test
        // later expects this name and address in its To line.
        UaRecipient from{};
        std::strcpy(reinterpret_cast<char*>(from.bytes + RcOffName), "Eva Holm");
        std::strcpy(reinterpret_cast<char*>(from.bytes + RcOffAddress),
                    "/G=Eva/S=Holm/P=ACME/C=SE/");
        UaAttr items[] = {{UaAttrEntryRecord, &r, 0, nullptr},
                          {UaAttrSubject, const_cast<char*>(subject), 0, nullptr},
                          {UaAttrMessageId, const_cast<char*>(messageId), 0, nullptr},
                          {UaAttrSenderRecipient, &from, UaRecipientSize, nullptr}};
        int32_t refno = 0;
        // The count 4 must agree with the number of items above. The new entry's number comes back
        // in refno, which stays 0 if nothing was created.
        EXPECT_EQ(UaCreate(ua, folder, UaKindEntry, 4, items, &refno, nullptr, &entry), 0u);
        EXPECT_EQ(UaCreate(ua, entry, UaKindBodyPart, 0, nullptr, nullptr, nullptr, &part), 0u);
        // The content goes with its size, so the text is stored as given, with bare line feeds and
        // no terminator.
        UaAttr c{UaAttrContentFirst, const_cast<char*>(text.data()),
                 static_cast<int32_t>(text.size()), nullptr};
        EXPECT_EQ(UaWAttr(ua, part, 1, &c), 0u);
        // Closed in the reverse of the order of opening: part, entry, folder, user, and the
        // session last.
        UaClose(ua, &part);
        UaClose(ua, &entry);
        UaClose(ua, &folder);
        UaClose(ua, &user);
        UaExit(ua);
        return refno;
    }

    // The output goes through one file in the test's directory, so calls must follow one another.
    std::string Tool(const std::string& args) {
        return winharness::RunTool(TBX_LMSTOOL, args, dir_ + "\\tool.out", 30000);
    }
    // The tests index the result by age: they expect a new entry at the end of the list, so out[1]
    // is the second letter stored.
    std::vector<std::string> Folder(const char* folder) {
        return Entries(Tool("ua-list \"" + dir_ + "\\LMS\" " + kUser + " " + folder + " --full"));
    }
    // Parts count from 1. In a letter with text the text is part 1 and the first attachment part
    // 2; without text the attachment is part 1.
    std::string Part(long refno, int part) {
        return Tool("ua-body \"" + dir_ + "\\LMS\" " + kUser + " " + std::to_string(refno) + " " +
                    std::to_string(part));
    }

    static HWND MdiClient(HWND frame) {
        return FindWindowExA(frame, nullptr, "MDICLIENT", nullptr);
    }
    // A visible write window other than those in `old`.
    static HWND NewWriteWindow(HWND frame, const std::vector<HWND>& old = {}, DWORD ms = 10000) {
        // Walks the MDI children by passing the window last found as the place to go on from.
        // Hidden windows are passed over. The tests close one write window before opening the
        // next, which is why they can leave `old` empty.
        DWORD start = GetTickCount();
        do {
            for (HWND w = FindWindowExA(MdiClient(frame), nullptr, "WRITLETT", nullptr); w;
                 w = FindWindowExA(MdiClient(frame), w, "WRITLETT", nullptr))
                if (IsWindowVisible(w) && std::find(old.begin(), old.end(), w) == old.end())
                    return w;
            Sleep(50);
        } while (GetTickCount() - start < ms);
        return nullptr;
    }
    // Waits up to 200 x 25 ms = 5 seconds for exactly this number, so a surplus row fails as well
    // as a missing one.
    static bool WaitRows(HWND window, int rows) {
        HWND table = GetDlgItem(window, kRecipientTable);
        for (int i = 0; i < 200; ++i) {
            if (winharness::TableRowCount(table) == rows) return true;
            Sleep(25);
        }
        return false;
    }
    // Waits up to 5 seconds for the control to exist, whether or not it is visible.
    static bool WaitItem(HWND window, int id) {
        for (int i = 0; i < 200; ++i) {
            if (GetDlgItem(window, id)) return true;
            Sleep(25);
        }
        return false;
    }
    // Types recipients into the field and presses Enter. The field empties
    // itself when it gets the focus: typing waits for the focus to be there.
    static void TypeRecipients(HWND window, const std::string& text) {
        HWND field = GetDlgItem(window, kRecipients);
        // The structure's size must be filled in or GetGUIThreadInfo fails. The focus is asked of
        // the window's own thread, since GetFocus answers for the calling thread. After 5 seconds
        // without focus the text is typed all the same.
        GUITHREADINFO info{sizeof info};
        DWORD thread = GetWindowThreadProcessId(window, nullptr);
        for (int i = 0; i < 200; ++i) {
            if (GetGUIThreadInfo(thread, &info) && info.hwndFocus == field) break;
            Sleep(25);
        }
        // The text is sent and so is in the field when the call returns; Enter is posted and comes
        // through the client's message loop afterwards.
        SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        PostMessageA(field, WM_KEYDOWN, VK_RETURN, 0);
    }
    // Files dropped on a window from the shell.
    static void Drop(Program& p, HWND window, const std::vector<std::string>& files,
                     std::unique_ptr<winharness::RemoteBuffer>* keep) {
        // The block is a DROPFILES header, then the names, each ended by a null, then one more
        // null to end the list: for "a" and "b" that is header, a, 0, b, 0, 0. pFiles is the
        // offset of the first name. fWide stays 0, so the names are read as ANSI.
        std::string block(sizeof(DROPFILES), '\0');
        DROPFILES head{};
        head.pFiles = sizeof(DROPFILES);
        std::memcpy(block.data(), &head, sizeof head);
        for (const std::string& f : files)
            block += f + '\0';
        block += '\0';
        *keep = std::make_unique<winharness::RemoteBuffer>(p.handle(), block.size());
        (*keep)->Write(block.data(), block.size());
        // The handle is an address, so the block must lie in the client's memory. The message is
        // posted and read later, so the caller keeps the buffer in `keep`. Another Drop with the
        // same `keep` releases the earlier block, so wait for the first attachment to appear
        // before dropping again.
        PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>((*keep)->address()), 0);
    }

    // bin_ ends in a separator and dir_ does not, so paths under dir_ bring their own backslash.
    std::string bin_, dir_, ini_;
};

// The parts build on one another in a single run: the out-tray count goes 1, 2, 3, 4, 5 as letters
// and a draft are added. A step put in between shifts the counts and indexes after it.
TEST_F(ComposeTest, LettersAreWrittenStoredSentRepliedAndForwarded) {
    MakeStore();
    // Swedish letters are written as single ANSI bytes. A hex escape swallows every hex digit
    // after it, so a digit or a letter from a to f must not follow one directly.
    std::string quoted = "Hur g\xe5r det?\nBra, tack.";
    int32_t original = Received("Fr\xe5ga om m\xf6te", "<msg-17@acme.se>", quoted);
    std::string first = dir_ + "\\plan.bin", second = dir_ + "\\notes.txt";
    std::string firstData, secondData = "anteckningar\r\n";
    // 31 is odd, so the first 256 bytes run through every byte value, nulls and line ends among
    // them. Any treatment of the attachment as text would show in the comparison.
    for (int i = 0; i < 3000; ++i)
        firstData += static_cast<char>(i * 31 % 256);
    std::ofstream(first, std::ios::binary) << firstData;
    std::ofstream(second, std::ios::binary) << secondData;
    std::string body;
    // About 104,000 characters, more than a 16-bit length can hold. The last line has no line end,
    // which matters when the stored part is compared.
    for (int i = 1; i <= 3000; ++i)
        body += "Rad " + std::to_string(i) + " av brevet med lite text.\r\n";
    body += "Slut";

    Program p;
    HWND frame = StartLoggedOn(p);
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<winharness::RemoteBuffer> dropped;

    // A letter typed, attached to and sent.
    winharness::PostCommand(frame, 4100);
    HWND w = NewWriteWindow(frame);
    ASSERT_NE(w, nullptr);
    // bo is one recipient, team stands for two and the O/R text is one: four rows. The field then
    // shows the first name and the number of the others, "bo + 3".
    TypeRecipients(w, "bo, team, C=SE;A= ;P=ACME;S=Dahl;G=Gun;");
    ASSERT_TRUE(WaitRows(w, 4));
    EXPECT_EQ(winharness::DialogItemText(w, kRecipients), "bo + 3");
    winharness::SetItemText(w, kSubject, "\xc5\xe4\xf6 m\xf6te");
    SendMessageA(GetDlgItem(w, kBody), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(body.c_str()));
    winharness::PostCommand(w, 1007);
    HWND open = p.FindDialog("Bifoga dokument");
    ASSERT_NE(open, nullptr);
    // A pattern typed and "Bifoga" pressed filters the file list; "Bifoga"
    // takes a typed name into the dialog's table; OK the table.
    winharness::SetItemText(open, 1152, "*.bin");
    winharness::Press(open, 1024);
    // Gives an error box time to appear before checking that no dialog but this one is visible.
    winharness::Settle(300);
    for (HWND box : p.Windows("#32770"))
        EXPECT_TRUE(box == open || !IsWindowVisible(box)) << winharness::BoxText(box);
    winharness::SetItemText(open, 1152, first);
    winharness::Press(open, 1024);
    HWND attached = GetDlgItem(open, 1021);
    for (int i = 0; i < 200 && winharness::TableRowCount(attached) < 1; ++i)
        Sleep(25);
    ASSERT_EQ(winharness::TableRowCount(attached), 1);
    EXPECT_EQ(winharness::TableRowText(p.handle(), attached, 0), "plan.bin\tData\t" + first);
    winharness::Press(open, IDOK);
    ASSERT_TRUE(winharness::WaitGone(open));
    ASSERT_TRUE(WaitItem(w, kFirstAttachment));
    // The custom filter's pattern is kept for the next time.
    EXPECT_EQ(plat::profile_get(ini_, "User.Anna", "LastExtension"), "*.*");
    Drop(p, w, {second}, &dropped);
    ASSERT_TRUE(WaitItem(w, kFirstAttachment + 1));
    EXPECT_EQ(FindBox(p, "", 0), nullptr);
    // The window goes once the letter is sent, so its closing is the sign that the store can be
    // read.
    winharness::Press(w, kSend);
    ASSERT_TRUE(winharness::WaitGone(w));

    std::vector<std::string> out = Folder("OUTTRAY"), send = Folder("SEND");
    ASSERT_EQ(out.size(), 1u);
    // A sent letter is listed in both folders as the same entry; the draft further down is in the
    // out-tray alone.
    ASSERT_EQ(send, out);
    const std::string& sent = out[0];
    long refno = Number(sent, "^refno (\\d+)");
    EXPECT_NE(sent.find("Subject: \xc5\xe4\xf6 m\xf6te\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Status: 3502:1001"), std::string::npos) << sent;
    // Every recipient, with the receipt level of the settings (non-delivery).
    for (const char* surname : {"Berg", "Lind", "Ek", "Dahl"})
        EXPECT_EQ(
            Number(sent, std::string("To: [^\n]*S=") + surname + "/[^\n]* flags (0x[0-9A-F]+)"),
            0x12)
            << surname << "\n"
            << sent;
    EXPECT_EQ(Count(sent, "\n  To: "), 4);
    // The entry's Size must equal the sum of the byte counts of its parts.
    long parts = 0;
    const std::regex bytes("\\((\\d+) bytes\\)");
    for (std::sregex_iterator i(sent.begin(), sent.end(), bytes), e; i != e; ++i)
        parts += std::stol((*i)[1].str());
    EXPECT_EQ(Number(sent, "Size: (\\d+)"), parts) << sent;
    // The typed text had no final line end and is stored with one. Attachments must come back byte
    // for byte.
    EXPECT_EQ(Part(refno, 1), body + "\r\n");
    EXPECT_EQ(Part(refno, 2), firstData);
    EXPECT_EQ(Part(refno, 3), secondData);

    // A draft stored on closing, and opened again with every field.
    winharness::PostCommand(frame, 4100);
    w = NewWriteWindow(frame);
    ASSERT_NE(w, nullptr);
    TypeRecipients(w, "cia, C=SE;A= ;P=ACME;S=Dahl;G=Gun;");
    ASSERT_TRUE(WaitRows(w, 2));
    winharness::SetItemText(w, kSubject, "Utkast");
    winharness::SetItemText(w, kBody, "Ett utkast.\r\nAndra raden.");
    Drop(p, w, {second}, &dropped);
    ASSERT_TRUE(WaitItem(w, kFirstAttachment));
    // Posted, not sent: the question box holds up the client's handler, and a sent message would
    // not return before the box was answered, which is the test's next step.
    PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(AnswerBox(p, "Vill du spara meddelandet?", IDYES));
    ASSERT_TRUE(winharness::WaitGone(w));
    out = Folder("OUTTRAY");
    ASSERT_EQ(out.size(), 2u);
    // The status is what sets the draft apart from a sent letter: 3502:1000 here, 3502:1001 above.
    EXPECT_NE(out[1].find("Status: 3502:1000"), std::string::npos) << out[1];
    EXPECT_EQ(Folder("SEND").size(), 1u);
    long draft = Number(out[1], "^refno (\\d+)");
    static const UINT probe = RegisterWindowMessageA("TelbrixWriteWindow");
    PostMessageA(frame, probe, kReEdit, draft);
    w = NewWriteWindow(frame);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(WaitRows(w, 2));
    // Compares the last four characters alone, " + 1", so it checks the number of further
    // recipients and not how the first is shown.
    EXPECT_EQ(winharness::DialogItemText(w, kRecipients)
                  .substr(winharness::DialogItemText(w, kRecipients).size() - 4),
              " + 1");
    EXPECT_EQ(winharness::DialogItemText(w, kSubject), "Utkast");
    EXPECT_EQ(LongText(GetDlgItem(w, kBody)), "Ett utkast.\r\nAndra raden.\r\n");
    EXPECT_TRUE(GetDlgItem(w, kFirstAttachment) != nullptr);

    // The O/R-name dialog on the first row: its fields, and the row made
    // a copy recipient (it moves to the end).
    HWND table = GetDlgItem(w, kRecipientTable);
    // The selection is sent, so row 0 is current before the posted Enter is read. Enter opens a
    // dialog and is therefore posted.
    SendMessageA(table, 1031 /* TBL_SETCURSEL */, 0, 0);
    PostMessageA(table, WM_KEYDOWN, VK_RETURN, 0);
    HWND orName = p.FindDialog("X.400-adress");
    ASSERT_NE(orName, nullptr);
    // The fields in turn are G, S, O, P and C of cia's address in the book; O is empty until it is
    // filled in below.
    EXPECT_EQ(winharness::DialogItemText(orName, 918), "Cia");
    EXPECT_EQ(winharness::DialogItemText(orName, 915), "Lind");
    EXPECT_EQ(winharness::DialogItemText(orName, 912), "");
    EXPECT_EQ(winharness::DialogItemText(orName, 909), "ACME");
    EXPECT_EQ(winharness::DialogItemText(orName, 903), "SE");
    winharness::SetItemText(orName, 912, "Avd");
    winharness::Press(orName, 2305);
    ASSERT_TRUE(winharness::WaitGone(orName));
    // With two rows the changed one moves from index 0 to index 1. rfind with position 0 is a test
    // for a prefix, leaving any further columns open.
    std::string moved = winharness::TableRowText(p.handle(), table, 1);
    EXPECT_EQ(moved.rfind("Kopia\tCia Lind \tG=Cia;S=Lind;O=Avd;P=ACME;A= ;C=SE;", 0), 0u) << moved;

    // An address by a form of the forms file, chosen with "Ny adress...".
    winharness::PostCommand(w, 1006);
    HWND chooser = p.FindDialog("Adressmall");
    ASSERT_NE(chooser, nullptr);
    // The index counts from 0, so this is the second line. LB_SETCURSEL sends the dialog no
    // selection notice, so the choice has to be picked up when OK is pressed.
    SendDlgItemMessageA(chooser, 1055, LB_SETCURSEL, 1, 0);
    winharness::Press(chooser, IDOK);
    HWND form = p.FindDialog("Telefax");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(winharness::DialogItemText(form, 2102), "Namn:");
    winharness::SetItemText(form, 2201, "0123");
    winharness::SetItemText(form, 2202, "Smith");
    // This button adds the address as a blind copy recipient, "Dold kopia", where 2305 in the
    // O/R-name dialog made a copy recipient.
    winharness::Press(form, 2306);
    ASSERT_TRUE(winharness::WaitGone(form));
    ASSERT_TRUE(winharness::WaitGone(chooser));
    ASSERT_TRUE(WaitRows(w, 3));
    std::string faxRow = winharness::TableRowText(p.handle(), table, 2);
    EXPECT_EQ(faxRow.rfind("Dold kopia\tFAX:0123 Smith \t", 0), 0u) << faxRow;
    EXPECT_NE(faxRow.find("FAX=0123;S=Smith;"), std::string::npos) << faxRow;
    // Answered with No, so the added rows are dropped and the out-tray still has two entries when
    // the reply is sent.
    PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(AnswerBox(p, "Vill du spara meddelandet?", IDNO));
    ASSERT_TRUE(winharness::WaitGone(w));

    // A reply quotes its source, carries In-Reply-To and marks it answered.
    PostMessageA(frame, probe, kReply, original);
    w = NewWriteWindow(frame);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(winharness::Text(w), "Svar:Fr\xe5ga om m\xf6te");
    EXPECT_TRUE(WaitRows(w, 1));
    winharness::Press(w, kQuote);
    // The quote is filled in after the press returns, so the body is polled until it is no longer
    // empty.
    for (int i = 0; i < 100 && LongText(GetDlgItem(w, kBody)).empty(); ++i)
        Sleep(25);
    // The original's bare line feed has become CR LF, and "> " stands before both lines.
    EXPECT_EQ(LongText(GetDlgItem(w, kBody)), "> Hur g\xe5r det?\r\n> Bra, tack.");
    EXPECT_EQ(FindBox(p, "", 0), nullptr);
    winharness::Press(w, kSend);
    ASSERT_TRUE(winharness::WaitGone(w));
    out = Folder("OUTTRAY");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[2].find("In-Reply-To: <msg-17@acme.se>"), std::string::npos) << out[2];
    EXPECT_NE(out[2].find("To: Eva Holm </G=Eva/S=Holm/P=ACME/C=SE/>"), std::string::npos)
        << out[2];
    EXPECT_EQ(Number(out[2], "Flags: (0x[0-9A-F]+)") & 0x2, 0x2) << out[2];
    std::vector<std::string> in = Folder("INTRAY");
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(Number(in[0], "Flags: (0x[0-9A-F]+)") & 0x8000, 0x8000) << in[0];

    // A forwarding carries the original as a forwarded body part.
    PostMessageA(frame, probe, kForward, original);
    w = NewWriteWindow(frame);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(winharness::Text(w), "Vidarebefordran:Fr\xe5ga om m\xf6te");
    ASSERT_TRUE(WaitItem(w, kFirstAttachment));
    TypeRecipients(w, "dan");
    ASSERT_TRUE(WaitRows(w, 1));
    EXPECT_EQ(FindBox(p, "", 0), nullptr);
    winharness::Press(w, kSend);
    ASSERT_TRUE(winharness::WaitGone(w));
    out = Folder("OUTTRAY");
    ASSERT_EQ(out.size(), 4u);
    std::vector<std::string> copies = Folder("FORWARDED");
    ASSERT_EQ(copies.size(), 1u);
    // The forwarded part refers to a copy in the FORWARDED folder, not to the letter in the
    // in-tray. The copy's text must equal the original's, bare line feed included.
    long copy = Number(copies[0], "^refno (\\d+)");
    EXPECT_EQ(Number(out[3], "type 9 reference (\\d+)"), copy) << out[3];
    EXPECT_EQ(Count(out[3], "\n  To: "), 1) << out[3];
    EXPECT_EQ(Part(copy, 1), quoted);
    in = Folder("INTRAY");
    EXPECT_EQ(Number(in[0], "Flags: (0x[0-9A-F]+)") & 0x10000, 0x10000) << in[0];

    // With the disk full the letter is refused, nothing is left in the
    // out-tray, and the window keeps the letter.
    static const UINT freeSpace = RegisterWindowMessageA("TelbrixTestFreeKb");
    // Sent, so it is in force before the new window is opened. The 0 sent further down lifts it
    // again, after which the same window can send.
    SendMessageA(frame, freeSpace, 1, 0);
    winharness::PostCommand(frame, 4100);
    w = NewWriteWindow(frame);
    ASSERT_NE(w, nullptr);
    TypeRecipients(w, "bo");
    ASSERT_TRUE(WaitRows(w, 1));
    winharness::SetItemText(w, kSubject, "Fullt");
    winharness::SetItemText(w, kBody, "Ingen plats.");
    winharness::Press(w, kSend);
    // A box with the error number is looked for first; if that is not found and answered, any
    // other box will do.
    EXPECT_TRUE(AnswerBox(p, "3502:17", IDOK) || AnswerBox(p, "", IDOK));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(winharness::DialogItemText(w, kSubject), "Fullt");
    EXPECT_EQ(winharness::DialogItemText(w, kBody), "Ingen plats.");
    EXPECT_EQ(winharness::TableRowCount(GetDlgItem(w, kRecipientTable)), 1);
    // Still the four entries from before, so the refused letter left nothing behind.
    EXPECT_EQ(Folder("OUTTRAY").size(), 4u);
    SendMessageA(frame, freeSpace, 0, 0);
    EXPECT_EQ(FindBox(p, "", 0), nullptr);
    winharness::Press(w, kSend);
    ASSERT_TRUE(winharness::WaitGone(w));
    EXPECT_EQ(Folder("OUTTRAY").size(), 5u);

    // The address book: a new list of two names and a new address.
    winharness::PostCommand(frame, 7150);
    HWND book = p.FindDialog("Adressbok");
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(SendDlgItemMessageA(book, 402, LB_GETCOUNT, 0, 0), 4);
    winharness::PostCommand(book, 404);
    HWND group = p.FindDialog("Definera adresslista");
    ASSERT_NE(group, nullptr);
    winharness::SetItemText(group, 421, "v\xe4nner");
    for (const char* name : {"bo", "cia"}) {
        std::string n = name;
        // Starting from -1 searches the whole list. LB_SETSEL adds to the selection, so both names
        // stay selected until command 424 takes them over.
        LRESULT i = SendDlgItemMessageA(group, 423, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(n.c_str()));
        ASSERT_GE(i, 0) << name;
        SendDlgItemMessageA(group, 423, LB_SETSEL, TRUE, i);
    }
    winharness::PostCommand(group, 424);
    for (int i = 0; i < 100 && SendDlgItemMessageA(group, 427, LB_GETCOUNT, 0, 0) < 2; ++i)
        Sleep(25);
    winharness::Press(group, IDOK);
    ASSERT_TRUE(winharness::WaitGone(group));
    winharness::PostCommand(book, 403);
    HWND define = p.FindDialog("Definera Namn");
    ASSERT_NE(define, nullptr);
    SendDlgItemMessageA(define, 415, LB_SETCURSEL, 0, 0);
    winharness::Press(define, IDOK);
    HWND bookOrName = p.FindDialog("X.400-adress");
    ASSERT_NE(bookOrName, nullptr);
    winharness::SetItemText(bookOrName, 918, "Eva");
    winharness::SetItemText(bookOrName, 915, "Holm");
    winharness::SetItemText(bookOrName, 909, "ACME");
    winharness::SetItemText(bookOrName, 903, "SE");
    // Item 968 takes the short name under which the address is filed, here the key "eva".
    winharness::SetItemText(bookOrName, 968, "eva");
    winharness::Press(bookOrName, IDOK);
    ASSERT_TRUE(winharness::WaitGone(bookOrName));
    ASSERT_TRUE(winharness::WaitGone(define));
    // The four entries of the fixture plus the new list and the new address. The list is filed
    // with parentheses round its name, like (team).
    EXPECT_EQ(SendDlgItemMessageA(book, 402, LB_GETCOUNT, 0, 0), 6);
    winharness::Press(book, IDCANCEL);
    ASSERT_TRUE(winharness::WaitGone(book));
    std::string bookFile = dir_ + "\\ADDRESS.INI";
    EXPECT_EQ(plat::profile_get(bookFile, "Addresses", "(v\xe4nner)"), "bo,cia");
    // A was not filled in and is stored as a blank, in the same way as the fixture's own addresses
    // have it.
    EXPECT_EQ(plat::profile_get(bookFile, "Addresses", "eva"), "G=Eva;S=Holm;P=ACME;A= ;C=SE;");

    // The client has to end by itself within the time, so the test covers an orderly exit too.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

// A document dragged out of a view window onto a write window becomes one
// of its attachments and is sent as the stored part was.
TEST_F(ComposeTest, DocumentDraggedFromAViewWindowIsAttached) {
    MakeStore();
    Write(ini_, "Telbrix", "MagicFile", dir_ + "\\DOCMAGIC");
    std::ofstream(dir_ + "\\DOCMAGIC", std::ios::binary)
        << "# fixture types\n0 string MZ exe \"NONE\" none .exe x Program\n";
    // The data begins 0, 13, 26: a null, a carriage return and the old DOS end-of-file character,
    // so any handling as text would spoil it at once.
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data += static_cast<char>(i * 13 % 256);
    int32_t letter = 0;
    {
        // The block destroys the store object before the client is started on the same store.
        viewfixture::Store store(dir_ + "\\LMS\\ANNA", kUser);
        ASSERT_EQ(store.status(), 0u);
        viewfixture::Letter l;
        l.subject = "Med bilaga";
        l.sender = "Bo Ek";
        l.parts = {{UaBodyIa5, "", "Se bilagan.\n"}, {UaBodyBilateral, "data.bin", data}};
        ASSERT_NE(letter = store.Add(l), 0);
    }

    Program p;
    HWND frame = StartLoggedOn(p);
    ASSERT_NE(frame, nullptr);
    static const UINT open = RegisterWindowMessageA("TelbrixOpenLetter");
    PostMessageA(frame, open, static_cast<WPARAM>(letter), 0);
    HWND view = nullptr;
    // Looks for class and title together, so the window is taken once it bears the letter's
    // subject. The wait is at most 200 x 50 ms = 10 seconds.
    for (int i = 0; i < 200 && !view; ++i, Sleep(50))
        view = FindWindowExA(MdiClient(frame), nullptr, "VIEWLETT", "Med bilaga");
    ASSERT_NE(view, nullptr);
    HWND button = nullptr;
    for (int i = 0; i < 200 && !button; ++i, Sleep(25))
        button = GetDlgItem(view, kFirstAttachment + 1);
    // The document is the letter's second part, after the text, and its button is expected under
    // the second attachment id.
    ASSERT_NE(button, nullptr);

    winharness::PostCommand(frame, 4100);
    HWND w = NewWriteWindow(frame);
    ASSERT_NE(w, nullptr);
    TypeRecipients(w, "bo");
    ASSERT_TRUE(WaitRows(w, 1));
    winharness::SetItemText(w, kSubject, "Vidare");
    winharness::Settle(300);
    // Pressed on the view window's button, released over the write window's text.
    RECT body{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(w, kBody), &body));
    // The posted mouse messages carry no coordinates, so the place of the drop has to come from
    // the real cursor, set here to the middle of the text field before the button goes down.
    SetCursorPos((body.left + body.right) / 2, (body.top + body.bottom) / 2);
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // Lets the client take up the drag before the move and the release arrive.
    winharness::Settle(300);
    PostMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, 0);
    PostMessageA(button, WM_LBUTTONUP, 0, 0);
    ASSERT_TRUE(WaitItem(w, kFirstAttachment));
    // One drop must give one attachment, not two.
    EXPECT_EQ(GetDlgItem(w, kFirstAttachment + 1), nullptr);
    EXPECT_EQ(FindBox(p, "", 0), nullptr);
    winharness::Press(w, kSend);
    ASSERT_TRUE(winharness::WaitGone(w));

    std::vector<std::string> out = Folder("OUTTRAY");
    ASSERT_EQ(out.size(), 1u);
    long refno = Number(out[0], "^refno (\\d+)");
    // An empty text stores no text part: the document is the first.
    EXPECT_EQ(Count(out[0], "\n  Body "), 1) << out[0];
    EXPECT_EQ(Part(refno, 1), data) << out[0];
    // The letter it came from is unchanged.
    EXPECT_EQ(Part(letter, 2), data);

    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

// A double click on an attachment button of a write window asks, then
// opens the attachment: a document in the program its type names, on a
// copy of it; a text file without a program in the editor, as it is.
TEST_F(ComposeTest, ButtonOpensAttachment) {
    // The stub stands in for both the viewer and the editor, and leaves the arguments it was
    // started with in extension-args.txt.
    std::string viewer = dir_ + "\\viewer.exe", args = dir_ + "\\extension-args.txt";
    ASSERT_TRUE(CopyFileA((bin_ + "wintbx_stub_extension.exe").c_str(), viewer.c_str(), FALSE));
    Write(ini_, "Telbrix", "MagicFile", dir_ + "\\DOCMAGIC");
    Write(ini_, "Telbrix", "Editor", "\"" + viewer + "\" -e");
    // A file beginning with TBQ1 is a "Testdokument", opened by the viewer with the file's path in
    // place of %s. The text file matches no rule and falls to the editor set above.
    std::ofstream(dir_ + "\\DOCMAGIC", std::ios::binary)
        << "0 string TBQ1 BILATERAL \"" << viewer << " %s\" none .tbq none Testdokument\n";
    std::string doc = dir_ + "\\rapport.tbq", text = dir_ + "\\mina anteckningar.txt";
    std::string docData = "TBQ1", textData = "Anteckningar\r\n";
    for (int i = 0; i < 5000; ++i)
        docData += static_cast<char>(i * 7 % 256);
    std::ofstream(doc, std::ios::binary) << docData;
    std::ofstream(text, std::ios::binary) << textData;
    MakeStore();

    Program p;
    HWND frame = StartLoggedOn(p);
    ASSERT_NE(frame, nullptr);
    winharness::PostCommand(frame, 4100);
    HWND w = NewWriteWindow(frame);
    ASSERT_NE(w, nullptr);
    std::unique_ptr<winharness::RemoteBuffer> dropped;
    // Because of that order the document gets the first button and the text file the second.
    Drop(p, w, {text, doc}, &dropped); // added from the last to the first
    ASSERT_TRUE(WaitItem(w, kFirstAttachment + 1));

    // The arguments the program was started with, one a line, once all
    // `count` of them are written.
    auto started = [&](size_t count) {
        // Reads the file afresh in every round and takes only lines that have their line feed, so
        // one half written is not mistaken for an argument. It gives up after 400 x 25 ms = 10
        // seconds and returns what it has.
        std::vector<std::string> lines;
        for (int i = 0; i < 400 && lines.size() < count; ++i, Sleep(25)) {
            lines.clear();
            std::ifstream in(args, std::ios::binary);
            std::string all(std::istreambuf_iterator<char>(in), {});
            for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
                lines.push_back(all.substr(at, end - at));
        }
        // Removed so that the next start is judged by its own arguments alone.
        DeleteFileA(args.c_str());
        return lines;
    };
    // Posted, because the client asks before it starts the program and the test has to answer that
    // question.
    PostMessageA(GetDlgItem(w, kFirstAttachment), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    HWND box = FindBox(p, "Testdokument");
    ASSERT_NE(box, nullptr) << "the question before the start";
    winharness::Press(box, IDOK);
    std::vector<std::string> docArgs = started(1);
    ASSERT_EQ(docArgs.size(), 1u);
    // The viewer must get another path than the attachment's own, leading to a copy with the same
    // bytes.
    EXPECT_NE(docArgs[0], doc);
    std::ifstream copy(docArgs[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), docData);

    PostMessageA(GetDlgItem(w, kFirstAttachment + 1), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    box = FindBox(p, "Vill du starta ett program");
    ASSERT_NE(box, nullptr);
    winharness::Press(box, IDOK);
    std::vector<std::string> textArgs = started(2);
    ASSERT_EQ(textArgs.size(), 2u);
    EXPECT_EQ(textArgs[0], "-e");
    // The path contains a space and still arrives as one argument. It is the file itself, not a
    // copy.
    EXPECT_EQ(textArgs[1], text);

    // Opening the attachments must not hinder the sending of the letter afterwards.
    TypeRecipients(w, "bo");
    ASSERT_TRUE(WaitRows(w, 1));
    winharness::Press(w, kSend);
    ASSERT_TRUE(winharness::WaitGone(w));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(20000));
}

} // namespace
