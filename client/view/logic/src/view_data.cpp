/*
 * Decides from a message's parts, subject and selection what the view window shows, proposes and
 * steps to. The results depend on the arguments alone, except in EditLineEnds, which remembers one
 * flag between calls and so needs a fresh object for each part and the pieces in order.
 */
#include "view/view_data.h"

#include <cstdio>

namespace view {
namespace {

std::string Lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Letters and digits of Windows-1252 (the accented letters count).
bool IsLetterOrDigit(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // From 0xC0 up Windows-1252 holds letters, apart from the multiplication sign at 0xD7 and the
    // division sign at 0xF7.
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

} // namespace

bool IsTextPart(int32_t type) {
    return type == PartIa5Text || type == PartTeletex || type == PartTeletex13 ||
           type == PartTextFile;
}

bool ShowsDocumentButtons(const std::vector<PartSummary>& parts) {
    if (parts.empty()) return false;
    const PartSummary& first = parts[0];
    // A size of exactly 45000 does not yet count as large.
    return parts.size() > 1 || first.size > kViewTextLimit || first.type == PartForwarded ||
           first.type == PartData || !first.typeName.empty();
}

bool ShowsFirstPartAsText(const std::vector<PartSummary>& parts) {
    return !parts.empty() && IsTextPart(parts[0].type) && parts[0].typeName.empty();
}

const char* PartBitmapName(const PartSummary& part) {
    if (IsTextPart(part.type)) return "BMTEXT";
    if (part.type == PartForwarded) return "BMIPMESSAGE";
    if (part.type == PartData && part.ole2) return "BMOLE2";
    return "BMBINARY";
}

std::string EditLineEnds::Convert(const std::string& piece) {
    std::string out;
    out.reserve(piece.size() + piece.size() / 16 + 1);
    for (char c : piece) {
        // "a\nb" becomes "a\r\nb"; a CR that no LF follows stays alone. With "a\r" and "\nb" as
        // pieces, lastWasCr_ keeps the second from gaining another CR.
        if (c == '\n' && !lastWasCr_) out += '\r';
        out += c;
        lastWasCr_ = c == '\r';
    }
    return out;
}

std::string DefaultSaveName(const std::string& subject, int index, const std::string& extension,
                            int32_t type) {
    std::string name;
    // Subject "Re: Offert", index 3 and extension "doc" give "Re__Of03.doc"; an index of 100 takes
    // three digits.
    for (size_t i = 0; i < subject.size() && i < 6; ++i) {
        unsigned char c = static_cast<unsigned char>(subject[i]);
        name += IsLetterOrDigit(c) ? static_cast<char>(c) : '_';
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02d", index);
    name += number;
    if (!extension.empty())
        name += extension[0] == '.' ? extension : "." + extension;
    else
        name += IsTextPart(type) ? ".txt" : ".bin";
    return name;
}

std::string SaveDialogTitle(const std::string& base, const std::string& subject) {
    return base + ": [" + subject.substr(0, 20) + "]";
}

bool IsExecutableExtension(const std::string& extension) {
    static const char* const kRunnable[] = {".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".lnk",
                                            ".vbs", ".vbe", ".js",  ".jse", ".wsf", ".wsh", ".ps1",
                                            ".hta", ".msi", ".msc", ".reg", ".cpl", ".url"};
    std::string e = Lowered(extension);
    // Windows drops trailing dots and blanks from a file name, so "EXE. " must match as ".exe". An
    // extension of only such characters ends empty and matches nothing.
    while (!e.empty() && (e.back() == ' ' || e.back() == '.'))
        e.pop_back();
    if (!e.empty() && e[0] != '.') e.insert(0, ".");
    for (const char* r : kRunnable)
        if (e == r) return true;
    return false;
}

std::string TypedCommand(const std::string& text) {
    return text.find("%s") == std::string::npos ? text + " %s" : text;
}

int StepRow(int row, int direction, int rowCount, const std::vector<int>& selected) {
    if (direction != -1 && direction != 1) return -1;
    if (selected.size() <= 1) {
        int next = row + direction;
        return next >= 0 && next < rowCount ? next : -1;
    }
    // The list must ascend for the first hit to be the nearest; row itself need not be in it. With
    // 2, 5 and 9 selected, row 5 steps to 9 or 2, and row 9 forward gives -1.
    if (direction > 0) {
        for (int r : selected)
            if (r > row && r < rowCount) return r;
    } else {
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            if (*it < row && *it >= 0) return *it;
    }
    return -1;
}

} // namespace view
