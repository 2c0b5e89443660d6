/*
 * Drives TableModel without a window and compares its return values and state with worked results.
 * Make builds a table with columns, which rows need before they can be added; Cells and Selected
 * then read the rows back in their present order. Many tests run a table of cases, with a fresh
 * model for each case where earlier rows or selection would disturb the result. Dates are read
 * with the built-in [intl] values unless a test supplies its own.
 */
#include "table_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvtable;

namespace {

// Each column is 50 wide. The columns are set here because AddRow returns -1 on a table that has
// none.
TableModel Make(SelMode mode = SelMode::Single, bool sorted = false, int columns = 3) {
    TableModel t(mode, sorted);
    std::vector<std::int16_t> widths(std::size_t(columns), 50);
    t.SetColumns(widths.data(), columns);
    return t;
}

// The cells are copied into strings, so the result stays valid when the rows are sorted or deleted
// later.
std::vector<std::string> Cells(const TableModel& t, unsigned column) {
    std::vector<std::string> out;
    for (int i = 0; i < t.Count(); ++i)
        out.emplace_back(Cell(t.RowAt(i).Text(), column));
    return out;
}

std::vector<int> Selected(const TableModel& t) {
    std::vector<int> out;
    for (int i = 0; i < t.Count(); ++i)
        if (t.RowAt(i).selected) out.push_back(i);
    return out;
}

using V = std::vector<std::string>;
using I = std::vector<int>;

} // namespace

TEST(TableRows, NeedColumns) {
    TableModel t(SelMode::Single, false);
    EXPECT_EQ(t.AddRow("a"), -1);
    EXPECT_EQ(t.SetTitles("A"), -1);
    t = Make();
    EXPECT_EQ(t.AddRow("a"), 0);
    // ResetContent drops the columns along with the rows, so the next AddRow fails just as on a
    // new table.
    t.ResetContent();
    EXPECT_EQ(t.AddRow("a"), -1);
}

TEST(TableRows, InsertMovesCaretWithItsRow) {
    TableModel t = Make();
    for (const char* s : {"a", "b", "c"})
        t.AddRow(s);
    // The caret sits on "b". Inserting "x" at 1 pushes "b" and the caret to 2, while inserting "y"
    // at 3, below it, leaves the caret alone.
    t.SetCurSel(1);
    EXPECT_EQ(t.InsertRow(1, "x"), 1);
    EXPECT_EQ(t.Caret(), 2);
    EXPECT_EQ(t.InsertRow(3, "y"), 3);
    EXPECT_EQ(t.Caret(), 2);
    // An index past the end appends: five rows are present, so "z" lands at 5.
    EXPECT_EQ(t.InsertRow(99, "z"), 5);
    // This deletes "b", the caret's own row, so the caret becomes -1 instead of passing to a
    // neighbour. The result is the number of rows left.
    EXPECT_EQ(t.DeleteRow(2), 5);
    EXPECT_EQ(t.Caret(), -1);
    // Five rows remain, so 5 is out of range, whereas -1 is accepted and gives 0.
    EXPECT_EQ(t.DeleteRow(5), -1);
    EXPECT_EQ(t.DeleteRow(-1), 0);
}

TEST(TableRows, NewRowsTakeTheDefaults) {
    TableModel t = Make();
    // The defaults have to be set before AddRow, since a row takes its font and colour when it is
    // added.
    t.defaultFont = 77;
    t.defaultColour = 0x0000FF;
    t.AddRow("a");
    EXPECT_EQ(t.RowAt(0).font, 77u);
    EXPECT_EQ(t.RowAt(0).colour, 0x0000FFu);
    EXPECT_EQ(t.RowAt(0).data1, 0u);
}

// The low byte of spec picks column 1. As text "10" sorts before "9", as numbers after it; the
// numeric order comes either from the column's kind or from the 0x0200 flag. An empty date cell
// has key -1 and so comes before the 1994 dates.
TEST(TableSort, OrdersByKindAndFlags) {
    struct Case {
        unsigned spec;
        std::int16_t kind; // of column 1
        V cells;
        V sorted;
    } cases[] = {
        {0x0201 | kSortDescending, 0, {"5", "9", "7"}, {"9", "7", "5"}},
        {0x0001, kSortNumeric, {"10", "9", "-3"}, {"-3", "9", "10"}},
        {0x0001, 0, {"10", "9", "-3"}, {"-3", "10", "9"}},
        {0x0001, 0, {"beta", "Alfa", "gamma"}, {"Alfa", "beta", "gamma"}},
        {0x0101, 0, {"beta", "Alfa", "gamma"}, {"gamma", "beta", "Alfa"}},
        {0x0001,
         kSortDate,
         {"01:00 PM", "12:30 PM", "11:59 AM"},
         {"11:59 AM", "12:30 PM", "01:00 PM"}},
        {0x0001, kSortDate, {"", "01/02/94", "01/01/94"}, {"", "01/01/94", "01/02/94"}},
    };
    for (const Case& c : cases) {
        // Both ways of sorting must agree: with the sorted style the order is set first and each
        // new row is placed on arrival; without it the rows are appended and SetSort arranges them
        // afterwards.
        for (bool sortedStyle : {false, true}) {
            TableModel t = Make(SelMode::Single, sortedStyle);
            std::int16_t kinds[] = {0, c.kind};
            t.SetColumnTypes(kinds, 2);
            if (sortedStyle) t.SetSort(c.spec);
            for (const std::string& s : c.cells)
                t.AddRow("x\t" + s + "\ty");
            if (!sortedStyle) {
                EXPECT_TRUE(t.SetSort(c.spec));
            }
            EXPECT_EQ(Cells(t, 1), c.sorted)
                << std::hex << c.spec << " sorted style " << sortedStyle;
        }
    }
}

TEST(TableSort, DateKeysFollowTheIntlSettings) {
    IntlSettings intl;
    // Day-month-year makes "31/12/93" the last day of 1993, before "01/01/94". Read as
    // month-day-year, month 31 would carry on to July 1995 and sort after it.
    intl.iDate = 1;
    TableModel t = Make();
    // The function returns a reference to the local settings, which are declared before the table
    // and so outlive it.
    t.intl = [&]() -> const IntlSettings& { return intl; };
    std::int16_t kinds[] = {kSortDate};
    t.SetColumnTypes(kinds, 1);
    t.AddRow("01/01/94");
    t.AddRow("31/12/93");
    // A new table already has sort order 0, and setting the same order does nothing. Going through
    // descending first makes the second call really sort.
    t.SetSort(0x0100);
    t.SetSort(0);
    EXPECT_EQ(Cells(t, 0), (V{"31/12/93", "01/01/94"}));
}

// The two columns hold the same dates in opposite order. If the keys of column 0 were still in use
// after the switch, column 1 would come out as 01/03/94, 01/02/94, 01/01/94.
TEST(TableSort, DateKeysAreRecomputedForANewColumn) {
    TableModel t = Make();
    std::int16_t kinds[] = {kSortDate, kSortDate};
    t.SetColumnTypes(kinds, 2);
    t.AddRow("01/03/94\t01/01/94");
    t.AddRow("01/02/94\t01/02/94");
    t.AddRow("01/01/94\t01/03/94");
    t.SetSort(0);
    t.SetSort(0x0100);
    EXPECT_EQ(Cells(t, 0), (V{"01/03/94", "01/02/94", "01/01/94"}));
    t.SetSort(1);
    EXPECT_EQ(Cells(t, 1), (V{"01/01/94", "01/02/94", "01/03/94"}));
}

TEST(TableSort, SameSpecificationDoesNothing) {
    TableModel t = Make();
    t.AddRow("b");
    t.AddRow("a");
    // 0 is the order a table starts with, so the call reports no change and the rows stay as they
    // were added.
    EXPECT_FALSE(t.SetSort(0));
    EXPECT_EQ(Cells(t, 0), (V{"b", "a"}));
}

TEST(TableSort, SortedInsertPlacesAmongEquals) {
    // Ascending: after equal cells; descending: before them.
    TableModel up = Make(SelMode::Single, true);
    // Both rows have "1" in the sorted column 0, so column 1 shows where the second one was put.
    up.AddRow("1\ta");
    up.AddRow("1\tb");
    EXPECT_EQ(Cells(up, 1), (V{"a", "b"}));
    TableModel down = Make(SelMode::Single, true);
    down.SetSort(kSortDescending);
    down.AddRow("1\ta");
    down.AddRow("1\tb");
    EXPECT_EQ(Cells(down, 1), (V{"b", "a"}));
}

// Positions count from 1. A list may also cover the end record, which must then keep position 4 in
// a table of three columns.
TEST(TableColumns, OrderMustBeAPermutation) {
    TableModel t = Make();
    struct Case {
        std::vector<std::int16_t> orders;
        int result;
    } cases[] = {
        {{3, 1, 2}, 1},    {{1, 1, 2}, -1},    {{0, 1, 2}, -1},
        {{4, 1, 2}, -1},   {{3, 1}, -1},       // leaves position 3 twice
        {{2, 1, 3, 4}, 1}, {{1, 2, 4, 3}, -1}, // the end record stays last
    };
    for (const Case& c : cases) {
        // Setting the widths again puts the columns back in their first order, so no case inherits
        // the order of the one before.
        t.SetColumns(std::vector<std::int16_t>{10, 20, 30}.data(), 3);
        EXPECT_EQ(t.SetColumnOrder(c.orders.data(), int(c.orders.size())), c.result);
        if (c.result < 0) {
            // Four entries, because the end record is written after the three columns. A refused
            // list must leave the old order whole, not half applied.
            std::int16_t got[4];
            t.GetColumnOrder(got);
            EXPECT_EQ(got[0], 1);
            EXPECT_EQ(got[1], 2);
        }
    }
    t.SetColumns(std::vector<std::int16_t>{10, 20, 30}.data(), 3);
    // Column 1 is shown first at 0, column 2 follows at 20, the width of column 1, and column 0 at
    // 20 + 30 = 50. Its width of 10 brings the total to 60.
    std::int16_t o[] = {3, 1, 2};
    t.SetColumnOrder(o, 3);
    EXPECT_EQ(t.Columns()[1].x, 0);
    EXPECT_EQ(t.Columns()[2].x, 20);
    EXPECT_EQ(t.Columns()[0].x, 50);
    EXPECT_EQ(t.TotalWidth(), 60);
}

TEST(TableColumns, WidthsAreChecked) {
    TableModel t(SelMode::Single, false);
    EXPECT_EQ(t.SetColumns(std::vector<std::int16_t>{10, -1}.data(), 2), -1);
    EXPECT_EQ(t.SetColumns(nullptr, 2), -1);
    // Each width fits in 16 bits, but their sum of 60000 is more than a signed 16-bit value holds,
    // and the call is refused. None of the three failed calls leaves columns behind.
    EXPECT_EQ(t.SetColumns(std::vector<std::int16_t>{30000, 30000}.data(), 2), -1);
    EXPECT_EQ(t.ColumnCount(), 0);
    EXPECT_EQ(t.SetColumns(std::vector<std::int16_t>{10, 20}.data(), 2), 1);
    // One more entry than there are columns, since the end record's width of 0 is written too,
    // though the result counts only the 2 columns.
    std::int16_t w[3];
    EXPECT_EQ(t.GetColumnWidths(w), 2);
    EXPECT_EQ(w[2], 0);
    // Later calls change widths and reset the order.
    std::int16_t o[] = {2, 1};
    t.SetColumnOrder(o, 2);
    // The number of columns is fixed by the first successful call, so the third width adds none.
    // Column 1 at x 5 shows that column 0 is displayed first again.
    EXPECT_EQ(t.SetColumns(std::vector<std::int16_t>{5, 6, 7}.data(), 3), 1);
    EXPECT_EQ(t.ColumnCount(), 2);
    EXPECT_EQ(t.Columns()[1].x, 5);
}

TEST(TableColumns, MoveResizeAndExpand) {
    TableModel t(SelMode::Single, false);
    t.SetColumns(std::vector<std::int16_t>{10, 20, 30, 40}.data(), 4);
    t.MoveColumn(0, 2); // A takes C's place: B C A D
    EXPECT_EQ(t.DisplayOrder(), (I{1, 2, 0, 3}));
    t.MoveColumn(3, 1); // D takes B's place: D B C A
    EXPECT_EQ(t.DisplayOrder(), (I{3, 1, 2, 0}));
    // D is 40 wide and shown first, so the left border of B lies at 40, within 2 pixels of 41.
    // Position 0 is the border of the first column, which doesn't count.
    EXPECT_EQ(t.BorderAt(41), 1);
    EXPECT_EQ(t.BorderAt(0), -1);
    EXPECT_EQ(t.ColumnBefore(1), 3);
    t.ResizeColumn(3, 5);
    EXPECT_EQ(t.Columns()[1].x, 5);
    // D, now 5 wide, and A, 10 wide, are raised to 30, and C already has 30. The end record must
    // keep width 0.
    t.Layout(30);
    EXPECT_EQ(t.Columns()[3].width, 30);
    EXPECT_EQ(t.Columns()[0].width, 30);
    EXPECT_EQ(t.Columns()[2].width, 30);
    EXPECT_EQ(t.Columns()[4].width, 0);
}

TEST(TableColumns, TitlesByTab) {
    TableModel t = Make();
    // Two titles for three columns: the last one is left without a title, which hasTitle tells
    // apart from an empty one.
    EXPECT_EQ(t.SetTitles("Från\tÄrende"), 1);
    EXPECT_EQ(t.Columns()[0].title, "Från");
    EXPECT_EQ(t.Columns()[1].title, "Ärende");
    EXPECT_FALSE(t.Columns()[2].hasTitle);
}

// A call that doesn't apply to the mode returns -1: SetSel and GetSelCount in Single, SetCurSel
// outside it, SelItemRange outside Multiple.
TEST(TableSelection, MessagesApplyToTheirModes) {
    struct Case {
        SelMode mode;
        int setSel, setCurSel, getCurSel, selCount, range;
    } cases[] = {
        {SelMode::Single, -1, 1, 1, -1, -1},
        {SelMode::Multiple, 1, -1, -1, 1, 1},
        {SelMode::Extended, 1, -1, 1, 1, -1},
    };
    for (const Case& c : cases) {
        TableModel t = Make(c.mode);
        for (int i = 0; i < 4; ++i)
            t.AddRow("r");
        EXPECT_EQ(t.SetSel(true, 1), c.setSel);
        EXPECT_EQ(t.SetCurSel(1), c.setCurSel);
        EXPECT_EQ(t.GetCurSel(), c.getCurSel);
        EXPECT_EQ(t.GetSelCount(), c.selCount);
        // The range may run past the last row, 3, and still succeeds in Multiple mode. It comes
        // after the count check because it would select more rows.
        EXPECT_EQ(t.SelItemRange(true, 2, 9), c.range);
        // With four rows, index 4 is the first one out of range.
        EXPECT_EQ(t.SetSel(true, 4), -1);
        EXPECT_EQ(t.GetSel(4), -1);
    }
}

TEST(TableSelection, Clicks) {
    struct Step {
        int row;
        bool shift, ctrl;
    };
    struct Case {
        SelMode mode;
        std::vector<Step> steps;
        // Shift doesn't simply extend from the caret. With 2 and 4 selected and the caret on 4,
        // shift on 3 gives 2 and 3 and drops 4. With 2 to 4 selected, shift on 0 gives 0 to 4.
        I selected;
        // The caret follows the click even when the click deselects: in Multiple mode a second
        // click on row 1 leaves only 3 selected, with the caret on 1.
        int caret;
    } cases[] = {
        {SelMode::Single, {{1, 0, 0}, {3, 0, 0}}, {3}, 3},
        {SelMode::Single, {{1, 0, 0}, {3, 1, 1}}, {3}, 3},
        {SelMode::Multiple, {{1, 0, 0}, {3, 0, 0}}, {1, 3}, 3},
        {SelMode::Multiple, {{1, 0, 0}, {3, 0, 0}, {1, 0, 0}}, {3}, 1},
        {SelMode::Extended, {{1, 0, 0}, {3, 0, 0}}, {3}, 3},
        {SelMode::Extended, {{1, 0, 0}, {3, 0, 1}}, {1, 3}, 3},
        {SelMode::Extended, {{1, 0, 0}, {4, 1, 0}}, {1, 2, 3, 4}, 4},
        {SelMode::Extended, {{2, 0, 0}, {4, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3, 4}, 0},
        {SelMode::Extended, {{2, 0, 0}, {4, 0, 1}, {3, 1, 0}}, {2, 3}, 3},
        // A click on one of several selected rows selects it alone on release.
        {SelMode::Extended, {{1, 0, 0}, {3, 1, 0}, {2, 0, 0}}, {2}, 2},
        {SelMode::Extended, {{1, 0, 0}, {3, 0, 1}, {3, 0, 1}}, {1}, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        TableModel t = Make(c.mode);
        for (int i = 0; i < 6; ++i)
            t.AddRow("r");
        for (const Step& s : c.steps) {
            t.Click(s.row, s.shift, s.ctrl);
            // A click on a selected row may only note its change, so the release has to follow
            // before the next step or the checks.
            t.Release();
        }
        EXPECT_EQ(Selected(t), c.selected) << "case " << n;
        EXPECT_EQ(t.Caret(), c.caret) << "case " << n;
        ++n;
    }
}

TEST(TableSelection, ChangeOnASelectedRowWaitsForRelease) {
    TableModel t = Make(SelMode::Extended);
    for (int i = 0; i < 4; ++i)
        t.AddRow("r");
    t.SetSel(true, 1);
    t.SetSel(true, 2);
    // Row 2 is one of two selected rows, so Click returns true and both stay selected until
    // Release leaves row 2 alone.
    EXPECT_TRUE(t.Click(2, false, false));
    EXPECT_EQ(Selected(t), (I{1, 2}));
    t.Release();
    EXPECT_EQ(Selected(t), (I{2}));
}

// With no caret, Down goes to row 0. A page moves by one row less than is visible, here 3:
// PageDown from -1 reaches 2, and PageUp from 9 reaches 6.
TEST(TableSelection, Keys) {
    struct Case {
        SelMode mode;
        std::vector<Key> keys;
        bool shift;
        I selected;
        int caret;
    } cases[] = {
        {SelMode::Single, {Key::Down, Key::Down}, false, {1}, 1},
        {SelMode::Single, {Key::End, Key::Up}, false, {8}, 8},
        {SelMode::Single, {Key::Home, Key::Up}, false, {0}, 0},
        {SelMode::Single, {Key::PageDown}, false, {2}, 2}, // from no caret, 4 visible rows
        {SelMode::Single, {Key::End, Key::PageUp}, false, {6}, 6},
        {SelMode::Multiple,
         {Key::Down, Key::Space, Key::Down, Key::Down, Key::Space},
         false,
         {0, 2},
         2},
        {SelMode::Extended, {Key::Down, Key::Down}, false, {1}, 1},
        {SelMode::Extended, {Key::Down, Key::Down, Key::Down}, true, {0, 1, 2}, 2},
        {SelMode::Extended, {Key::Space}, false, {}, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        TableModel t = Make(c.mode);
        t.SetVisible(4);
        for (int i = 0; i < 10; ++i)
            t.AddRow("r");
        // selChange is expected for each key, even where nothing moves, such as Up on row 0 or
        // Space without a caret.
        for (Key k : c.keys)
            EXPECT_TRUE(t.KeyDown(k, c.shift).selChange);
        EXPECT_EQ(Selected(t), c.selected) << "case " << n;
        EXPECT_EQ(t.Caret(), c.caret) << "case " << n;
        ++n;
    }
    TableModel empty = Make();
    // Without rows there is nowhere to put the caret, so the key is reported as not handled.
    EXPECT_FALSE(empty.KeyDown(Key::Down, false).handled);
}

TEST(TableScroll, CaretKeysScrollIntoView) {
    TableModel t = Make();
    t.SetVisible(4);
    for (int i = 0; i < 10; ++i)
        t.AddRow("r");
    EXPECT_FALSE(t.KeyDown(Key::Down, false).scrolled);
    // Ten rows with four visible give a largest top of 6, which shows rows 6 to 9.
    EXPECT_TRUE(t.KeyDown(Key::End, false).scrolled);
    EXPECT_EQ(t.Top(), 6);
    EXPECT_TRUE(t.KeyDown(Key::Home, false).scrolled);
    EXPECT_EQ(t.Top(), 0);
    // Positions are clamped before they are compared: -5 becomes 0, where the view already is, so
    // nothing changed, while 99 becomes 6.
    EXPECT_FALSE(t.ScrollTo(-5));
    EXPECT_TRUE(t.ScrollTo(99));
    EXPECT_EQ(t.Top(), 6);
    // Nine rows allow a top of 5 at most, so the deletion pulls the view up by one.
    t.DeleteRow(9);
    EXPECT_EQ(t.Top(), 5);
}
