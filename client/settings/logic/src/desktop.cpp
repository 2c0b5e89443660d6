// The saved desktop: MainWindow and Folder<n> number lists.
#include "settings/profile.h"

#include "mail/common.h"
#include "platform/profile.h"

namespace settings {

namespace {

// Numbers of the list up to where it stops being numbers.
std::vector<long> numbers(const std::string& text) {
    // A full entry has 27 numbers: ten for folder, places and show command, the column count, then
    // eight widths and eight positions. The limit of 64 leaves room to spare.
    return mail::ParseNumbers(text, 64);
}

struct Parsed {
    int result = kListEmpty;
    // PlanDesktop uses this to tell whether a short list still reached its show command, the tenth
    // number.
    size_t fields = 0; // numbers taken
    bool columnsReplaced = false;
};

// Fills *out number by number, so a list that breaks off leaves the fields already read in place.
// Columns are built in a local copy and reach *out only as a whole, once they are known to be
// sound.
Parsed parse(const std::string& text, FolderEntry* out, const FolderColumns& defaults) {
    Parsed p;
    const std::vector<long> v = numbers(text);
    // Done before the first return, so that even an empty text leaves usable columns.
    out->columns = defaults;
    if (v.empty()) return p;
    p.result = kListShort;
    size_t i = 0;
    // Takes the next number. At the end of the list it returns false and leaves the field as it
    // was.
    auto next = [&](int32_t* field) {
        if (i >= v.size()) return false;
        *field = static_cast<int32_t>(v[i++]);
        ++p.fields;
        return true;
    };
    int32_t count = 0;
    // The || chain stops at the first number that is lacking: "2,10" sets folder and normal.left,
    // leaves the rest at their defaults and returns kListShort with two fields.
    if (!next(&out->folder) || !next(&out->normal.left) || !next(&out->normal.top) ||
        !next(&out->normal.right) || !next(&out->normal.bottom) || !next(&out->minimised.x) ||
        !next(&out->minimised.y) || !next(&out->maximised.x) || !next(&out->maximised.y) ||
        !next(&out->showCommand) || !next(&count))
        return p;
    FolderColumns c = defaults;
    bool sound = count >= 0 && count <= static_cast<int32_t>(kColumns);
    // With a count outside 0..8 no column numbers are read. The entry still counts as complete, so
    // its window place is kept and only the columns are replaced.
    const size_t given = sound ? static_cast<size_t>(count) : 0;
    bool complete = true;
    for (size_t col = 0; col < given && complete; ++col)
        complete = next(&c.widths[col]);
    for (size_t col = 0; col < given && complete; ++col)
        complete = next(&c.positions[col]);
    if (complete) {
        // A default position already given at an earlier column moves the
        // columns from there up by one.
        for (size_t col = given; col < kColumns; ++col) {
            const int32_t d = defaults.positions[col];
            for (size_t j = 0; j < col; ++j)
                if (c.positions[j] == d) {
                    // For example, seven given positions 1 to 7 lack the eighth column, whose
                    // default is 3. That meets the third column, so 3 to 7 become 4 to 8 and the
                    // eighth takes 3. Other inputs can end up past 8; ValidColumns then refuses
                    // them.
                    for (size_t k = j; k < col; ++k)
                        ++c.positions[k];
                    break;
                }
            c.positions[col] = d;
        }
    }
    // Only a permutation of the columns with sane widths is taken.
    if (complete && sound && ValidColumns(c)) {
        out->columns = c;
    } else if (complete) {
        p.columnsReplaced = true;
    }
    // Refused columns do not make the list a failure; callers learn of them through
    // columnsReplaced alone.
    if (complete) p.result = kListParsed;
    return p;
}

std::string list(std::initializer_list<long> values) {
    std::string out;
    for (long v : values)
        out += std::to_string(v) + ",";
    return out;
}

} // namespace

int ParseNumberList(const std::string& text, FolderEntry* out, const FolderColumns& defaults,
                    bool* columnsReplaced) {
    Parsed p = parse(text, out, defaults);
    if (columnsReplaced) *columnsReplaced = p.columnsReplaced;
    return p.result;
}

// The order must match the one in parse. All eight columns are written, so reading the entry back
// needs no defaults.
std::string FormatFolderEntry(const FolderEntry& e) {
    std::string out = list({e.folder, e.normal.left, e.normal.top, e.normal.right, e.normal.bottom,
                            e.minimised.x, e.minimised.y, e.maximised.x, e.maximised.y,
                            e.showCommand, static_cast<long>(kColumns)});
    for (int32_t w : e.columns.widths)
        out += std::to_string(w) + ",";
    for (int32_t p : e.columns.positions)
        out += std::to_string(p) + ",";
    return out;
}

std::optional<MainWindowEntry> ParseMainWindow(const std::string& text) {
    const std::vector<long> v = mail::ParseNumbers(text, 5);
    // There is no partial result: fewer than five numbers give no window entry.
    if (v.size() < 5) return std::nullopt;
    MainWindowEntry e;
    e.rect = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
              static_cast<int32_t>(v[3])};
    e.showCommand = static_cast<int32_t>(v[4]);
    return e;
}

std::string FormatMainWindow(const MainWindowEntry& e) {
    return list({e.rect.left, e.rect.top, e.rect.right, e.rect.bottom, e.showCommand});
}

std::string FolderKey(int n) {
    return "Folder" + std::to_string(n);
}

DesktopPlan PlanDesktop(const ClientSettings& s) {
    DesktopPlan plan;
    const std::string& f = s.profileFile;
    // The user's section counts only if it has a MainWindow key. Window and folders then come from
    // that one section and are never mixed with those of "Layout".
    plan.section = !s.userSection.empty() && plat::profile_find(f, s.userSection, "MainWindow")
                       ? s.userSection
                       : "Layout";
    if (std::optional<std::string> mw = plat::profile_find(f, plan.section, "MainWindow"))
        plan.mainWindow = ParseMainWindow(*mw);

    constexpr int kEntriesMax = 1000;
    std::vector<FolderEntry> entries;
    std::vector<bool> iconic;
    for (int n = 1; n <= kEntriesMax; ++n) {
        std::optional<std::string> text = plat::profile_find(f, plan.section, FolderKey(n));
        // The first missing number ends the search, so entries after a gap are not opened.
        if (!text) break;
        // Set before the empty check, so an empty entry is counted although it is not opened.
        plan.entries = n;
        FolderEntry e;
        const Parsed p = parse(*text, &e, s.columns);
        if (p.result == kListEmpty) continue;
        const bool showRead = p.fields >= 10;
        // Must be worked out before a short entry is reset below, because the reset puts the show
        // command back to 1. A short entry that was iconic thus still opens in the first pass.
        const bool isIconic = showRead && e.showCommand == 2;
        if (p.result == kListShort) {
            // Opened once, at the default place with the default columns.
            FolderEntry d;
            d.folder = e.folder;
            d.columns = s.columns;
            e = d;
        }
        entries.push_back(e);
        iconic.push_back(isIconic);
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (iconic[i]) plan.open.push_back(entries[i]);
    // With entries 1 to 4, of which 2 and 4 are iconic, the order becomes 2, 4, 3, 1. The index is
    // unsigned, so it is tested before it is lowered.
    for (size_t i = entries.size(); i-- > 0;)
        if (!iconic[i]) plan.open.push_back(entries[i]);
    return plan;
}

} // namespace settings
