// The masked date-and-time entry field: a text of fixed positions and input
// positions, always overwritten, with each two-digit field checked when its
// second digit is typed.
#include "mail/dates.h"

#include <cctype>

namespace mail {

// Builds template_ and text_ in step, one character each per mask character. Later edits overwrite
// in place, so the two keep the same length and a position means the same in both. Caret 0 is an
// input position because the mask starts with a digit.
void DateEditField::SetUp(const IntlSettings& intl) {
    m_ = BuildDateTimeMask(intl);
    template_.clear();
    text_.clear();
    for (char c : m_.mask) {
        const bool input = c == '9' || c == 'X' || c == 'x' || c == '?';
        template_ += input ? (c == '9' ? '9' : 'X') : c;
        text_ += input ? ' ' : c;
    }
    caret_ = 0;
}

bool DateEditField::IsInputPosition(int pos) const {
    return pos >= 0 && pos < static_cast<int>(template_.size()) &&
           (template_[pos] == '9' || template_[pos] == 'X');
}

int DateEditField::NextInput(int from) const {
    int p = from;
    while (p < static_cast<int>(template_.size()) && !IsInputPosition(p))
        ++p;
    return p;
}

void DateEditField::Home() {
    caret_ = 0;
}

void DateEditField::End() {
    // The caret may stand one past the last character; typing and Delete are refused there.
    caret_ = static_cast<int>(text_.size());
}

bool DateEditField::StepLeft() {
    for (int p = caret_ - 1; p >= 0; --p)
        if (IsInputPosition(p)) {
            caret_ = p;
            return true;
        }
    return false;
}

// From the last input position the caret goes to the end of the text and the call still succeeds;
// the next call returns false.
bool DateEditField::StepRight() {
    if (caret_ >= static_cast<int>(text_.size())) return false;
    caret_ = NextInput(caret_ + 1);
    return true;
}

bool DateEditField::Backspace() {
    for (int p = caret_ - 1; p >= 0; --p)
        if (IsInputPosition(p)) {
            caret_ = p;
            text_[p] = ' ';
            return true;
        }
    return false;
}

// StepRight goes to the next input position, or the end, and Backspace comes back to the one just
// left and blanks it. The caret thus ends where it began, and nothing after it moves up.
bool DateEditField::DeleteAtCaret() {
    if (caret_ >= static_cast<int>(text_.size())) return false;
    StepRight();
    Backspace();
    return true;
}

bool DateEditField::TypeBlank() {
    if (!IsInputPosition(caret_)) return false;
    text_[caret_] = ' ';
    caret_ = NextInput(caret_ + 1);
    return true;
}

// The two digits of the field ending at fieldEnd, in candidate.
bool DateEditField::CheckField(int fieldEnd, const std::string& candidate) const {
    const char a = candidate[fieldEnd - 2], b = candidate[fieldEnd - 1];
    if (!std::isdigit(static_cast<unsigned char>(a)) ||
        !std::isdigit(static_cast<unsigned char>(b)))
        return true; // checked when both are there
    const int v = (a - '0') * 10 + (b - '0');
    const bool first = fieldEnd == m_.dateField1End;
    // The year is not checked, nor the day against its month: 31 passes for February here, and
    // ParseDateTimeText refuses it.
    if (first || fieldEnd == m_.dateField2End) {
        // day-first: day, month; month-first: month, day; year-first: month, day
        const bool isMonth = m_.order == 1 ? !first : first;
        return isMonth ? v >= 1 && v <= 12 : v >= 1 && v <= 31;
    }
    // These limits match those of ParseDateTimeText: 0 to 23, or 0 to 12 on the 12-hour clock.
    if (fieldEnd == m_.hoursEnd) return m_.clock == 1 ? v <= 23 : v <= 12;
    if (fieldEnd == m_.minutesEnd) return v <= 59;
    return true;
}

bool DateEditField::TypeChar(char typed) {
    if (caret_ >= static_cast<int>(text_.size()) || !IsInputPosition(caret_)) return false;
    char c = typed;
    // The character at minutesEnd is a fixed blank, already refused above, so at is 0 or 1.
    // Letters are stored in upper case.
    if (caret_ >= m_.minutesEnd) {
        // the AM/PM letters: one of the two texts' letter at this place
        const size_t at = static_cast<size_t>(caret_ - (m_.minutesEnd + 1));
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)));
        auto letter = [&](const std::string& s) {
            return at < s.size()
                       ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[at])))
                       : '\0';
        };
        // letter gives NUL past the end of a short text; without the first test a typed NUL would
        // match it.
        if (c == '\0' || (c != letter(m_.am) && c != letter(m_.pm))) return false;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
        return false;
    } else {
        // The digit is tried in a copy, so a refused one leaves both text and caret alone.
        std::string candidate = text_;
        candidate[caret_] = c;
        const int end = caret_ + 1;
        // Only the last digit of a field triggers the check. In "99/99/99 99:99 XX" these ends are
        // 2, 5, 11 and 14.
        if ((end == m_.dateField1End || end == m_.dateField2End || end == m_.hoursEnd ||
             end == m_.minutesEnd) &&
            !CheckField(end, candidate))
            return false;
    }
    text_[caret_] = c;
    caret_ = NextInput(caret_ + 1);
    return true;
}

} // namespace mail
