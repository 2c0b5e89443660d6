// The "Table" window under Wine: messages, sorting, selection by mouse and
// keyboard, dragging onto drop targets and the dialog-editor exports.
#include "qvtable/qvtable.h"
#include "winharness/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using winharness::Host;

namespace {

constexpr int kId = 100;

// Row height for the system font, the text height plus 3 rounded down to an even number: 16 with
// no leading gives 19, then 18. The mouse and height tests need it to agree with the control's own
// row height.
int RowHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return (tm.tmHeight + tm.tmExternalLeading + 3) & ~1;
}

// Client y of the middle of a row. The header takes SM_CYCAPTION pixels above row 0, and the sum
// holds only while the table is scrolled to the top.
int RowY(int row) {
    return GetSystemMetrics(SM_CYCAPTION) + row * RowHeight() + RowHeight() / 2;
}

// Each test gets its own host, and table holds the window made last. Tests that loop over styles
// destroy the previous table themselves before calling Make again.
struct TableTest : ::testing::Test {
    Host host;
    HWND table = nullptr;

    void SetUp() override { host.Load("qvtable.dll"); }

    // Makes a table whose columns are all 80 pixels wide, so the borders lie at 80, 160 and 240.
    // With columns at 0 no TBL_SETCOLUMNS is sent and the table stays without columns, which
    // AddRowWithoutColumnsFails needs.
    HWND Make(DWORD style, int columns = 3, int height = 200) {
        table = host.Create(TABLE_CLASS, WS_BORDER | WS_VSCROLL | style, 10, 10, 300, height, kId);
        EXPECT_NE(table, nullptr);
        std::vector<short> widths(std::size_t(columns), 80);
        if (columns) {
            EXPECT_EQ(host.Send(table, TBL_SETCOLUMNS, columns, widths.data()), 1);
        }
        return table;
    }
    LRESULT Add(const std::string& text) { return host.Send(table, TBL_ADDROW, 0, text.c_str()); }
    std::string Text(int row) {
        // Starts empty, so a message that writes nothing reads as an empty row. Row texts in these
        // tests must fit in 255 characters.
        char buf[256] = "";
        host.Send(table, TBL_GETTEXT, row, buf);
        return buf;
    }
    // Skips one TAB for each column before the wanted one; the row must have that many cells. For
    // the last cell find gives npos, and substr then stops at the end of the text.
    std::string Cell(int row, int column) {
        std::string t = Text(row);
        std::size_t start = 0;
        for (int i = 0; i < column; ++i)
            start = t.find('\t', start) + 1;
        return t.substr(start, t.find('\t', start) - start);
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> out;
        for (int i = 0; i < host.Send(table, TBL_GETCOUNT); ++i)
            out.push_back(Cell(i, column));
        return out;
    }
    std::vector<int> Selected() {
        std::vector<int> out;
        for (int i = 0; i < host.Send(table, TBL_GETCOUNT); ++i)
            if (host.Send(table, TBL_GETSEL, i) == 1) out.push_back(i);
        return out;
    }
    // Notification codes of the table in the order they came. Commands from other controls, such
    // as the button in the focus test, are left out by their id.
    std::vector<WORD> Codes() {
        std::vector<WORD> out;
        for (const auto& r : host.Commands(host.hwnd()))
            if (r.Id() == kId) out.push_back(r.Code());
        return out;
    }
};

using V = std::vector<std::string>;
using I = std::vector<int>;

// Sets WIN.INI [intl] keys for one test and puts the old values back.
struct IntlOverride {
    std::vector<std::pair<std::string, std::string>> saved;
    // The old values are read before each write. Asking with the default "\x01" tells a missing
    // key from one that is present but empty, as the default comes back just when the key is
    // absent.
    IntlOverride(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (auto& [key, value] : values) {
            char old[64] = "";
            DWORD n = GetProfileStringA("intl", key, "\x01", old, sizeof old);
            saved.emplace_back(key, n == 1 && old[0] == '\x01' ? std::string("\x01") : old);
            WriteProfileStringA("intl", key, value);
        }
    }
    // A null value makes WriteProfileString delete the key, so a key that was missing before the
    // test is missing again after it.
    ~IntlOverride() {
        for (auto& [key, value] : saved)
            WriteProfileStringA("intl", key.c_str(), value == "\x01" ? nullptr : value.c_str());
    }
};

} // namespace

TEST_F(TableTest, AddRowWithoutColumnsFails) {
    Make(0, 0);
    EXPECT_EQ(Add("a\tb"), -1);
    EXPECT_EQ(host.Send(table, TBL_SETTITLES, 0, "A\tB"), -1);
    EXPECT_EQ(host.Send(table, TBL_GETCOUNT), 0);
}

TEST_F(TableTest, NumericDescendingSort) {
    // As rows are added under TBLS_SORT, and when a sort is set later.
    for (bool sortStyle : {true, false}) {
        // Every table is made with the same id in the same host, so the one from the previous pass
        // has to go first.
        if (table) DestroyWindow(table);
        Make(sortStyle ? TBLS_SORT : 0);
        // The zero-based column number and the sort flags share one parameter; column 1 is the
        // middle cell that holds the numbers.
        if (sortStyle) host.Send(table, TBL_SETSORT, 1 | TBLSORT_DESCENDING | TBLSORT_NUMERIC);
        for (const char* n : {"5", "9", "7"})
            EXPECT_GE(Add(std::string("x\t") + n + "\ty"), 0);
        if (!sortStyle) host.Send(table, TBL_SETSORT, 1 | TBLSORT_DESCENDING | TBLSORT_NUMERIC);
        EXPECT_EQ(Column(1), (V{"9", "7", "5"})) << "TBLS_SORT " << sortStyle;
        EXPECT_EQ(host.Send(table, TBL_GETSORT), 1 | TBLSORT_DESCENDING | TBLSORT_NUMERIC);
    }
}

TEST_F(TableTest, DayFirstDates) {
    IntlOverride intl{{"iDate", "1"}, {"sDate", "/"}};
    Make(0);
    short kinds[] = {TBLTYPE_TEXT, TBLTYPE_DATETIME};
    host.Send(table, TBL_SETCOLUMNTYPES, 2, kinds);
    // Added in the wrong order on purpose. As text "01/01/94" also comes first, so the expected
    // result needs the cells to be read as dates.
    Add("b\t01/01/94");
    Add("a\t31/12/93");
    // No numeric flag is given here; the date comparison comes from the column type set above.
    host.Send(table, TBL_SETSORT, 1);
    EXPECT_EQ(Column(1), (V{"31/12/93", "01/01/94"}));
}

TEST_F(TableTest, TwelveHourTimes) {
    IntlOverride intl{{"iTime", "0"}, {"sTime", ":"}, {"s1159", "AM"}, {"s2359", "PM"}};
    Make(TBLS_SORT);
    short kinds[] = {TBLTYPE_DATETIME};
    host.Send(table, TBL_SETCOLUMNTYPES, 1, kinds);
    for (const char* t : {"01:00 PM", "12:30 PM", "11:59 AM", "12:05 AM"})
        Add(t);
    // No TBL_SETSORT has been sent yet, so the rows went in by column 0, ascending. 12:05 AM
    // counts as five past midnight and comes first.
    EXPECT_EQ(Column(0), (V{"12:05 AM", "11:59 AM", "12:30 PM", "01:00 PM"}));
    // The flag alone means column 0, and the rows already in the table are sorted anew.
    host.Send(table, TBL_SETSORT, TBLSORT_DESCENDING);
    EXPECT_EQ(Column(0), (V{"01:00 PM", "12:30 PM", "11:59 AM", "12:05 AM"}));
}

TEST_F(TableTest, RowsAndTheirWords) {
    Make(TBLS_NOTIFY);
    EXPECT_EQ(Add("Anna\tSvensson\t1"), 0);
    EXPECT_EQ(host.Send(table, TBL_INSERTROW, 0, "Örjan\tÅberg\t2"), 0);
    // An index past the end appends: with two rows present, 99 becomes row 2.
    EXPECT_EQ(host.Send(table, TBL_INSERTROW, 99, "Eva"), 2);
    EXPECT_EQ(Text(0), "Örjan\tÅberg\t2");
    // The insertion at 0 moved Anna's row to 1. Its length counts the TABs: 4 + 1 + 8 + 1 + 1 =
    // 15.
    EXPECT_EQ(host.Send(table, TBL_GETTEXTLEN, 1), 15);
    EXPECT_EQ(host.Send(table, TBL_GETTEXT, 3, (char*)nullptr), -1);
    EXPECT_EQ(host.Send(table, TBL_SETROWDATA, 1, 0xDEADBEEF), 1);
    EXPECT_EQ(host.Send(table, TBL_SETROWDATA2, 1, 42), 1);
    // The top bit of the value is set, so the cast drops whatever sign extension the wider LRESULT
    // may carry.
    EXPECT_EQ(DWORD(host.Send(table, TBL_GETROWDATA, 1)), 0xDEADBEEF);
    EXPECT_EQ(host.Send(table, TBL_GETROWDATA2, 1), 42);
    EXPECT_EQ(host.Send(table, TBL_GETROWDATA, 7), -1);
    // Row -1 addresses the rows already present, while the default colour below applies to rows
    // added afterwards. So row 0 stays blue and the new row 3 is red.
    host.Send(table, TBL_SETROWCOLOR, -1, RGB(0, 0, 255));
    host.Send(table, TBL_SETDEFAULTCOLOR, 0, RGB(255, 0, 0));
    Add("Ny");
    EXPECT_EQ(host.Send(table, TBL_GETROWCOLOR, 0), RGB(0, 0, 255));
    EXPECT_EQ(host.Send(table, TBL_GETROWCOLOR, 3), RGB(255, 0, 0));
    HFONT font = HFONT(GetStockObject(ANSI_VAR_FONT));
    host.Send(table, TBL_SETROWFONT, 2, font);
    EXPECT_EQ(HFONT(host.Send(table, TBL_GETROWFONT, 2)), font);
    // The caret goes when its row goes.
    host.Send(table, TBL_SETCURSEL, 1);
    EXPECT_EQ(host.Send(table, TBL_GETCARETINDEX), 1);
    // Deleting returns the number of rows left: three of four here, and 0 for row -1, which
    // empties the table.
    EXPECT_EQ(host.Send(table, TBL_DELETEROW, 1), 3);
    EXPECT_EQ(host.Send(table, TBL_GETCARETINDEX), -1);
    EXPECT_EQ(host.Send(table, TBL_DELETEROW, 5), -1);
    EXPECT_EQ(host.Send(table, TBL_DELETEROW, -1), 0);
    EXPECT_EQ(host.Send(table, TBL_GETCARETINDEX), -1);
}

TEST_F(TableTest, Columns) {
    Make(0);
    // One entry more than there are columns, for the end record that follows the last column.
    short widths[4] = {};
    EXPECT_EQ(host.Send(table, TBL_GETCOLUMNWIDTHS, 0, widths), 3);
    EXPECT_EQ(widths[0], 80);
    EXPECT_EQ(widths[3], 0);
    EXPECT_EQ(host.Send(table, TBL_GETCOLUMNWIDTHS, 0, (short*)nullptr), -1);
    // A column order is a permutation counted from 1. The bad one has 2 twice and lacks 3, so it
    // is refused as a whole; the end record keeps its place as 4.
    short good[] = {2, 3, 1};
    short bad[] = {2, 2, 1};
    EXPECT_EQ(host.Send(table, TBL_SETCOLUMNORDER, 3, bad), -1);
    EXPECT_EQ(host.Send(table, TBL_SETCOLUMNORDER, 3, good), 1);
    short order[4] = {};
    EXPECT_EQ(host.Send(table, TBL_GETCOLUMNORDER, 0, order), 3);
    EXPECT_EQ(std::vector<short>(order, order + 4), (std::vector<short>{2, 3, 1, 4}));
    EXPECT_EQ(host.Send(table, TBL_SETCOLUMNALIGN, 3, 1), 1); // the end record
    EXPECT_EQ(host.Send(table, TBL_SETCOLUMNALIGN, 4, 1), -1);
    EXPECT_EQ(host.Send(table, TBL_SETTITLES, 0, "Från\tÄrende\tDatum"), 1);
    EXPECT_EQ(SendMessageA(table, WM_SETTEXT, 0, LPARAM("Namn")), 1);
    // Resetting takes the columns along with the rows, which is why adding a row fails again
    // below.
    host.Send(table, TBL_RESETCONTENT);
    EXPECT_EQ(host.Send(table, TBL_GETCOLUMNWIDTHS, 0, widths), -1);
    EXPECT_EQ(Add("a"), -1);
}

// Runs the same messages against the three selection modes. Single selection refuses TBL_SETSEL
// and the count with -1; the other two refuse TBL_SETCURSEL, so their rows 1 and 3 must still be
// selected afterwards.
TEST_F(TableTest, SelectionMessagesFollowTheMode) {
    struct Case {
        DWORD style;
        LRESULT setSel, setCurSel, getCurSel, selCount;
    } cases[] = {
        {0, -1, 1, 2, -1},
        {TBLS_MULTIPLESEL, 1, -1, -1, 2},
        {TBLS_EXTENDEDSEL, 1, -1, 1, 2},
    };
    for (const Case& c : cases) {
        if (table) DestroyWindow(table);
        Make(c.style);
        for (int i = 0; i < 5; ++i)
            Add("r" + std::to_string(i));
        EXPECT_EQ(host.Send(table, TBL_SETSEL, TRUE, 1), c.setSel) << c.style;
        // Row 2 is left out so that TBL_GETSELITEMS has a gap to skip.
        host.Send(table, TBL_SETSEL, TRUE, 3);
        EXPECT_EQ(host.Send(table, TBL_SETCURSEL, 2), c.setCurSel) << c.style;
        // With rows 1 and 3 selected, the extended mode answers with the lower one, while the
        // multiple mode answers -1.
        EXPECT_EQ(host.Send(table, TBL_GETCURSEL), c.getCurSel) << c.style;
        EXPECT_EQ(host.Send(table, TBL_GETSELCOUNT), c.selCount) << c.style;
        short items[8];
        LRESULT n = host.Send(table, TBL_GETSELITEMS, 8, items);
        if (c.style) {
            ASSERT_EQ(n, 2);
            EXPECT_EQ(items[0], 1);
            EXPECT_EQ(items[1], 3);
        } else {
            EXPECT_EQ(n, -1);
        }
    }
}

TEST_F(TableTest, MouseSelection) {
    struct Click {
        int row;
        WPARAM keys;
    };
    // Clicks are made in order on a fresh table, and the caret ends on the row clicked last. In
    // the multiple mode a click toggles: 1, 3, 4, 3 leaves 1 and 4, with the caret on 3 although
    // that row is no longer selected. In the extended mode Ctrl adds a row, Shift selects from the
    // earlier clicked row in either direction, and a plain click drops everything else.
    struct Case {
        DWORD style;
        std::vector<Click> clicks;
        I selected;
        int caret;
    } cases[] = {
        {0, {{1, 0}, {3, MK_CONTROL}}, {3}, 3},
        {TBLS_MULTIPLESEL, {{1, 0}, {3, 0}, {4, 0}, {3, 0}}, {1, 4}, 3},
        {TBLS_EXTENDEDSEL, {{1, 0}, {3, 0}}, {3}, 3},
        {TBLS_EXTENDEDSEL, {{1, 0}, {3, MK_CONTROL}, {2, MK_CONTROL}}, {1, 2, 3}, 2},
        {TBLS_EXTENDEDSEL, {{1, 0}, {4, MK_SHIFT}}, {1, 2, 3, 4}, 4},
        {TBLS_EXTENDEDSEL, {{2, 0}, {0, MK_SHIFT}}, {0, 1, 2}, 0},
        {TBLS_EXTENDEDSEL, {{1, 0}, {3, MK_SHIFT}, {2, 0}}, {2}, 2},
    };
    for (const Case& c : cases) {
        if (table) DestroyWindow(table);
        Make(c.style | TBLS_NOTIFY);
        for (int i = 0; i < 6; ++i)
            Add("rad " + std::to_string(i));
        // Drops what came in while the table was being set up, so that the count below covers the
        // clicks alone.
        host.Clear();
        for (const Click& k : c.clicks)
            host.Click(table, 20, RowY(k.row), k.keys);
        EXPECT_EQ(Selected(), c.selected) << c.style;
        EXPECT_EQ(host.Send(table, TBL_GETCARETINDEX), c.caret) << c.style;
        std::size_t changes = 0;
        for (WORD code : Codes())
            changes += code == TBLN_SELCHANGE;
        // One change per click, also for a click that takes a selection away.
        EXPECT_EQ(changes, c.clicks.size()) << c.style;
        EXPECT_EQ(GetFocus(), table);
    }
}

// With no caret yet, the first Down goes to row 0, so three of them end on row 2. Right and Left
// act as Down and Up: End, Up, Left goes 9, 8, 7. In the multiple mode the arrows move just the
// caret, and Space selects.
TEST_F(TableTest, KeyboardSelection) {
    struct Case {
        DWORD style;
        std::vector<UINT> keys;
        bool shift;
        I selected;
        int caret;
    } cases[] = {
        {0, {VK_DOWN, VK_DOWN, VK_RIGHT}, false, {2}, 2},
        {0, {VK_END, VK_UP, VK_LEFT}, false, {7}, 7},
        {0, {VK_HOME, VK_NEXT}, false, {5}, 5},
        {TBLS_MULTIPLESEL, {VK_DOWN, VK_SPACE, VK_DOWN, VK_DOWN, VK_SPACE}, false, {0, 2}, 2},
        {TBLS_EXTENDEDSEL, {VK_DOWN, VK_DOWN}, false, {1}, 1},
        {TBLS_EXTENDEDSEL, {VK_DOWN, VK_DOWN, VK_DOWN}, true, {0, 1, 2}, 2},
    };
    for (const Case& c : cases) {
        if (table) DestroyWindow(table);
        // Room for exactly six rows, plus two pixels for the border. Page Down from row 0
        // therefore lands on row 5, the last one in view. Without TBLS_NOINTEGRALHEIGHT the
        // control could change this height.
        Make(c.style | TBLS_NOTIFY | TBLS_NOINTEGRALHEIGHT, 3,
             GetSystemMetrics(SM_CYCAPTION) + 6 * RowHeight() + 2);
        for (int i = 0; i < 10; ++i)
            Add("rad " + std::to_string(i));
        SetFocus(table);
        // Handles the focus messages before the list is cleared, so they do not mix with those of
        // the keys.
        host.Pump();
        host.Clear();
        for (UINT k : c.keys)
            host.Key(table, k, c.shift);
        EXPECT_EQ(Selected(), c.selected) << c.style;
        EXPECT_EQ(host.Send(table, TBL_GETCARETINDEX), c.caret) << c.style;
        std::size_t changes = 0;
        for (WORD code : Codes())
            changes += code == TBLN_SELCHANGE;
        // One change per key is expected even in the multiple mode, where an arrow key leaves the
        // selection as it was.
        EXPECT_EQ(changes, c.keys.size()) << c.style;
    }
}

TEST_F(TableTest, NotificationsNeedTheStyleExceptFocus) {
    Make(0);
    Add("a");
    Add("b");
    // Something else that can take the focus, so that the table loses it and reports
    // TBLN_KILLFOCUS.
    HWND other = host.Create("BUTTON", 0, 320, 10, 60, 20, 7, "OK");
    host.Clear();
    SetFocus(table);
    host.Click(table, 20, RowY(1));
    host.Key(table, VK_UP);
    SetFocus(other);
    host.Pump();
    // The click and the key in between leave no trace, since the table lacks TBLS_NOTIFY.
    EXPECT_EQ(Codes(), (std::vector<WORD>{TBLN_SETFOCUS, TBLN_KILLFOCUS}));
    DestroyWindow(table);
    Make(TBLS_NOTIFY);
    Add("a");
    Add("b");
    SetFocus(table);
    host.Pump();
    host.Clear();
    host.Key(table, VK_DOWN); // to row 0: nothing scrolled
    EXPECT_EQ(Codes(), (std::vector<WORD>{TBLN_SELCHANGE, TBLN_TOP}));
    host.Clear();
    host.Key(table, VK_END);
    EXPECT_EQ(Codes(), (std::vector<WORD>{TBLN_SELCHANGE, TBLN_BOTTOM}));
    host.Clear();
    // Posted by itself, without the button press that comes first with a real mouse, so no
    // selection change precedes it.
    PostMessageA(table, WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, RowY(0)));
    host.Pump();
    EXPECT_EQ(Codes(), (std::vector<WORD>{TBLN_DBLCLK}));
}

TEST_F(TableTest, DragTwoRowsOntoACopyTarget) {
    Make(TBLS_EXTENDEDSEL | TBLS_DRAGANDDROP | TBLS_NOTIFY);
    for (int i = 0; i < 4; ++i)
        Add("rad " + std::to_string(i));
    // The property on the window tells the table what kind of drop it takes. The two targets do
    // not overlap, so a point picks out one of them.
    HWND move = host.Recorder(330, 10, 60, 60, TABLE_DROPMOVE_PROP);
    HWND copy = host.Recorder(330, 100, 60, 60, TABLE_DROPCOPY_PROP);
    host.Send(table, TBL_SETSEL, TRUE, 1);
    host.Send(table, TBL_SETSEL, TRUE, 2);
    SetFocus(table);
    host.Pump();
    host.Clear();
    // Table client coordinates of a point over the copy target.
    POINT over{20, 20};
    // Mouse messages to the table carry its own client coordinates, also when the pointer is
    // outside it, so the drop point has to be converted.
    MapWindowPoints(copy, table, &over, 1);
    // Row 2 is already selected. Pressing on it must leave both rows selected, or the drag would
    // lose one of them.
    host.Mouse(table, WM_LBUTTONDOWN, 20, RowY(2), MK_LBUTTON | MK_CONTROL);
    host.Mouse(table, WM_MOUSEMOVE, over.x, over.y, MK_LBUTTON | MK_CONTROL);
    host.Mouse(table, WM_LBUTTONUP, over.x, over.y, MK_CONTROL);
    host.Pump();
    auto commands = host.Commands(host.hwnd());
    // A single command means that the drop replaced the selection change a click would have made.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Id(), kId);
    EXPECT_EQ(commands[0].Code(), TBLN_DROPCOPY);
    // The notification names the window that was dropped on, not the table that sent it.
    EXPECT_EQ(commands[0].Window(), copy);
    short items[4];
    ASSERT_EQ(host.Send(table, TBL_GETSELITEMS, 4, items), 2);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[1], 2);

    // Without Ctrl the copy target takes nothing: the click's waiting
    // selection change is made instead. The move target takes the row.
    host.Clear();
    host.Mouse(table, WM_LBUTTONDOWN, 20, RowY(1), MK_LBUTTON);
    // No mouse move is sent this time; the place of the release is enough to decide the target.
    host.Mouse(table, WM_LBUTTONUP, over.x, over.y, 0);
    host.Pump();
    EXPECT_EQ(Codes(), (std::vector<WORD>{TBLN_SELCHANGE}));
    EXPECT_EQ(Selected(), (I{1}));
    POINT overMove{20, 20};
    MapWindowPoints(move, table, &overMove, 1);
    host.Clear();
    host.Mouse(table, WM_LBUTTONDOWN, 20, RowY(1), MK_LBUTTON);
    host.Mouse(table, WM_LBUTTONUP, overMove.x, overMove.y, 0);
    host.Pump();
    commands = host.Commands(host.hwnd());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Code(), TBLN_DROPMOVE);
    EXPECT_EQ(commands[0].Window(), move);
    // Released over the table itself, nothing is dropped.
    host.Clear();
    host.Mouse(table, WM_LBUTTONDOWN, 20, RowY(1), MK_LBUTTON);
    host.Mouse(table, WM_LBUTTONUP, 20, RowY(3), 0);
    host.Pump();
    // The press on the selected row 1 again left its change waiting, and the release makes it.
    EXPECT_EQ(Codes(), (std::vector<WORD>{TBLN_SELCHANGE}));
}

TEST_F(TableTest, FullTableReportsNoSpace) {
    Make(TBLS_NOTIFY);
    // The table holds 16128 rows at most, and the loop fills it exactly. Each added row must
    // return its own index.
    for (int i = 0; i < 16128; ++i)
        ASSERT_EQ(Add("r"), i);
    host.Clear();
    // A full table answers -2, apart from the -1 used for wrong arguments, and each refused row
    // also sends TBLN_ERRSPACE.
    EXPECT_EQ(Add("en för mycket"), -2);
    EXPECT_EQ(host.Send(table, TBL_INSERTROW, 0, "också"), -2);
    // Cast to WORD because a command carries its code in 16 bits.
    EXPECT_EQ(Codes(), (std::vector<WORD>{WORD(TBLN_ERRSPACE), WORD(TBLN_ERRSPACE)}));
    EXPECT_EQ(host.Send(table, TBL_GETCOUNT), 16128);
    EXPECT_EQ(host.Send(table, TBL_DELETEROW, 0), 16127);
    // One deletion frees one place, and the new row takes the last index, 16127.
    EXPECT_EQ(Add("nu går det"), 16127);
}

TEST_F(TableTest, HeightIsWholeRowsUnlessAsked) {
    int header = GetSystemMetrics(SM_CYCAPTION);
    // Both entries need the same type for the list, and 0ul matches DWORD.
    for (DWORD style : {0ul, DWORD(TBLS_NOINTEGRALHEIGHT)}) {
        if (table) DestroyWindow(table);
        // Asks for five and a half rows, with two pixels for the border. The plain table gives up
        // the half row, while TBLS_NOINTEGRALHEIGHT keeps it.
        Make(style, 3, header + 5 * RowHeight() + RowHeight() / 2 + 2);
        RECT rc;
        GetClientRect(table, &rc);
        if (style)
            EXPECT_NE((rc.bottom - header) % RowHeight(), 0);
        else
            EXPECT_EQ(rc.bottom - header, 5 * RowHeight());
    }
}

TEST_F(TableTest, HorizontalScrollingAndFont) {
    // Created directly because Make would add a vertical scroll bar and narrow columns. Three
    // columns of 200 are wider than the window, so there is something to scroll sideways.
    table = host.Create(TABLE_CLASS, WS_BORDER | WS_HSCROLL | TBLS_NOINTEGRALHEIGHT, 10, 10, 300,
                        200, kId);
    short widths[] = {200, 200, 200};
    host.Send(table, TBL_SETCOLUMNS, 3, widths);
    RECT rc;
    GetClientRect(table, &rc);
    // The range is the part of the 600 pixels that does not fit in the client area.
    int range = 600 - rc.right;
    int lo = 0, hi = 0;
    GetScrollRange(table, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, range);
    // Each position builds on the step before, so the order matters. A line is a 40th of the range
    // and a page a quarter: with a range of 302 the first two steps give 7 and 7 + 75 = 82. Steps
    // past either end stay at that end.
    struct Step {
        int code, pos;
    } steps[] = {
        {SB_LINEDOWN, range / 40},
        {SB_PAGEDOWN, range / 40 + range / 4},
        {SB_BOTTOM, range},
        {SB_LINEDOWN, range},
        {SB_TOP, 0},
        {SB_LINEUP, 0},
    };
    for (const Step& st : steps) {
        host.Send(table, WM_HSCROLL, st.code);
        EXPECT_EQ(GetScrollPos(table, SB_HORZ), st.pos) << st.code;
    }
    // A taller font makes taller rows: fewer fit, so the scroll range grows.
    for (int i = 0; i < 12; ++i)
        Add("rad");
    HFONT big = CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    host.Send(table, WM_SETFONT, WPARAM(big), TRUE);
    host.Send(table, WM_VSCROLL, SB_BOTTOM);
    LRESULT topBig = host.Send(table, TBL_GETTOPINDEX);
    // A null font puts the default one back. It also means that the table no longer uses the big
    // font when that is deleted below.
    host.Send(table, WM_SETFONT, 0, TRUE);
    host.Send(table, WM_VSCROLL, SB_BOTTOM);
    EXPECT_GT(topBig, host.Send(table, TBL_GETTOPINDEX));
    DeleteObject(big);
}

TEST_F(TableTest, HeaderResizesAndMovesColumns) {
    Make(0);
    int y = GetSystemMetrics(SM_CYCAPTION) / 2;
    // The border between the first two columns, dragged 40 pixels right.
    host.Mouse(table, WM_LBUTTONDOWN, 81, y, MK_LBUTTON);
    host.Mouse(table, WM_MOUSEMOVE, 100, y, MK_LBUTTON);
    host.Mouse(table, WM_LBUTTONUP, 120, y, 0);
    host.Pump();
    short widths[4];
    host.Send(table, TBL_GETCOLUMNWIDTHS, 0, widths);
    // The release point sets the width: the border ends at 120 although the press was at 81, one
    // pixel beside it. The last entry is the end record, whose 0 the control writes itself, as the
    // array was not initialised.
    EXPECT_EQ(std::vector<short>(widths, widths + 4), (std::vector<short>{120, 80, 80, 0}));
    // The first column's title dropped on the third column.
    host.Mouse(table, WM_LBUTTONDOWN, 40, y, MK_LBUTTON);
    host.Mouse(table, WM_LBUTTONUP, 250, y, 0);
    host.Pump();
    short order[4];
    host.Send(table, TBL_GETCOLUMNORDER, 0, order);
    // Each entry is the place of that column. The first column now stands third and the others
    // move one step left, which gives 3, 1, 2. With the new widths the third column covers 200 to
    // 280, so x = 250 falls inside it.
    EXPECT_EQ(std::vector<short>(order, order + 4), (std::vector<short>{3, 1, 2, 4}));
}

TEST_F(TableTest, VerticalScrolling) {
    // Four rows fit, so with ten rows the top row can be 6 at most.
    Make(TBLS_NOTIFY | TBLS_NOINTEGRALHEIGHT, 3,
         GetSystemMetrics(SM_CYCAPTION) + 4 * RowHeight() + 2);
    for (int i = 0; i < 10; ++i)
        Add("rad " + std::to_string(i));
    host.Clear();
    host.Send(table, WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(host.Send(table, TBL_GETTOPINDEX), 6);
    host.Send(table, WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(host.Send(table, TBL_GETTOPINDEX), 5);
    // A page moves three rows, one less than fit, so a row stays in view: 5 becomes 2. The next
    // page stops at 0.
    host.Send(table, WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(host.Send(table, TBL_GETTOPINDEX), 2);
    host.Send(table, WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(host.Send(table, TBL_GETTOPINDEX), 0);
    // The stops at 5 and 2 are not reported, just the arrival at either end.
    EXPECT_EQ(Codes(), (std::vector<WORD>{TBLN_BOTTOM, TBLN_TOP}));
    // Row 8 exists, so the call succeeds, but the top row is held at 6. Row 10 does not exist and
    // is refused.
    EXPECT_EQ(host.Send(table, TBL_SETTOPINDEX, 8), 1);
    EXPECT_EQ(host.Send(table, TBL_GETTOPINDEX), 6);
    EXPECT_EQ(host.Send(table, TBL_SETTOPINDEX, 10), -1);
    // Row 1 lies above the view, so the table scrolls up until it is the top row.
    // TBL_SETCARETNOSCROLL below leaves the view alone even though row 9 is outside it.
    host.Send(table, TBL_SETCARETINDEX, 1);
    EXPECT_EQ(host.Send(table, TBL_GETTOPINDEX), 1);
    EXPECT_EQ(host.Send(table, TBL_SETCARETNOSCROLL, 9), 1);
    EXPECT_EQ(host.Send(table, TBL_GETTOPINDEX), 1);
    EXPECT_EQ(host.Send(table, TBL_GETCARETINDEX), 9);
}

TEST_F(TableTest, HeaderMenuCommandsSort) {
    Make(TBLS_NOTIFY);
    host.Send(table, TBL_SETHEADERMENU, WPARAM(-1));
    for (const char* n : {"10", "9", "100"})
        Add(n);
    host.Clear();
    // Sent straight to the table, as a choice in the menu would be. No header was clicked first,
    // and the command works on column 0.
    host.Send(table, WM_COMMAND, TBLCMD_SORTNUMERICDESC);
    EXPECT_EQ(Column(0), (V{"100", "10", "9"}));
    EXPECT_EQ(Codes(), (std::vector<WORD>{TBLN_SORTCHANGE}));
    host.Send(table, WM_COMMAND, TBLCMD_SORTASCENDING);
    // Sorted as text this time, character by character, so "100" comes before "9".
    EXPECT_EQ(Column(0), (V{"10", "100", "9"}));
    short narrow[] = {5, 80, 0};
    host.Send(table, TBL_SETCOLUMNS, 3, narrow);
    // Columns narrower than 30 are widened to 30, a hidden one of width 0 included. The one at 80
    // and the end record stay as they are.
    host.Send(table, WM_COMMAND, TBLCMD_EXPAND);
    short widths[4];
    host.Send(table, TBL_GETCOLUMNWIDTHS, 0, widths);
    EXPECT_EQ(std::vector<short>(widths, widths + 4), (std::vector<short>{30, 80, 30, 0}));
}

TEST(TableLibrary, DialogEditorExports) {
    HMODULE h = LoadLibraryA((winharness::ProgramDir() + "qvtable.dll").c_str());
    ASSERT_NE(h, nullptr);
    // Looked up by plain name, so the exports must carry no decoration.
    for (const char* name :
         {"TABLEINFO", "TABLESTYLE", "TABLEFLAGS", "TABLEDLGFN", "TABLEWNDFN", "WEP"})
        EXPECT_NE(GetProcAddress(h, name), nullptr) << name;
    auto info = winharness::Proc<HGLOBAL(WINAPI*)()>(h, "TABLEINFO");
    // The function returns a global memory handle that the caller owns, so the test unlocks and
    // frees it.
    HGLOBAL g = info();
    ASSERT_NE(g, nullptr);
    auto* ci = static_cast<CTLINFO*>(GlobalLock(g));
    EXPECT_EQ(ci->wVersion, 103);
    EXPECT_EQ(ci->wCtlTypes, 1);
    EXPECT_STREQ(ci->szClass, "Table");
    EXPECT_STREQ(ci->szTitle, "QV-Post Table Control");
    EXPECT_EQ(ci->Type[0].wWidth, 66);
    EXPECT_EQ(ci->Type[0].wHeight, 40);
    EXPECT_EQ(ci->Type[0].dwStyle, DWORD(WS_CHILD | WS_BORDER | WS_VSCROLL));
    EXPECT_STREQ(ci->Type[0].szDescr, "Table");
    GlobalUnlock(g);
    GlobalFree(g);

    auto flags = winharness::Proc<WORD(WINAPI*)(WORD, WORD, LPSTR, WORD)>(h, "TABLEFLAGS");
    // The names come out in a fixed order, whatever order the flags were combined in, and a style
    // with none of them gives an empty text.
    struct Case {
        DWORD style;
        const char* text;
    } cases[] = {
        {0, ""},
        {TBLS_NOTIFY, "TBLS_NOTIFY"},
        {WS_HSCROLL | TBLS_DRAGANDDROP | TBLS_SORT | TBLS_NOTIFY,
         "WS_HSCROLL | TBLS_NOTIFY | TBLS_SORT | TBLS_DRAGANDDROP"},
        {TBLS_EXTENDEDSEL | TBLS_MULTIPLESEL | TBLS_NOINTEGRALHEIGHT | TBLS_NOREDRAW,
         "TBLS_NOREDRAW | TBLS_MULTIPLESEL | TBLS_EXTENDEDSEL | TBLS_NOINTEGRALHEIGHT"},
    };
    for (const Case& c : cases) {
        char buf[128];
        // The style is passed as two 16-bit halves, high half first. The result is the length of
        // the text without its terminator.
        WORD n = flags(HIWORD(c.style), LOWORD(c.style), buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(n, strlen(c.text));
    }
    char small[6];
    // Six bytes hold five characters and the terminator, so the name is cut there, and the result
    // counts what was written.
    EXPECT_EQ(flags(0, TBLS_NOTIFY, small, sizeof small), 5);
    EXPECT_STREQ(small, "TBLS_");
    FreeLibrary(h);
}

namespace {

// Stands in for the dialog editor's lookup. The low word 1 says the name is known and the high
// word holds the id, 321; 0 means unknown.
DWORD CALLBACK StrToId(LPSTR text) {
    return std::string(text) == "IDC_LISTA" ? MAKELONG(1, 321) : 0;
}

// Writes the id as a decimal number and returns its length, so id 5 appears in the dialog as "5".
WORD CALLBACK IdToStr(WORD id, LPSTR buffer, WORD size) {
    return WORD(snprintf(buffer, size, "%u", unsigned(id)));
}

// GHND gives zeroed, movable memory: fields not set here, such as szClass, start empty, and the
// block must be locked to be reached. The title has to fit in szTitle, as strcpy does not check.
// The caller frees the handle.
HGLOBAL NewStyle(DWORD style, WORD id, const char* title) {
    HGLOBAL g = GlobalAlloc(GHND, sizeof(CTLSTYLE));
    auto* cs = static_cast<CTLSTYLE*>(GlobalLock(g));
    cs->dwStyle = style;
    cs->wId = id;
    strcpy(cs->szTitle, title);
    GlobalUnlock(g);
    return g;
}

} // namespace

TEST(TableLibrary, StyleDialog) {
    HMODULE h = LoadLibraryA((winharness::ProgramDir() + "qvtable.dll").c_str());
    ASSERT_NE(h, nullptr);
    auto styleFn = winharness::Proc<HGLOBAL(WINAPI*)(HWND, HGLOBAL, LPFNSTRTOID, LPFNIDTOSTR)>(
        h, "TABLESTYLE");
    HGLOBAL g = NewStyle(WS_CHILD | WS_VISIBLE | WS_HSCROLL | TBLS_SORT, 5, "Gammal");
    {
        // Set up before styleFn is called, because that call does not return until the dialog has
        // closed. The function given here works the dialog in the meantime.
        winharness::OnDialog run([](HWND dlg) {
            EXPECT_EQ(winharness::ItemText(dlg, 257), "5");
            EXPECT_EQ(winharness::ItemText(dlg, 256), "Gammal");
            EXPECT_EQ(IsDlgButtonChecked(dlg, 263), 1u); // sort
            EXPECT_EQ(IsDlgButtonChecked(dlg, 262), 1u); // horizontal scroll bar
            EXPECT_EQ(IsDlgButtonChecked(dlg, 265), 0u);
            // An id the editor does not know keeps the dialog open.
            SetDlgItemTextA(dlg, 257, "okänd");
            // StrToId gives 0 for this name, so OK must not close the dialog.
            SendMessageA(dlg, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(IsWindow(dlg));
            // Without a title OK is disabled.
            SetDlgItemTextA(dlg, 256, "");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
            SetDlgItemTextA(dlg, 256, "Inkorgen");
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
            // StrToId knows this name, so the second OK goes through and stores 321.
            SetDlgItemTextA(dlg, 257, "IDC_LISTA");
            CheckDlgButton(dlg, 263, BST_UNCHECKED);
            CheckDlgButton(dlg, 262, BST_UNCHECKED);
            CheckDlgButton(dlg, 265, BST_CHECKED);
            CheckDlgButton(dlg, 258, BST_CHECKED);
            SendMessageA(dlg, WM_COMMAND, IDOK, 0);
        });
        // On OK the same handle comes back, with the block it refers to rewritten.
        EXPECT_EQ(styleFn(nullptr, g, StrToId, IdToStr), g);
        // Shows that the dialog really came up; otherwise none of the checks inside the function
        // would have run.
        EXPECT_TRUE(run.Done());
    }
    auto* cs = static_cast<CTLSTYLE*>(GlobalLock(g));
    EXPECT_EQ(cs->wId, 321);
    EXPECT_STREQ(cs->szTitle, "Inkorgen");
    EXPECT_STREQ(cs->szClass, "Table");
    // The two cleared boxes removed sorting and the scroll bar, and the two checked ones added
    // dragging and notifications. WS_CHILD and WS_VISIBLE come through from the style passed in.
    EXPECT_EQ(cs->dwStyle, DWORD(WS_CHILD | WS_VISIBLE | TBLS_DRAGANDDROP | TBLS_NOTIFY));
    GlobalUnlock(g);
    {
        winharness::OnDialog run([](HWND dlg) {
            SetDlgItemTextA(dlg, 256, "Ändrad");
            SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        });
        // Cancel returns null, yet the block still belongs to the test and must hold the title
        // from the first dialog.
        EXPECT_EQ(styleFn(nullptr, g, StrToId, IdToStr), nullptr);
    }
    cs = static_cast<CTLSTYLE*>(GlobalLock(g));
    EXPECT_STREQ(cs->szTitle, "Inkorgen");
    GlobalUnlock(g);
    GlobalFree(g);
    FreeLibrary(h);
}
