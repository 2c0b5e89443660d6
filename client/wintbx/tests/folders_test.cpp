// Folder windows, the folder dialogs and store maintenance of wintbx under
// Wine, driven through its windows on a fixture store; what landed in the
// store is read back with lmstool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/commands.h"
#include "platform/profile.h"
#include "qvtable/qvtable.h"
#include "uaapi/uaapi.h"
#include "users/users.h"
#include "util/err_ua.h"
#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

using winharness::Program;

// Drives the real client through its windows on a store made for each test, and checks the outcome
// both on screen and in the store. The client's first log-on creates the store, a short Store
// session then puts known letters and folders into it, and that session closes before the client
// is started again. Commands are posted to the frame, dialogs are filled in by control number, and
// the fixture polls row counts or windows until the client has caught up. What the lists show is
// compared with the letters remembered in letters_, and lmstool reads the folders independently of
// the client. The steps of a test build on each other, so row numbers and counts depend on
// everything done before them.
constexpr const char* kUser = "Anna";
constexpr const char* kPassword = "pw-Anna";
// There must be more letters than kMaxList, or the End key would have nothing left to load. The
// tests write no row limit to the profile, so 40 has to match what the client uses without one.
constexpr int kLetters = 100, kMaxList = 40;
// 2025-12-20 00:00 UTC; one letter every eight hours runs into January.
constexpr int32_t kFirstTime = 1766188800, kStep = 8 * 3600;
// The first is the MDI client inside the frame, the second the letter table inside each folder
// window; the second also serves as the control number in simulated drop notifications.
constexpr UINT kMdiClient = 3244, kFolderList = 1070;

// What the test expects of a letter. refno stays 0 until Store::Receive has filed it, and time is
// in seconds since 1970 UTC.
struct Letter {
    int32_t refno = 0;
    std::string subject;
    int32_t time = 0, size = 0;
};

// Binary mode keeps CR LF pairs as they are, which the comparison of REGENLMS.LOG with the dialog
// text depends on. A file that can't be opened reads as empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A session of the test on the user's store, for the fixture letters.
class Store {
  public:
    // Each step runs only if the one before it succeeded, so a failure leaves user_ at 0 and ok()
    // false. The path is copied because the attribute takes a pointer to writable characters.
    explicit Store(const std::string& path) {
        ua_ = UaInit();
        std::string p = path;
        UaAttr items[] = {{UaAttrLmsPath, p.data(), 0, nullptr},
                          {UaAttrUsername, const_cast<char*>(kUser), 0, nullptr}};
        ok_ = ua_ && UaWAttr(ua_, 0, 2, items) == 0 &&
              UaOpen(ua_, &user_, UaKindUser, 0, 0, UaAccessWrite) == 0;
    }
    // The user handle belongs to the session and is closed before it. Both checks matter after a
    // constructor that stopped halfway.
    ~Store() {
        if (user_) UaClose(ua_, &user_);
        if (ua_) UaExit(ua_);
    }
    bool ok() const { return ok_; }

    // Gives the number of the new folder, or -1 on an error. Callers also insist on 32 or more,
    // the range in which they expect user folders.
    int32_t CreateFolder(const char* name) {
        UaAttr items[] = {{UaAttrFolderName, const_cast<char*>(name), 0, nullptr},
                          {UaAttrFolderDescription, const_cast<char*>("Test"), 0, nullptr}};
        int32_t number = -1;
        return UaCreate(ua_, 0, UaKindFolder, 2, items, &number, nullptr, nullptr) ? -1 : number;
    }

    // A received, unread letter in `folder` (and in UNREAD when it is the
    // in-tray).
    int32_t Receive(int32_t folder, const Letter& l, int32_t msFlags = 0) {
        // The record starts zeroed, and the strncpy calls below copy at most one byte less than
        // the field, so a subject or sender that is too long is cut and still ends in a NUL.
        UaEntryRecord r{};
        r.bytes[UaOffClass] = 2;
        r.bytes[UaOffKind] = 2;
        ua_rec_set_long(r, UaOffContentSize, l.size);
        ua_rec_set_long(r, UaOffMsFlags, msFlags);
        ua_rec_set_long(r, UaOffStatus, static_cast<int32_t>(UaStatusReceived));
        ua_rec_set_long(r, UaOffSubmission, l.time);
        std::strncpy(reinterpret_cast<char*>(r.bytes + UaOffSubject), l.subject.c_str(),
                     UaSubjectSize - 1);
        std::strncpy(reinterpret_cast<char*>(r.bytes + UaOffSender), "Bertil", UaSenderSize - 1);
        r.bytes[UaOffImportance] = 1;
        r.bytes[UaOffBodyParts] = 1;
        UaHandle f = 0;
        if (UaOpen(ua_, &f, UaKindFolder, folder, 0, UaAccessWrite)) return 0;
        // The subject travels twice, in the fixed-size record and as an attribute of its own that
        // takes the full string.
        UaAttr items[] = {{UaAttrEntryRecord, &r, 0, nullptr},
                          {UaAttrSubject, const_cast<char*>(l.subject.c_str()), 0, nullptr}};
        int32_t refno = 0;
        ErrCode rc = UaCreate(ua_, f, UaKindEntry, 2, items, &refno, nullptr, nullptr);
        // The folder is closed before rc is looked at, so the handle is released on failure as
        // well.
        UaClose(ua_, &f);
        if (rc) return 0;
        UaHandle e = 0;
        if (UaOpen(ua_, &e, UaKindEntry, refno, 0, UaAccessWrite)) return 0;
        UaMarkUnread(ua_, e, 1);
        // A second folder number is written to the same entry, so the letter is listed in the
        // in-tray and in UNREAD under one refno. Letters for other folders are marked unread but
        // not put in UNREAD.
        if (folder == UaFolderIntray) {
            int32_t unread = UaFolderUnread;
            UaAttr item{UaAttrFolderNumber, &unread, 4, nullptr};
            UaWAttr(ua_, e, 1, &item);
        }
        UaClose(ua_, &e);
        return refno;
    }

    // Names the letter's header file on disk so that a test can delete it. The buffer is zeroed
    // and offered one byte short, which leaves room for the terminator; an error gives an empty
    // string.
    std::string HeaderPath(int32_t refno) {
        UaHandle e = 0;
        if (UaOpen(ua_, &e, UaKindEntry, refno, 0, UaAccessRead)) return "";
        char path[MAX_PATH] = {};
        UaAttr item{UaAttrHeaderPath, path, sizeof path - 1, nullptr};
        ErrCode rc = UaRAttr(ua_, e, 0, 3, 1, &item);
        UaClose(ua_, &e);
        return rc ? "" : path;
    }

  private:
    // Zero in user_ and null in ua_ mean not open; the destructor goes by these and not by ok_.
    UaSession* ua_ = nullptr;
    UaHandle user_ = 0;
    bool ok_ = false;
};

class FolderWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetEnvironmentVariableA("TELBRIX_TEST", "1");
        bin_ = winharness::ProgramDir();
        // The directory carries the test's name, so the tests of this fixture don't meet each
        // other's stores or profiles.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = bin_ + "wintbx-folders-" + name;
        ASSERT_EQ(winharness::MakeProgramDir(dir_, {"wintbx.exe", "tbxuaapi.dll", "qvtable.dll"},
                                             TBX_CATALOGUE),
                  "");
        ini_ = dir_ + "\\TELBRIX.INI";
        ASSERT_EQ(plat::profile_write(ini_, "Telbrix", "LmsPath", dir_ + "\\LMS"), 0);
        ASSERT_EQ(plat::profile_write(ini_, "Telbrix", "MessageFile", dir_ + "\\TBX%s.MSG"), 0);
        // The client is started without arguments and finds its profile through this WIN.INI
        // entry, so it has to be in place before any Start.
        ASSERT_EQ(plat::profile_write("WIN.INI", "Telbrix", "InitFile", ini_), 0);
        users::UsersDatRecord r;
        ASSERT_EQ(users::set_user_name(r, kUser), 0);
        ASSERT_EQ(users::set_local_password(r, kPassword, 1), 0);
        ASSERT_EQ(users::set_language(r, "SE"), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user(dir_ + "\\USERS.DAT", r, &index), 0);
        // The directory the client makes for the user Anna, in capitals. It doesn't exist yet
        // here: MakeStore has to run before a Store can open it.
        store_ = dir_ + "\\LMS\\ANNA";
    }
    void TearDown() override {
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", std::nullopt);
        winharness::RemoveTree(dir_);
    }

    bool Start(Program& p) { return p.Start(dir_ + "\\wintbx.exe", "", dir_); }
    void LogOn(Program& p) {
        HWND dialog = p.FindDialog("Inloggning");
        ASSERT_NE(dialog, nullptr);
        winharness::SetItemText(dialog, 122, kUser);
        winharness::SetItemText(dialog, 123, kPassword);
        winharness::Press(dialog, IDOK);
    }
    // Finding the frame is not enough, since commands are posted to it right away. The registered
    // message is polled until the frame answers 1, for about ten seconds at most; after that the
    // frame is returned regardless. Null means the program did not start or showed no frame.
    HWND StartLoggedOn(Program& p) {
        if (!Start(p)) return nullptr;
        LogOn(p);
        HWND frame = p.FindWindowOf("Telbrix", nullptr, 20000);
        static const UINT query = RegisterWindowMessageA("TelbrixMenuState");
        for (int i = 0; frame && i < 200 && SendMessageA(frame, query, 0, 0) != 1; ++i)
            Sleep(50);
        return frame;
    }
    // A message box of the program: its text, pressed with `button`.
    std::string TakeBox(Program& p, const char* caption = nullptr, int button = IDOK) {
        // Looks for a visible window of the dialog class that has none of the listed controls,
        // which mark the client's own dialogs: 122 is the log-on name, 111 the folder table and
        // 512 the log of a store check. Gives an empty string after 15 seconds, or once the
        // program has ended.
        DWORD start = GetTickCount();
        do {
            for (HWND w : p.Windows("#32770")) {
                if (!IsWindowVisible(w) || GetDlgItem(w, 122) || GetDlgItem(w, 503) ||
                    GetDlgItem(w, 512) || GetDlgItem(w, 111))
                    continue;
                if (caption && winharness::Text(w).find(caption) == std::string::npos) continue;
                // The text is read first because pressing the button destroys the box. Waiting for
                // it to go keeps the next call from taking the same box again.
                std::string text = winharness::BoxText(w);
                winharness::Press(w, button);
                winharness::WaitGone(w, 5000);
                return text;
            }
            Sleep(50);
        } while (GetTickCount() - start < 15000 && p.Running());
        return "";
    }
    // The first log-on makes the store; the client then ends.
    void MakeStore() {
        // Two boxes appear in turn: the first is only dismissed, the second must report the new
        // mailbox. The client then ends by itself, and Wait makes sure that it has let go of the
        // store.
        Program p;
        ASSERT_TRUE(Start(p));
        LogOn(p);
        TakeBox(p);
        EXPECT_NE(TakeBox(p).find("En brevlåda har skapats"), std::string::npos);
        ASSERT_TRUE(p.Wait(20000));
    }

    std::string Lmstool(const std::string& args) {
        return winharness::RunTool(TBX_LMSTOOL, args, dir_ + "\\lmstool.txt", 30000);
    }
    // The refnos of a folder (number or name), as lmstool lists them.
    std::vector<int32_t> FolderRefnos(const std::string& folder) {
        // The folder is passed without quotes, so it has to be a single word. Only lines that
        // begin with "refno " count; stoi reads from the seventh character and stops at the first
        // non-digit.
        std::string text = Lmstool("ua-list \"" + dir_ + "\\LMS\" " + kUser + " " + folder);
        std::vector<int32_t> out;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("refno ", 0) == 0) out.push_back(std::stoi(line.substr(6)));
        return out;
    }
    static bool Holds(const std::vector<int32_t>& v, int32_t refno) {
        return std::find(v.begin(), v.end(), refno) != v.end();
    }

    // The fixture: kLetters received letters in the in-tray, one listed
    // letter in P7-LISTED and the user folder "Projekt".
    void FillStore() {
        // The session lives only as long as this function, so the store is closed again when the
        // client opens it.
        Store s(store_);
        ASSERT_TRUE(s.ok());
        projekt_ = s.CreateFolder("Projekt");
        ASSERT_GE(projekt_, 32);
        for (int i = 0; i < kLetters; ++i) {
            Letter l;
            // The initials are scattered so that subject order differs from filing order: i = 1
            // gives 37 % 26 = 11, hence "L brev 1". The number at the end makes each subject
            // unique.
            l.subject = std::string(1, static_cast<char>('A' + (i * 37) % 26)) + " brev " +
                        std::to_string(i);
            l.time = kFirstTime + i * kStep;
            // Sizes jump about in the same way: i = 1 gives 2920 and i = 2 gives 839. 7919 and
            // 5000 have no common factor, so no two of the hundred letters are the same size.
            l.size = (i * 7919) % 5000 + 1;
            l.refno = s.Receive(UaFolderIntray, l);
            ASSERT_GT(l.refno, 0);
            letters_.push_back(l);
        }
        Letter listed;
        listed.subject = "Listat brev";
        listed.time = kFirstTime;
        listed.size = 10;
        // This letter stays out of letters_, so LetterOf doesn't know it and the in-tray
        // comparisons don't count it.
        listedRef_ = s.Receive(UaFolderP7Listed, listed, 0x80);
        ASSERT_GT(listedRef_, 0);
    }

    // Searches the MDI client's direct children by class and title, and keeps trying because
    // windows open some time after the posted command. Null when the time is up.
    static HWND FolderWindow(HWND frame, const char* title, DWORD ms = 10000) {
        HWND mdi = GetDlgItem(frame, kMdiClient);
        DWORD start = GetTickCount();
        do {
            if (HWND w = FindWindowExA(mdi, nullptr, "FOLDER", title)) return w;
            Sleep(50);
        } while (GetTickCount() - start < ms);
        return nullptr;
    }
    // The usual way to wait for a posted command: it returns as soon as the table has exactly n
    // rows, and false if that doesn't happen in time.
    static bool WaitRows(HWND list, int n, DWORD ms = 10000) {
        DWORD start = GetTickCount();
        while (winharness::TableRowCount(list) != n) {
            if (GetTickCount() - start > ms) return false;
            Sleep(50);
        }
        return true;
    }
    // Opens a folder through the Open-folder dialog.
    HWND OpenThroughDialog(Program& p, HWND frame, int32_t folder, const char* title,
                           std::vector<std::string>* rows = nullptr) {
        // The wanted row is found by its row data, which holds the folder number, and not by its
        // text. All row texts go to *rows on the way, if asked for.
        winharness::PostCommand(frame, frame::CmdOpenFolder);
        HWND d = p.FindDialog("Öppna fack");
        if (!d) return nullptr;
        HWND table = GetDlgItem(d, 111);
        int n = winharness::TableRowCount(table);
        int at = -1;
        for (int i = 0; i < n; ++i) {
            if (rows) rows->push_back(winharness::TableRowText(p.handle(), table, i));
            if (SendMessageA(table, TBL_GETROWDATA, i, 0) == folder) at = i;
        }
        // The dialog is cancelled when the folder is not listed, so that it doesn't stay open and
        // block the steps that follow.
        if (at < 0) {
            winharness::Press(d, IDCANCEL);
            return nullptr;
        }
        SendMessageA(table, TBL_SETCURSEL, at, 0);
        winharness::Press(d, IDOK);
        winharness::WaitGone(d);
        return FolderWindow(frame, title);
    }
    static void SelectRows(HWND list, std::initializer_list<int> rows) {
        // Row -1 stands for all rows: the old selection is cleared first, since the messages after
        // it only add to what is selected.
        SendMessageA(list, TBL_SETSEL, FALSE, -1);
        for (int r : rows)
            SendMessageA(list, TBL_SETSEL, TRUE, r);
    }
    // The row data of a letter list is the refno, which ties a row to letters_ and to lmstool's
    // output whatever the sort order.
    static int32_t RowRef(HWND list, int row) {
        return static_cast<int32_t>(SendMessageA(list, TBL_GETROWDATA, row, 0));
    }
    // Columns are separated by tabs and counted from 0. In "7\tL brev\tBertil" column 1 starts at
    // 2, the next tab is at 8, and the six characters between them are "L brev". The last column
    // runs to the end of the row; a column that isn't there gives an empty string.
    static std::string CellOf(const std::string& row, int column) {
        size_t pos = 0;
        for (int i = 0; i < column && pos != std::string::npos; ++i) {
            pos = row.find('\t', pos);
            if (pos != std::string::npos) ++pos;
        }
        if (pos == std::string::npos) return "";
        return row.substr(pos, row.find('\t', pos) - pos);
    }
    // The pointer leads into letters_ and holds only until the vector grows; the tests look
    // letters up after the fixture is filled.
    const Letter* LetterOf(int32_t refno) const {
        for (const Letter& l : letters_)
            if (l.refno == refno) return &l;
        return nullptr;
    }

    std::string bin_, dir_, ini_, store_;
    std::vector<Letter> letters_;
    int32_t projekt_ = -1, listedRef_ = 0;
    std::string lostHeader_;
};

// The in-tray count runs through the whole test: 100 letters, 99 after the first delete, 97 after
// two are moved by dropping. Projekt grows from 0 to 2, 4, 5 and 6. A step added in between shifts
// the numbers after it.
TEST_F(FolderWindowsTest, ListSortMoveCopyDeleteAndTheFolderDialogs) {
    MakeStore();
    FillStore();
    // Written before the client starts; the question at exit further down depends on this limit of
    // one letter.
    ASSERT_EQ(plat::profile_write(ini_, "Telbrix", "WasteBasket", "1"), 0);
    Program p;
    HWND frame = StartLoggedOn(p);
    ASSERT_NE(frame, nullptr);
    HWND mdi = GetDlgItem(frame, kMdiClient);

    // The Open-folder list: system folders in brackets, user folders after a
    // blank, the notification and forwarded folders only with Debug.
    std::vector<std::string> listed;
    HWND intray = OpenThroughDialog(p, frame, UaFolderIntray, "Inkorg", &listed);
    ASSERT_NE(intray, nullptr);
    auto listedRow = [&](const std::string& start) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const std::string& r) { return r.rfind(start, 0) == 0; });
    };
    // Both counts are 100 because Receive marked every fixture letter unread.
    EXPECT_TRUE(listedRow("[Inkorg]\t100\t100\t"));
    EXPECT_TRUE(listedRow(" Projekt\t0\t\tTest"));
    EXPECT_FALSE(listedRow("[Kvittenser]"));
    EXPECT_FALSE(listedRow("[Vidarebefordrade]"));

    // Newest first, FolderMaxList rows; End loads the rest and selects the oldest.
    HWND list = GetDlgItem(intray, kFolderList);
    ASSERT_TRUE(WaitRows(list, kMaxList));
    // letters_ is in order of time, so newest first means reading it backwards: row 0 is
    // letters_[99] and row 39 is letters_[60].
    for (int i = 0; i < kMaxList; ++i)
        ASSERT_EQ(RowRef(list, i), letters_[static_cast<size_t>(kLetters - 1 - i)].refno) << i;
    std::string first = winharness::TableRowText(p.handle(), list, 0);
    EXPECT_EQ(CellOf(first, 1), letters_.back().subject);
    EXPECT_EQ(CellOf(first, 2), "Bertil");
    EXPECT_EQ(CellOf(first, 3), "Oläst");
    EXPECT_EQ(CellOf(first, 7), "Från");
    PostMessageA(list, WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(WaitRows(list, kLetters));
    // The rows can be there before the selection has moved, hence the short pause before it is
    // checked.
    winharness::Settle(200);
    EXPECT_EQ(SendMessageA(list, TBL_GETSEL, kLetters - 1, 0), 1);
    EXPECT_EQ(SendMessageA(list, TBL_GETSELCOUNT, 0, 0), 1);

    // Sorting by each kind of column orders by what the cell means.
    struct SortCase {
        int column;
        const char* name;
        bool (*before)(const Letter&, const Letter&);
    };
    // The list starts sorted by column 0, and the sort is stable: each
    // column follows one whose order differs from its own.
    const SortCase sorts[] = {
        {1, "subject",
         [](const Letter& a, const Letter& b) {
             return lstrcmpiA(a.subject.c_str(), b.subject.c_str()) < 0;
         }},
        {0, "refno", [](const Letter& a, const Letter& b) { return a.refno < b.refno; }},
        {5, "size", [](const Letter& a, const Letter& b) { return a.size < b.size; }},
        {4, "time", [](const Letter& a, const Letter& b) { return a.time < b.time; }},
    };
    for (const SortCase& s : sorts) {
        SendMessageA(list, TBL_SETSORT, static_cast<WPARAM>(s.column), 0);
        const Letter* previous = nullptr;
        for (int i = 0; i < kLetters; ++i) {
            const Letter* l = LetterOf(RowRef(list, i));
            ASSERT_NE(l, nullptr) << s.name << " row " << i;
            // A row may not belong before the one above it. Testing it this way round lets equal
            // values pass in either order, so the check holds for any correct sort.
            if (previous) {
                EXPECT_FALSE(s.before(*l, *previous))
                    << s.name << " row " << i << ": "
                    << CellOf(winharness::TableRowText(p.handle(), list, i - 1), s.column) << " / "
                    << CellOf(winharness::TableRowText(p.handle(), list, i), s.column);
            }
            previous = l;
        }
    }
    // Back to newest first by time. The row numbers used from here on rely on this order.
    SendMessageA(list, TBL_SETSORT, TBLSORT_DESCENDING | 4, 0);
    ASSERT_EQ(RowRef(list, 0), letters_.back().refno)
        << winharness::TableRowText(p.handle(), list, 0) << "\n"
        << winharness::TableRowText(p.handle(), list, 1) << "\n"
        << SendMessageA(list, TBL_GETSORT, 0, 0);

    // Deleting from the in-tray: the letter goes to the waste basket and
    // leaves UNREAD with it.
    int32_t deleted = RowRef(list, 0);
    SelectRows(list, {0});
    winharness::PostCommand(frame, frame::CmdDelete);
    ASSERT_TRUE(WaitRows(list, kLetters - 1));
    // The lmstool folder numbers are 1 for the waste basket, 2 for the in-tray and 4 for UNREAD.
    EXPECT_TRUE(Holds(FolderRefnos("1"), deleted));
    EXPECT_FALSE(Holds(FolderRefnos("4"), deleted));
    EXPECT_FALSE(Holds(FolderRefnos("2"), deleted));

    // A listed letter goes to P7-DELETE only.
    HWND p7 = OpenThroughDialog(p, frame, UaFolderP7Listed, "Listade");
    ASSERT_NE(p7, nullptr);
    HWND p7list = GetDlgItem(p7, kFolderList);
    ASSERT_TRUE(WaitRows(p7list, 1));
    SelectRows(p7list, {0});
    winharness::PostCommand(frame, frame::CmdDelete);
    ASSERT_TRUE(WaitRows(p7list, 0));
    // Here 6 is P7-DELETE and 14 is P7-LISTED; the waste basket has to stay without this letter.
    EXPECT_TRUE(Holds(FolderRefnos("6"), listedRef_));
    EXPECT_FALSE(Holds(FolderRefnos("14"), listedRef_));
    EXPECT_FALSE(Holds(FolderRefnos("1"), listedRef_));

    // Two rows dropped on a user folder: copied with Ctrl, moved without.
    HWND projekt = OpenThroughDialog(p, frame, projekt_, "Projekt");
    ASSERT_NE(projekt, nullptr);
    HWND projektList = GetDlgItem(projekt, kFolderList);
    // Opening Projekt brought its window to the front. Commands posted to the frame name no
    // folder, so the in-tray is made the active window again.
    SendMessageA(mdi, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(intray), 0);
    int32_t copied[] = {RowRef(list, 0), RowRef(list, 1)};
    SelectRows(list, {0, 1});
    // Stands in for a drag with the mouse: the table's drop notification is posted to the source
    // window, with the target window's handle in lParam.
    PostMessageA(intray, WM_COMMAND, MAKEWPARAM(kFolderList, TBLN_DROPCOPY),
                 reinterpret_cast<LPARAM>(projekt));
    ASSERT_TRUE(WaitRows(projektList, 2));
    // Copying removed nothing from the in-tray, so rows 2 and 3 are still the two below the copied
    // ones.
    int32_t moved[] = {RowRef(list, 2), RowRef(list, 3)};
    SelectRows(list, {2, 3});
    PostMessageA(intray, WM_COMMAND, MAKEWPARAM(kFolderList, TBLN_DROPMOVE),
                 reinterpret_cast<LPARAM>(projekt));
    ASSERT_TRUE(WaitRows(projektList, 4));
    // 99 letters less the two moved ones; the copied ones still count.
    ASSERT_TRUE(WaitRows(list, kLetters - 3));
    std::vector<int32_t> inProjekt = FolderRefnos("Projekt"), inTray = FolderRefnos("2"),
                         unread = FolderRefnos("4");
    for (int32_t r : copied) {
        EXPECT_TRUE(Holds(inProjekt, r)) << r;
        EXPECT_TRUE(Holds(inTray, r)) << r;
    }
    // A move takes the letter out of UNREAD as well as the in-tray, though the drop named only one
    // target.
    for (int32_t r : moved) {
        EXPECT_TRUE(Holds(inProjekt, r)) << r;
        EXPECT_FALSE(Holds(inTray, r)) << r;
        EXPECT_FALSE(Holds(unread, r)) << r;
    }

    // Moving through the dialog: a prefix completes the name, a second OK moves.
    // The first two rows were copied to Projekt: the third is not there yet.
    int32_t byDialog = RowRef(list, 2);
    SelectRows(list, {2});
    winharness::PostCommand(frame, frame::CmdMoveToFolder);
    HWND move = p.FindDialog("Flytta till fack");
    ASSERT_NE(move, nullptr);
    winharness::SetItemText(move, 601, "Pro");
    winharness::Press(move, IDOK);
    winharness::Settle(300);
    EXPECT_EQ(winharness::DialogItemText(move, 601), "Projekt");
    // The first OK only completed the name: the dialog is still up and the in-tray has lost
    // nothing yet.
    EXPECT_EQ(winharness::TableRowCount(list), kLetters - 3);
    winharness::Press(move, IDOK);
    ASSERT_TRUE(winharness::WaitGone(move));
    ASSERT_TRUE(WaitRows(projektList, 5));
    EXPECT_TRUE(Holds(FolderRefnos("Projekt"), byDialog));

    // A letter filed by another program appears when the window is refreshed.
    int32_t filed = RowRef(list, 2);
    // The tool has finished before the window is told to refresh, so the new letter is already in
    // the store. The sixth row follows two copies, two moves and one letter filed through the
    // dialog.
    Lmstool("ua-file \"" + dir_ + "\\LMS\" " + kUser + " " + std::to_string(filed) + " Projekt");
    PostMessageA(projekt, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(WaitRows(projektList, 6));

    // Create and rename a folder through the dialogs.
    winharness::PostCommand(frame, frame::CmdNewFolder);
    HWND create = p.FindDialog("Skapa fack");
    ASSERT_NE(create, nullptr);
    winharness::SetItemText(create, 261, "Arkiv");
    winharness::SetItemText(create, 263, "Gamla brev");
    winharness::Press(create, IDOK);
    ASSERT_TRUE(winharness::WaitGone(create));
    HWND arkiv = FolderWindow(frame, "Arkiv");
    ASSERT_NE(arkiv, nullptr);
    // The folder information is that of the active window, so the new folder's window has to be in
    // front.
    SendMessageA(mdi, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(arkiv), 0);
    winharness::PostCommand(frame, frame::CmdFolderInfo);
    HWND info = p.FindDialog("Fackinformation");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(winharness::DialogItemText(info, 263), "Gamla brev");
    EXPECT_EQ(winharness::DialogItemText(info, 265), "0");
    winharness::SetItemText(info, 261, "Arkiv2");
    winharness::Press(info, IDOK);
    ASSERT_TRUE(winharness::WaitGone(info));
    // The open window has to take the new name as its title; no window is reopened here.
    EXPECT_NE(FolderWindow(frame, "Arkiv2"), nullptr);
    std::string folders = Lmstool("ua-list \"" + dir_ + "\\LMS\" " + kUser);
    EXPECT_NE(folders.find("Arkiv2"), std::string::npos) << folders;

    // A second letter in the waste basket is one more than WasteBasket: the
    // exit offers to empty it.
    SendMessageA(mdi, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(intray), 0);
    // The count is read afresh, and the oldest letter in the last row is deleted. With the one
    // deleted earlier it makes two in the waste basket.
    int rows = winharness::TableRowCount(list);
    SelectRows(list, {rows - 1});
    winharness::PostCommand(frame, frame::CmdDelete);
    ASSERT_TRUE(WaitRows(list, rows - 1));
    ASSERT_EQ(FolderRefnos("1").size(), 2u);

    // A self-closing box goes at the second tick of its timer; one the user
    // closed leaves the next box with the frame's caption alone.
    static const UINT timedBox = RegisterWindowMessageA("TelbrixTimedBox");
    const std::string caption = winharness::Text(frame);
    // A registered message makes the client show a self-closing box on demand. Its timer ticks are
    // played by posting CmdTimedBox, so the test doesn't depend on real time.
    PostMessageA(intray, timedBox, 0, 0);
    HWND box = p.FindWindowOf("#32770", caption.c_str());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(winharness::BoxText(box), "TelbrixTimedBox");
    winharness::PostCommand(frame, frame::CmdTimedBox);
    winharness::Settle(300);
    EXPECT_TRUE(IsWindow(box));
    winharness::PostCommand(frame, frame::CmdTimedBox);
    EXPECT_TRUE(winharness::WaitGone(box));
    PostMessageA(intray, timedBox, 0, 0);
    box = p.FindWindowOf("#32770", caption.c_str());
    ASSERT_NE(box, nullptr);
    // The second box is closed by hand before any tick. The exit question below has the same
    // caption and must survive two ticks, which shows that nothing of the closed box lingers.
    winharness::Press(box, IDOK);
    ASSERT_TRUE(winharness::WaitGone(box));
    // Posted and not sent: closing brings up a question, and a sent message would not return until
    // it is answered.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    HWND question = p.FindWindowOf("#32770", caption.c_str());
    ASSERT_NE(question, nullptr);
    winharness::PostCommand(frame, frame::CmdTimedBox);
    winharness::PostCommand(frame, frame::CmdTimedBox);
    winharness::Settle(300);
    EXPECT_TRUE(IsWindow(question));
    EXPECT_NE(TakeBox(p, nullptr, IDYES).find("Papperskorgen innehåller 2 meddelanden"),
              std::string::npos);
    ASSERT_TRUE(p.Wait(20000));
    EXPECT_TRUE(FolderRefnos("1").empty());

    // The open folder windows were saved with the desktop and come back.
    std::vector<int> saved;
    // Each entry begins with a folder number, and stoi ignores what may follow it. The numbers are
    // sorted because the test doesn't fix which window gets which entry.
    for (int n = 1; n <= 8; ++n) {
        std::string entry = plat::profile_get(ini_, "User.Anna", "Folder" + std::to_string(n));
        if (!entry.empty()) saved.push_back(std::stoi(entry));
    }
    std::sort(saved.begin(), saved.end());
    // In-tray, P7-LISTED, Projekt and the renamed folder. The test never learns the last one's
    // number, so that folder is checked by its title after the restart.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0], UaFolderIntray);
    EXPECT_EQ(saved[1], UaFolderP7Listed);
    EXPECT_EQ(saved[2], projekt_);
    Program again;
    frame = StartLoggedOn(again);
    ASSERT_NE(frame, nullptr);
    for (const char* title : {"Inkorg", "Listade", "Projekt", "Arkiv2"})
        EXPECT_NE(FolderWindow(frame, title), nullptr) << title;
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(again.Wait(20000));
}

// Three letters go to the in-tray and one to Projekt. The first letter then loses its header file
// and the store its index; after the regeneration the in-tray has two letters and Projekt still
// has its one.
TEST_F(FolderWindowsTest, VerificationAndRegenerationOfADamagedStore) {
    MakeStore();
    {
        Store s(store_);
        ASSERT_TRUE(s.ok());
        projekt_ = s.CreateFolder("Projekt");
        ASSERT_GE(projekt_, 32);
        for (int i = 0; i < 4; ++i) {
            Letter l;
            l.subject = "Brev " + std::to_string(i);
            l.time = kFirstTime + i * kStep;
            l.size = 100;
            l.refno = s.Receive(i == 3 ? projekt_ : UaFolderIntray, l);
            ASSERT_GT(l.refno, 0);
            letters_.push_back(l);
        }
        // The path is fetched while the session is open and kept, since the file is deleted later,
        // when this session has ended.
        lostHeader_ = s.HeaderPath(letters_[0].refno);
        ASSERT_FALSE(lostHeader_.empty());
    }
    const std::string marker = store_ + "\\REPAIRED.FLG";
    {
        // A sound store: the check finds nothing.
        Program p;
        HWND frame = StartLoggedOn(p);
        ASSERT_NE(frame, nullptr);
        winharness::PostCommand(frame, frame::CmdRegenerateStore);
        HWND start = p.FindDialog("Meddelandearkivet");
        ASSERT_NE(start, nullptr);
        winharness::Press(start, IDOK);
        ASSERT_TRUE(winharness::WaitGone(start, 30000));
        HWND progress = p.FindDialog("Kontrollera meddelandearkivet");
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(winharness::DialogItemText(progress, 510), "Meddelandearkivet är kontrollerat.");
        // Both counters must be 0 for a sound store. The second run below expects 518 to differ
        // from 0 once a header file is missing.
        EXPECT_EQ(winharness::DialogItemText(progress, 515), "0");
        EXPECT_EQ(winharness::DialogItemText(progress, 518), "0");
        // The button that closes the dialog has to be enabled once the run is over.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(progress, IDCANCEL)));
        winharness::Press(progress, IDCANCEL);
        ASSERT_TRUE(winharness::WaitGone(progress));

        // A letter without its header file: the check asks at its first
        // error; No lets it finish and count what it found.
        ASSERT_TRUE(DeleteFileA(lostHeader_.c_str())) << lostHeader_;
        winharness::PostCommand(frame, frame::CmdRegenerateStore);
        start = p.FindDialog("Meddelandearkivet");
        ASSERT_NE(start, nullptr);
        winharness::Press(start, IDOK);
        // The question and the progress dialog share this caption. TakeBox passes over the dialog
        // because it contains control 512, so No reaches the question. It has to be answered
        // before the wait below, since the check goes no further until then.
        EXPECT_NE(TakeBox(p, "Kontrollera meddelandearkivet", IDNO).find("Ett fel har"),
                  std::string::npos);
        ASSERT_TRUE(winharness::WaitGone(start, 30000));
        progress = p.FindDialog("Kontrollera meddelandearkivet");
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(winharness::DialogItemText(progress, 510), "Meddelandearkivet är kontrollerat.");
        EXPECT_NE(winharness::DialogItemText(progress, 518), "0");
        EXPECT_NE(winharness::DialogItemText(progress, 512).find("saknas"), std::string::npos)
            << winharness::DialogItemText(progress, 512);
        winharness::Press(progress, IDCANCEL);
        ASSERT_TRUE(winharness::WaitGone(progress));
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(p.Wait(20000));
    }
    // The index gone: the client offers the regeneration; the marker comes
    // only after it succeeded.
    ASSERT_TRUE(DeleteFileA(marker.c_str()));
    ASSERT_TRUE(DeleteFileA((store_ + "\\lms.inx").c_str()));
    {
        Program p;
        ASSERT_TRUE(Start(p));
        LogOn(p);
        EXPECT_FALSE(TakeBox(p).empty()); // the store's error
        EXPECT_NE(TakeBox(p, "Telbrix").find("regenerering"), std::string::npos);
        HWND start = p.FindDialog("Meddelandearkivet");
        ASSERT_NE(start, nullptr);
        // Offering the regeneration must not create the marker; nothing has been repaired at this
        // point.
        EXPECT_FALSE(Exists(marker));
        // Control 505 switches the dialog from checking to repairing, so the progress window that
        // follows has the caption "Reparera meddelandearkivet".
        winharness::Press(start, 505);
        winharness::Settle(200);
        winharness::Press(start, IDOK);
        ASSERT_TRUE(winharness::WaitGone(start, 60000));
        HWND progress = p.FindDialog("Reparera meddelandearkivet");
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(winharness::DialogItemText(progress, 510), "Meddelandearkivet är reparerat.");
        EXPECT_TRUE(Exists(marker));
        // The messages of the run are in the dialog's log and in REGENLMS.LOG
        // beside the profile.
        std::string log = winharness::DialogItemText(progress, 512);
        EXPECT_NE(log.find("Huvudfilerna läses."), std::string::npos) << log;
        // Compared byte for byte, line ends included.
        EXPECT_EQ(ReadFile(dir_ + "\\REGENLMS.LOG"), log);
        // The progress dialog is still open here; its control 512 keeps TakeBox from mistaking it
        // for the notice to restart. Once the notice is answered the client ends by itself.
        EXPECT_NE(TakeBox(p).find("Starta Telbrix.400"), std::string::npos);
        ASSERT_TRUE(p.Wait(20000));
    }
    {
        Program p;
        HWND frame = StartLoggedOn(p);
        ASSERT_NE(frame, nullptr);
        HWND intray = OpenThroughDialog(p, frame, UaFolderIntray, "Inkorg");
        ASSERT_NE(intray, nullptr);
        // Two of the three in-tray letters: the one whose header file was deleted can't be
        // rebuilt.
        EXPECT_TRUE(WaitRows(GetDlgItem(intray, kFolderList), 2));
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(p.Wait(20000));
    }
    // The user folder is back under its number with its letter.
    EXPECT_EQ(FolderRefnos(std::to_string(projekt_)).size(), 1u)
        << Lmstool("ua-list \"" + dir_ + "\\LMS\" " + kUser);
}

} // namespace
