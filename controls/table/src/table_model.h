// The state of one table without its window: columns and their layout,
// rows, sorting, selection, caret and the vertical scroll position. The
// window procedure turns messages and input into these calls and paints
// and notifies from the results.
#pragma once
#include "row_store.h"
#include "table_sort.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvtable {

enum class SelMode { Single, Multiple, Extended };

struct Column {
    int x = 0;
    int width = 0;
    int order = 0;    // 1-based display position
    int sortKind = 0; // kSortNumeric, kSortDate, else text
    int align = 0;    // 0 left, 1 right, 2 centred
    bool hasTitle = false;
    std::string title;
};

// Keys that move the caret or change the selection.
enum class Key { Space, Up, Down, Home, End, PageUp, PageDown };

struct KeyOutcome {
    bool handled = false;
    bool scrolled = false;  // the view moved to show the caret
    bool selChange = false; // TBLN_SELCHANGE is due
};

class TableModel {
  public:
    static constexpr int kError = -1;
    static constexpr int kNoSpace = -2;

    TableModel(SelMode mode, bool sorted) : mode_(mode), sorted_(sorted) {}

    // Where the date keys get their [intl] settings and today's date; the
    // defaults are the built-in [intl] values and the local date.
    std::function<const IntlSettings&()> intl;
    std::function<std::tm()> today;
    TextCompare textCompare = FoldCompare;

    SelMode Mode() const { return mode_; }
    void SetSortedStyle(bool sorted) { sorted_ = sorted; }

    // Columns. Column records are the columns plus an end record of width
    // 0 whose x is the total width.
    int ColumnCount() const { return columns_.empty() ? 0 : int(columns_.size()) - 1; }
    const std::vector<Column>& Columns() const { return columns_; }
    int SetColumns(const std::int16_t* widths, int n);
    int SetTitles(std::string_view titles);
    int GetColumnWidths(std::int16_t* out) const;
    int SetColumnOrder(const std::int16_t* orders, int n);
    int GetColumnOrder(std::int16_t* out) const;
    int SetColumnTypes(const std::int16_t* kinds, int n);
    int GetColumnTypes(std::int16_t* out) const;
    int SetColumnAlign(int column, int align);
    int TotalWidth() const { return columns_.empty() ? 0 : columns_.back().x; }
    // Places the records by display order; narrower columns are raised
    // to minWidth.
    void Layout(int minWidth = 0);
    // Record indices in display order, without the end record.
    std::vector<int> DisplayOrder() const;
    // The column whose area holds x (table coordinates), -1 none.
    int ColumnAt(int x) const;
    // The column displayed before `column`, -1 when it is shown first.
    int ColumnBefore(int column) const;
    // The column whose left border lies within 2 pixels of x and which is
    // not displayed first, -1 none.
    int BorderAt(int x) const;
    // Sets the width of `column`; the columns displayed after it move.
    void ResizeColumn(int column, int width);
    // `column` takes the display position of `target`; those in between
    // shift by one.
    void MoveColumn(int column, int target);

    // Rows.
    int AddRow(std::string_view text);
    int InsertRow(int index, std::string_view text);
    int DeleteRow(int index); // rows left, or -1
    void ResetContent();
    int Count() const { return int(rows_.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    const Row& RowAt(int index) const { return *rows_[std::size_t(index)]; }
    Row& RowAt(int index) { return *rows_[std::size_t(index)]; }
    std::uintptr_t defaultFont = 0;
    std::uint32_t defaultColour = 0;

    // Sorting.
    unsigned SortSpec() const { return sort_; }
    // Re-sorts when the sort order differs; true when it did.
    bool SetSort(unsigned spec);
    void SortRows();
    // <0, 0, >0 as a sorts before, with, after b under the present order.
    int Compare(Row& a, Row& b);

    // Selection and caret.
    int Caret() const { return caret_; }
    int SetSel(bool select, int index);
    int SetCurSel(int index);
    int GetSel(int index) const;
    int GetCurSel() const;
    int GetSelCount() const;
    int GetSelItems(std::int16_t* out, int max) const;
    int SelItemRange(bool select, int first, int last);
    int SelectedCount() const;
    int FirstSelected() const;
    // Caret without selection; `scrolled` tells whether the view moved.
    int SetCaretIndex(int index, bool* scrolled);
    int SetCaretNoScroll(int index);

    // Click on a row with the key state of the click. Returns true when
    // the selection change waits for the release (the row was selected).
    bool Click(int row, bool shift, bool ctrl);
    // Release after a click: makes a waiting change.
    void Release();
    KeyOutcome KeyDown(Key key, bool shift);

    // Vertical scrolling by rows.
    int Top() const { return top_; }
    int Visible() const { return visible_; }
    void SetVisible(int rows);
    int MaxTop() const;
    bool ScrollTo(int top); // true when the position changed
    bool EnsureVisible(int row);

  private:
    Column* Record(int i) { return &columns_[std::size_t(i)]; }
    int Place(std::string_view text);
    int CompareCells(Row& a, Row& b);
    std::int64_t KeyOf(Row& row);
    void ClickSelect(int row, bool shift, bool ctrl);
    void ClearKeys();

    SelMode mode_;
    bool sorted_;
    std::vector<Column> columns_;
    RowStore rows_;
    unsigned sort_ = 0;
    int caret_ = -1;
    int top_ = 0;
    int visible_ = 1;
    int pendingRow_ = -1;
    bool pendingShift_ = false, pendingCtrl_ = false;
};

} // namespace qvtable
