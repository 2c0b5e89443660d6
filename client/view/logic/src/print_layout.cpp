/*
 * Lays text out from top to bottom on a drawing surface, keeping one current height, y_, which
 * drawing text leaves alone and the line steps move. A page is opened by the first thing drawn on
 * it and closed in NextPageIfFull, which also draws its number. Body text arrives in chunks at
 * TextPartPrinter, which holds the unfinished line and hands fitting pieces to BodyLine. After the
 * last Feed, the printer's Finish must come before the layout's Finish.
 */
#include "view/print_layout.h"

namespace view {
namespace {

const char* const kWrittenBy = "Skrivet av:";
const char* const kFrom = "Från:";
const char* const kTo = "Till:";
const char* const kSubject = "Ärende:";
const char* const kRecipientCount = "Antal mottagare:";
const char* const kDocumentCount = "Antal dokument:";
const char* const kPriority = "Prioritet:";
const char* const kSensitivity = "Sekretess:";
const char* const kImportance = "Viktighet:";
const char* const kSubmitted = "Tid för överföring:";
const char* const kMessageId = "Meddelande-ID:";
const char* const kMtsId = "MTS ID:";

// Characters collected before a line without break characters is measured.
constexpr size_t kUnbrokenMeasure = 256;

bool IsBreak(char c) {
    return c == ' ' || c == '\t' || c == '-';
}

// A code outside 0 to n - 1 gives an empty text, so the header keeps its label with nothing beside
// it.
const char* Pick(const char* const* texts, int n, int i) {
    return i >= 0 && i < n ? texts[i] : "";
}

// PrintWrappedValue makes the step to the next line, even for an empty value, so no NewLine
// belongs here.
void HeaderLine(PrintLayout& l, const char* label, const std::string& value) {
    l.Text(3 * l.w(), label, true);
    l.PrintWrappedValue(20 * l.w(), value);
}

} // namespace

const char* const kUnknownFormatLine =
    "Det går inte att skriva ut ett dokument vars format är okänt:";

const char* ImportanceText(int i) {
    static const char* const t[] = {"Låg", "Normal", "Viktigt"};
    return Pick(t, 3, i);
}
const char* PriorityText(int i) {
    // Not in rank order: 0 is normal, 1 low and 2 high, whereas importance 1 is normal.
    static const char* const t[] = {"Normal", "Låg", "Hög"};
    return Pick(t, 3, i);
}
const char* SensitivityText(int i) {
    static const char* const t[] = {"Ingen", "Personligt", "Privat", "Konfidentiellt"};
    return Pick(t, 4, i);
}

// A w or h of zero or less becomes 1, so that a line step has a height. y_ is set from h_, which
// must stay declared before it.
PrintLayout::PrintLayout(PrintSurface& surface, int w, int h, int pageWidth, int pageHeight)
    : surface_(surface), w_(w > 0 ? w : 1), h_(h > 0 ? h : 1), pageWidth_(pageWidth),
      pageHeight_(pageHeight), y_(h_) {}

void PrintLayout::EnsurePage() {
    if (pageOpen_) return;
    surface_.StartPage();
    pageOpen_ = true;
}

void PrintLayout::Text(int x, const std::string& text, bool bold) {
    EnsurePage();
    // An empty text still opens the page, so a page of blank body lines is numbered and ended too.
    if (!text.empty()) surface_.Text(x, y_, text, bold);
}

void PrintLayout::Separator() {
    EnsurePage();
    int at = y_ + h_ / 2;
    surface_.Line(3 * w_, at, pageWidth_ - 2 * w_, at);
    y_ += h_ / 2 + h_;
}

void PrintLayout::NextPageIfFull(bool force) {
    // With height 200 and h 20 the last body line starts at 140; at 160 the page ends, which keeps
    // the number at 180 clear.
    if (!force && y_ <= pageHeight_ - 3 * h_) return;
    if (pageOpen_) {
        surface_.Text(pageWidth_ / 2, pageHeight_ - h_, std::to_string(page_), false);
        surface_.EndPage();
        pageOpen_ = false;
        ++page_;
    }
    // Done even when no page was open, since NewLine can move y without opening one.
    y_ = h_;
}

void PrintLayout::Finish() {
    if (pageOpen_) NextPageIfFull(true);
}

size_t PrintLayout::FittingPrefix(const std::string& text, int width, bool bold) {
    size_t n = text.size();
    // Stops at one character even if that is too wide, so callers that erase the prefix get a
    // shorter text each time and their loops end.
    while (n > 1 && surface_.TextWidth(text.substr(0, n), bold) > width)
        --n;
    return n;
}

void PrintLayout::PrintWrappedValue(int x, const std::string& text) {
    int width = pageWidth_ - 2 * w_ - x;
    std::string rest = text;
    // An empty value still takes one line. The page is checked only between pieces; after the last
    // one that is left to the caller.
    do {
        size_t n = Fits(rest, width) ? rest.size() : FittingPrefix(rest, width);
        Text(x, rest.substr(0, n));
        NewLine();
        rest.erase(0, n);
        if (!rest.empty()) NextPageIfFull(false);
    } while (!rest.empty());
}

void PrintLayout::BodyLine(const std::string& text) {
    Text(7 * w_, text);
    NewLine();
    NextPageIfFull(false);
}

void TextPartPrinter::Measure(bool endOfLine) {
    int width = layout_.BodyWidth();
    while (!line_.empty() && !layout_.Fits(line_, width)) {
        // Break after the last break character that leaves a fitting first
        // line; a word too long for any line is cut where it stops fitting.
        size_t cut = std::string::npos;
        // Starts at the second last character: breaking after the last would keep the whole line,
        // already found too wide. With room for 21, "alpha beta gamma delta " (23) is cut after
        // "gamma ", at 17, and "delta " stays in line_.
        for (size_t i = line_.size() - 1; i-- > 0;)
            if (IsBreak(line_[i]) && layout_.Fits(line_.substr(0, i + 1), width)) {
                cut = i + 1;
                break;
            }
        if (cut == std::string::npos) cut = layout_.FittingPrefix(line_, width);
        layout_.BodyLine(line_.substr(0, cut));
        line_.erase(0, cut);
    }
    if (endOfLine) {
        layout_.BodyLine(line_);
        line_.clear();
    }
}

void TextPartPrinter::Feed(const std::string& chunk) {
    for (char c : chunk) {
        if (c == '\r') continue;
        if (c == '\n') {
            Measure(true);
            continue;
        }
        line_ += c;
        // Measuring at 256 keeps a word without breaks from piling up: with 21 to a line, 12
        // pieces are printed and 4 characters wait.
        if (IsBreak(c) || line_.size() >= kUnbrokenMeasure) Measure(false);
    }
}

void TextPartPrinter::Finish() {
    // Text that ended with a LF has left line_ empty, so no extra blank line is printed.
    if (!line_.empty()) Measure(true);
}

void PrintDraftLines(PrintLayout& layout, const std::vector<std::string>& lines) {
    int width = layout.BodyWidth();
    for (const std::string& whole : lines) {
        // At most 255 characters of a line are printed, cut where they stop fitting and not at a
        // blank.
        std::string rest = whole.substr(0, 255);
        do {
            size_t n = layout.Fits(rest, width) ? rest.size() : layout.FittingPrefix(rest, width);
            layout.BodyLine(rest.substr(0, n));
            rest.erase(0, n);
        } while (!rest.empty());
    }
    layout.NextPageIfFull(true);
}

void PrintMessageHeader(PrintLayout& l, int level, const MessageHeaderText& m) {
    if (level < kHeaderSmall) return;
    HeaderLine(l, kWrittenBy, m.userName);
    l.NewLine();
    HeaderLine(l, kSubject, m.subject);
    HeaderLine(l, m.received ? kFrom : kTo, m.sender);
    if (level >= kHeaderLarge) {
        if (m.received && !m.originator.empty()) l.PrintWrappedValue(20 * l.w(), m.originator);
        HeaderLine(l, kRecipientCount, std::to_string(m.recipientCount));
        HeaderLine(l, kDocumentCount, std::to_string(m.documentCount));
        HeaderLine(l, kImportance, ImportanceText(m.importance));
        HeaderLine(l, kPriority, PriorityText(m.priority));
        HeaderLine(l, kSensitivity, SensitivityText(m.sensitivity));
    }
    HeaderLine(l, kSubmitted, m.submission);
    if (level >= kHeaderVeryLarge) {
        l.Text(3 * l.w(), kMessageId, true);
        // With no id lines nothing else would step past the label, and the MTS ID label would
        // print over it.
        if (m.messageIdLines.empty()) l.NewLine();
        for (const std::string& part : m.messageIdLines)
            l.PrintWrappedValue(20 * l.w(), part);
        HeaderLine(l, kMtsId, m.mtsId);
        for (const PrintedRecipient& r : m.recipients) {
            l.Text(3 * l.w(), r.label, true);
            l.PrintWrappedValue(20 * l.w(), r.name);
            l.PrintWrappedValue(20 * l.w(), r.address);
            l.NextPageIfFull(false);
        }
    }
    l.Separator();
}

void PrintDraftHeader(PrintLayout& l, int level, const DraftHeaderText& d) {
    if (level < kHeaderSmall) return;
    HeaderLine(l, kWrittenBy, d.userName);
    l.NewLine();
    HeaderLine(l, kSubject, d.subject);
    HeaderLine(l, kTo, d.recipients);
    if (level >= kHeaderLarge) HeaderLine(l, kPriority, PriorityText(d.priority));
    l.Separator();
}

} // namespace view
