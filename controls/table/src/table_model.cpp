/*
 * Holds the columns, rows, sorting, selection and scroll position of a table, without drawing or
 * sending messages. Columns are kept in record order with an end record last; their order fields
 * give the display positions, from which Layout derives the x coordinates after a change of width
 * or order. SetColumns must come first, because rows are refused while there are no columns. sort_
 * holds the sort column and its flags, and sorted inserts and full sorts share CompareCells. The
 * caret, the top row and a pending click are row indices, so deleting a row adjusts them.
 */
#include "table_model.h"

#include <algorithm>
#include <numeric>

#include "platform/time.h"

namespace qvtable {

namespace {
const IntlSettings& DefaultIntl() {
    static const IntlSettings intl;
    return intl;
}
std::tm LocalToday() {
    bool dst = false;
    plat::CivilTime c = plat::local_civil(plat::utc_now(), nullptr, &dst);
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    t.tm_wday = c.weekday;
    t.tm_yday = c.yearday;
    t.tm_isdst = dst ? 1 : 0;
    return t;
}
} // namespace

// ---- columns

int TableModel::SetColumns(const std::int16_t* widths, int n) {
    // The first call creates the n columns and the end record. Later calls keep the number of
    // columns, set the widths given and put the display order back to record order: {10, 20} on
    // widths 50, 60, 70 gives 10, 20, 70.
    if (n < 0 || (n > 0 && !widths)) return kError;
    if (columns_.empty()) {
        // Widths come from profiles: refuse negative ones and totals beyond
        // the 16-bit coordinate range.
        long total = 0;
        for (int i = 0; i < n; ++i) {
            if (widths[i] < 0) return kError;
            total += widths[i];
        }
        if (total > INT16_MAX) return kError;
        columns_.resize(std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i) {
            Column& c = columns_[std::size_t(i)];
            c.width = i < n ? widths[i] : 0;
            c.order = i + 1;
        }
    } else {
        int m = std::min(n, ColumnCount());
        // The resulting total is checked before anything is written, so a refused call leaves the
        // columns as they were.
        long total = 0;
        for (int i = 0; i < ColumnCount(); ++i) {
            int w = i < m ? widths[i] : columns_[std::size_t(i)].width;
            if (w < 0) return kError;
            total += w;
        }
        if (total > INT16_MAX) return kError;
        for (int i = 0; i < m; ++i)
            columns_[std::size_t(i)].width = widths[i];
        for (std::size_t i = 0; i < columns_.size(); ++i)
            columns_[i].order = int(i) + 1;
    }
    Layout();
    return 1;
}

int TableModel::SetTitles(std::string_view titles) {
    if (ColumnCount() == 0) return kError;
    std::size_t start = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        Column& c = columns_[std::size_t(i)];
        // start passes the end only when no tab is left, which tells an empty title from a missing
        // one. For three columns, "A" and a tab give "A", an empty title and no title.
        if (start > titles.size()) {
            c.hasTitle = false;
            c.title.clear();
            continue;
        }
        std::size_t tab = titles.find('\t', start);
        std::size_t end = tab == std::string_view::npos ? titles.size() : tab;
        c.title.assign(titles.substr(start, end - start));
        c.hasTitle = true;
        start = end + 1;
    }
    return 1;
}

int TableModel::GetColumnWidths(std::int16_t* out) const {
    if (ColumnCount() == 0 || !out) return kError;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        out[i] = std::int16_t(columns_[i].width);
    return ColumnCount();
}

int TableModel::SetColumnOrder(const std::int16_t* orders, int n) {
    if (ColumnCount() == 0 || !orders || n < 0) return kError;
    int records = int(columns_.size());
    // Built and checked as a copy, so an error changes nothing. With three columns, {2, 1}
    // completes to 2, 1, 3, 4 and is taken; {2, 3} completes to 2, 3, 3, 4 and is refused for the
    // duplicate.
    std::vector<int> next(columns_.size());
    for (int i = 0; i < records; ++i)
        next[std::size_t(i)] = i < n ? orders[i] : columns_[std::size_t(i)].order;
    // Orders come from profiles: only a permutation of the positions with
    // the end record last is taken.
    std::vector<bool> seen(columns_.size() + 1, false);
    for (int i = 0; i < records; ++i) {
        int p = next[std::size_t(i)];
        if (p < 1 || p > records || seen[std::size_t(p)]) return kError;
        seen[std::size_t(p)] = true;
    }
    if (next.back() != records) return kError;
    for (int i = 0; i < records; ++i)
        columns_[std::size_t(i)].order = next[std::size_t(i)];
    Layout();
    return 1;
}

int TableModel::GetColumnOrder(std::int16_t* out) const {
    if (ColumnCount() == 0 || !out) return kError;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        out[i] = std::int16_t(columns_[i].order);
    return ColumnCount();
}

int TableModel::SetColumnTypes(const std::int16_t* kinds, int n) {
    if (ColumnCount() == 0 || !kinds || n < 0) return kError;
    int m = std::min(n, int(columns_.size()));
    for (int i = 0; i < m; ++i)
        columns_[std::size_t(i)].sortKind = kinds[i];
    // Drops the cached date keys, so they are computed again when next needed. The rows are not
    // sorted here.
    ClearKeys();
    return 1;
}

int TableModel::GetColumnTypes(std::int16_t* out) const {
    if (ColumnCount() == 0 || !out) return kError;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        out[i] = std::int16_t(columns_[i].sortKind);
    return 1;
}

int TableModel::SetColumnAlign(int column, int align) {
    if (column < 0 || column >= int(columns_.size())) return kError;
    columns_[std::size_t(column)].align = align;
    return 1;
}

std::vector<int> TableModel::DisplayOrder() const {
    // Returns record indices from left to right, without the end record: orders 3, 1, 2 give 1, 2,
    // 0.
    std::vector<int> order(static_cast<std::size_t>(ColumnCount()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return columns_[std::size_t(a)].order < columns_[std::size_t(b)].order;
    });
    return order;
}

void TableModel::Layout(int minWidth) {
    // Must run after each change of width or order, as the hit tests read x. Columns narrower than
    // minWidth are widened to it for good, and the end record's x becomes the total width.
    if (columns_.empty()) return;
    int x = 0;
    for (int i : DisplayOrder()) {
        Column& c = columns_[std::size_t(i)];
        if (c.width < minWidth) c.width = minWidth;
        c.x = x;
        x += c.width;
    }
    columns_.back().x = x;
    columns_.back().width = 0;
}

int TableModel::ColumnAt(int x) const {
    // Returns the record index, not the display position. A column of width 0 contains no x and
    // cannot be hit.
    for (int i = 0; i < ColumnCount(); ++i) {
        const Column& c = columns_[std::size_t(i)];
        if (x >= c.x && x < c.x + c.width) return i;
    }
    return -1;
}

int TableModel::ColumnBefore(int column) const {
    // The neighbour is the one on screen, not the previous record. The leftmost column has none
    // and gives -1.
    auto order = DisplayOrder();
    auto it = std::find(order.begin(), order.end(), column);
    if (it == order.end() || it == order.begin()) return -1;
    return *(it - 1);
}

int TableModel::BorderAt(int x) const {
    // Returns the column to the right of the border. With widths 50 and 60 in record order, x from
    // 48 to 52 gives column 1. The table's left edge does not count, as nothing is before it.
    for (int i : DisplayOrder()) {
        const Column& c = columns_[std::size_t(i)];
        if (ColumnBefore(i) >= 0 && x >= c.x - 2 && x <= c.x + 2) return i;
    }
    return -1;
}

void TableModel::ResizeColumn(int column, int width) {
    if (column < 0 || column >= ColumnCount()) return;
    // Cuts the width so that the total stays within 16 bits: with 32000 taken by the other
    // columns, a width of 1000 makes 33000, which is 233 too many, and 767 is set.
    long total = TotalWidth() - columns_[std::size_t(column)].width + std::max(width, 0);
    if (total > INT16_MAX) width -= int(total - INT16_MAX);
    columns_[std::size_t(column)].width = std::max(width, 0);
    Layout();
}

void TableModel::MoveColumn(int column, int target) {
    if (column < 0 || target < 0 || column >= ColumnCount() || target >= ColumnCount() ||
        column == target)
        return;
    // The columns between the two places close the gap. Moving A onto C in A B C D shifts B to 1
    // and C to 2 and puts A at 3, giving B C A D. The end record is not in the loop and stays
    // last.
    int from = columns_[std::size_t(column)].order;
    int to = columns_[std::size_t(target)].order;
    for (int i = 0; i < ColumnCount(); ++i) {
        int& o = columns_[std::size_t(i)].order;
        if (from < to && o > from && o <= to)
            --o;
        else if (from > to && o >= to && o < from)
            ++o;
    }
    columns_[std::size_t(column)].order = to;
    Layout();
}

// ---- rows

int TableModel::Place(std::string_view text) {
    // A temporary row lets the new text be compared before it is stored; any date key computed for
    // it is dropped with it.
    Row probe;
    probe.text = text.data();
    probe.length = std::uint32_t(text.size());
    int n = Count();
    // The comparison is the sort's own, so a sorted insert keeps the order
    // a later sort would give.
    if (!(sort_ & kSortDescending)) {
        // Ascending, the row goes after its equals: 5 into 2, 5, 5, 9 lands at index 3.
        // Descending, the scan from the end puts it before them: 5 into 9, 5, 5, 2 lands at index
        // 1.
        for (int i = 0; i < n; ++i)
            if (CompareCells(RowAt(i), probe) > 0) return i;
        return n;
    }
    for (int i = n - 1; i >= 0; --i)
        if (CompareCells(RowAt(i), probe) > 0) return i + 1;
    return 0;
}

int TableModel::InsertRow(int index, std::string_view text) {
    if (ColumnCount() == 0) return kError;
    // In a sorted table the given index is ignored. Otherwise an index out of range appends the
    // row.
    int at = sorted_ ? Place(text) : (index < 0 || index > Count() ? Count() : index);
    Row* row = rows_.Insert(std::size_t(at), text);
    if (!row) return kNoSpace;
    row->font = defaultFont;
    row->colour = defaultColour;
    // Keeps the caret on the same row when the new one goes in at or above it.
    if (caret_ >= 0 && at <= caret_) ++caret_;
    return at;
}

int TableModel::AddRow(std::string_view text) {
    return InsertRow(Count(), text);
}

int TableModel::DeleteRow(int index) {
    if (index == -1) {
        rows_.Clear();
        caret_ = -1;
        top_ = 0;
        return 0;
    }
    if (!Valid(index)) return kError;
    rows_.Erase(std::size_t(index));
    if (caret_ == index)
        caret_ = -1;
    else if (caret_ > index)
        --caret_;
    // A click waiting for Release follows its row, or is dropped with it.
    if (pendingRow_ == index)
        pendingRow_ = -1;
    else if (pendingRow_ > index)
        --pendingRow_;
    if (rows_.empty()) caret_ = -1;
    // Fewer rows can leave top_ beyond the last full page.
    top_ = std::min(top_, MaxTop());
    return Count();
}

void TableModel::ResetContent() {
    rows_.Clear();
    // With no records left, the next SetColumns creates columns again. mode_ and sorted_ are not
    // touched.
    columns_.clear();
    sort_ = 0;
    defaultFont = 0;
    defaultColour = 0;
    caret_ = -1;
    top_ = 0;
    pendingRow_ = -1;
}

// ---- sorting

void TableModel::ClearKeys() {
    for (Row* r : rows_.Index())
        r->keyValid = false;
}

std::int64_t TableModel::KeyOf(Row& row) {
    // Computes the key once per row, since a sort compares each row many times. The key depends on
    // the sort column, the settings and the current day, and is reused until keyValid is cleared.
    if (!row.keyValid) {
        const IntlSettings& in = intl ? intl() : DefaultIntl();
        std::tm t = today ? today() : LocalToday();
        row.dateKey = DateKey(Cell(row.Text(), sort_ & 0xFF), in, t);
        row.keyValid = true;
    }
    return row.dateKey;
}

// Compares in ascending terms whatever the direction; Compare applies that. The numeric flag wins
// over a column's date kind, and a column number beyond the table compares as text.
int TableModel::CompareCells(Row& a, Row& b) {
    unsigned column = sort_ & 0xFF;
    int kind = int(column) < ColumnCount() ? columns_[column].sortKind : 0;
    std::string_view ca = Cell(a.Text(), column), cb = Cell(b.Text(), column);
    if (kind == kSortNumeric || (sort_ & kSortNumericFlag)) {
        std::int32_t x = NumericKey(ca), y = NumericKey(cb);
        // Compared rather than subtracted, because the difference of two 32-bit keys can overflow.
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (kind == kSortDate) {
        std::int64_t x = KeyOf(a), y = KeyOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    int c = textCompare(ca, cb);
    // Reduced to -1, 0 or 1, so that Compare can negate any result.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int TableModel::Compare(Row& a, Row& b) {
    int c = CompareCells(a, b);
    return (sort_ & kSortDescending) ? -c : c;
}

bool TableModel::SetSort(unsigned spec) {
    spec &= 0xFFFF;
    // The same specification again does not sort and returns false.
    if (spec == sort_) return false;
    // A date key belongs to the column it was computed from.
    if ((spec & 0xFF) != (sort_ & 0xFF)) ClearKeys();
    sort_ = spec;
    SortRows();
    return true;
}

void TableModel::SortRows() {
    auto& index = rows_.Index();
    // Equal rows keep their present order, so sorting by name and then by town leaves the names in
    // order within each town. The selected flag is part of the row and moves with it.
    std::stable_sort(index.begin(), index.end(),
                     [this](Row* a, Row* b) { return Compare(*a, *b) < 0; });
}

// ---- selection

int TableModel::SelectedCount() const {
    int n = 0;
    for (Row* r : rows_.Index())
        n += r->selected;
    return n;
}

int TableModel::FirstSelected() const {
    for (int i = 0; i < Count(); ++i)
        if (RowAt(i).selected) return i;
    return -1;
}

int TableModel::SetSel(bool select, int index) {
    if (mode_ == SelMode::Single) return kError;
    // Index -1 sets or clears all rows and leaves the caret alone. With a valid index, only
    // selecting moves the caret and scrolls; deselecting does neither.
    if (index == -1) {
        if (rows_.empty()) return kError;
        for (Row* r : rows_.Index())
            r->selected = select;
        return 1;
    }
    if (!Valid(index)) return kError;
    RowAt(index).selected = select;
    if (select) {
        caret_ = index;
        EnsureVisible(index);
    }
    return 1;
}

int TableModel::SetCurSel(int index) {
    if (mode_ != SelMode::Single) return kError;
    // Checked before the loop below, so a bad index keeps the present selection. Index -1 clears
    // it and leaves the caret.
    if (index != -1 && !Valid(index)) return kError;
    for (Row* r : rows_.Index())
        r->selected = false;
    if (index >= 0) {
        RowAt(index).selected = true;
        caret_ = index;
        EnsureVisible(index);
    }
    return 1;
}

int TableModel::GetSel(int index) const {
    return Valid(index) ? RowAt(index).selected : kError;
}

int TableModel::GetCurSel() const {
    // Extended mode is allowed and gives the first of its selected rows.
    if (mode_ == SelMode::Multiple) return kError;
    return FirstSelected();
}

int TableModel::GetSelCount() const {
    if (mode_ == SelMode::Single) return kError;
    return SelectedCount();
}

int TableModel::GetSelItems(std::int16_t* out, int max) const {
    if (mode_ == SelMode::Single || (!out && max > 0)) return kError;
    int n = 0;
    // The indices fit 16 bits, as the row store ends at 16128 rows. A null buffer is accepted when
    // max is 0.
    for (int i = 0; i < Count() && n < max; ++i)
        if (RowAt(i).selected) out[n++] = std::int16_t(i);
    return n;
}

int TableModel::SelItemRange(bool select, int first, int last) {
    if (mode_ != SelMode::Multiple || rows_.empty() || first < 0 || first >= Count()) return kError;
    // A last beyond the end is cut to the final row. If it is below first, no row changes and the
    // call still succeeds.
    last = std::min(last, Count() - 1);
    for (int i = first; i <= last; ++i)
        RowAt(i).selected = select;
    return 1;
}

int TableModel::SetCaretIndex(int index, bool* scrolled) {
    // Cleared first, so that the caller reads a defined value on the early returns too.
    if (scrolled) *scrolled = false;
    if (index == -1) return 1;
    if (!Valid(index)) return kError;
    bool moved = EnsureVisible(index);
    if (scrolled) *scrolled = moved;
    caret_ = index;
    return 1;
}

int TableModel::SetCaretNoScroll(int index) {
    if (rows_.empty() || !Valid(index)) return kError;
    caret_ = index;
    return 1;
}

void TableModel::ClickSelect(int row, bool shift, bool ctrl) {
    // Toggles one row, extends a range or selects a single row, depending on mode and keys. The
    // caller must pass a valid row, as it is not checked here.
    if (mode_ == SelMode::Multiple || (mode_ == SelMode::Extended && ctrl)) {
        RowAt(row).selected = !RowAt(row).selected;
    } else if (mode_ == SelMode::Extended && shift) {
        // The range runs from the first selected row. With 3 to 5 selected, shift-clicking 8 gives
        // 3 to 8, and shift-clicking 1 reaches to the last selected row and gives 1 to 5. Without
        // a selection only the clicked row is taken.
        int first = FirstSelected();
        int from = first < 0 ? row : std::min(first, row);
        int to = row;
        if (first >= 0 && row < first) {
            int last = first;
            for (int i = Count() - 1; i >= 0; --i)
                if (RowAt(i).selected) {
                    last = i;
                    break;
                }
            from = row;
            to = last;
        }
        for (int i = 0; i < Count(); ++i)
            RowAt(i).selected = i >= from && i <= to;
    } else {
        for (Row* r : rows_.Index())
            r->selected = false;
        RowAt(row).selected = true;
    }
    caret_ = row;
}

bool TableModel::Click(int row, bool shift, bool ctrl) {
    pendingRow_ = -1;
    if (!Valid(row)) return false;
    // Pressing on a selected row changes nothing yet, so a selection of several rows survives the
    // press. The result true says that Release will apply the click with the keys held now.
    if (RowAt(row).selected) {
        pendingRow_ = row;
        pendingShift_ = shift;
        pendingCtrl_ = ctrl;
        caret_ = row;
        return true;
    }
    ClickSelect(row, shift, ctrl);
    return false;
}

void TableModel::Release() {
    // Checked again, because rows may have gone since the press.
    if (pendingRow_ >= 0 && Valid(pendingRow_))
        ClickSelect(pendingRow_, pendingShift_, pendingCtrl_);
    pendingRow_ = -1;
}

KeyOutcome TableModel::KeyDown(Key key, bool shift) {
    KeyOutcome out;
    if (rows_.empty()) return out;
    out.handled = true;
    if (key == Key::Space) {
        if (mode_ == SelMode::Multiple && Valid(caret_))
            RowAt(caret_).selected = !RowAt(caret_).selected;
        out.selChange = true;
        return out;
    }
    int last = Count() - 1;
    // A page is one row less than is visible, so one row stays in view, but at least 1.
    int page = std::max(visible_ - 1, 1);
    int next = caret_;
    switch (key) {
    case Key::Up:
        next = caret_ - 1;
        break;
    case Key::Down:
        next = caret_ + 1;
        break;
    case Key::Home:
        next = 0;
        break;
    case Key::End:
        next = last;
        break;
    case Key::PageUp:
        next = caret_ - page;
        break;
    case Key::PageDown:
        next = caret_ + page;
        break;
    default:
        break;
    }
    // Without a caret, -1, Down gives 0 and Up gives -2, which becomes 0. last is not negative
    // here, since an empty table returned above.
    next = std::clamp(next, 0, last);
    bool changed = next != caret_;
    out.scrolled = EnsureVisible(next);
    // In multiple mode the keys move only the caret and Space does the selecting. At either end of
    // the list the selection stays as it is.
    if (mode_ == SelMode::Multiple || !changed)
        caret_ = next;
    else
        ClickSelect(next, shift, false);
    out.selChange = true;
    return out;
}

// ---- scrolling

void TableModel::SetVisible(int rows) {
    // At least 1, since with 0 EnsureVisible would ask for the row after the wanted one as the
    // top.
    visible_ = std::max(rows, 1);
    top_ = std::min(top_, MaxTop());
}

int TableModel::MaxTop() const {
    // The last page stays full: 100 rows with 10 visible give 90, and a list that fits gives 0.
    return std::max(Count() - visible_, 0);
}

bool TableModel::ScrollTo(int top) {
    top = std::clamp(top, 0, MaxTop());
    if (top == top_) return false;
    top_ = top;
    return true;
}

bool TableModel::EnsureVisible(int row) {
    // Scrolls no further than needed: with top 0 and 10 rows visible, row 12 makes the top 3 and
    // becomes the last row shown.
    if (row < top_) return ScrollTo(row);
    if (row >= top_ + visible_) return ScrollTo(row - visible_ + 1);
    return false;
}

} // namespace qvtable
