// The printed page: header block, wrapped text and page breaks, laid out on
// an abstract surface so that the same code prints to a printer's device
// context and to a test's recorder. All positions are device units.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace view {

// What the layout draws on. A page is started before the first thing drawn
// on it; EndPage closes it.
class PrintSurface {
  public:
    virtual ~PrintSurface() = default;
    virtual int TextWidth(const std::string& text, bool bold) = 0;
    virtual void Text(int x, int y, const std::string& text, bool bold) = 0;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    virtual void StartPage() = 0;
    virtual void EndPage() = 0;
};

// "PrintHeader" levels.
enum : int { kHeaderNone = 0, kHeaderSmall = 1, kHeaderLarge = 2, kHeaderVeryLarge = 3 };

// Layout state of one print command: w and h are the width and height of
// "A" in the normal font.
class PrintLayout {
  public:
    PrintLayout(PrintSurface& surface, int w, int h, int pageWidth, int pageHeight);

    int w() const { return w_; }
    int h() const { return h_; }
    int y() const { return y_; }
    int page() const { return page_; }
    int pageWidth() const { return pageWidth_; }
    // The width a body line may take, from x = 7w.
    int BodyWidth() const { return pageWidth_ - 9 * w_; }

    void Text(int x, const std::string& text, bool bold = false);
    void NewLine(int lines = 1) { y_ += lines * h_; }
    void HalfLine() { y_ += h_ / 2; }
    void Separator();
    // Prints the page number and ends the page when it is full or when
    // forced; a page with nothing on it is not ended.
    void NextPageIfFull(bool force);
    // A value at x; what does not fit before pageWidth - 2w goes to the
    // following lines, cut inside a word when it must be.
    void PrintWrappedValue(int x, const std::string& text);
    // A body line at x = 7w, then a new page when the page is full.
    void BodyLine(const std::string& text);
    // Ends the last page, if one is open, with its number.
    void Finish();

    // The longest prefix of text that fits width (at least one character).
    size_t FittingPrefix(const std::string& text, int width, bool bold = false);
    bool Fits(const std::string& text, int width, bool bold = false) {
        return surface_.TextWidth(text, bold) <= width;
    }

  private:
    void EnsurePage();
    PrintSurface& surface_;
    int w_, h_, pageWidth_, pageHeight_;
    int y_;
    int page_ = 1;
    bool pageOpen_ = false;
};

// The word wrapping of a text part, fed in chunks: CR is ignored; at a LF,
// blank, tab or "-" the line is measured and broken at the previous break
// character when too wide; a word too long for a line is broken at the last
// character that fits; a LF ends the line.
class TextPartPrinter {
  public:
    explicit TextPartPrinter(PrintLayout& layout) : layout_(layout) {}
    void Feed(const std::string& chunk);
    void Finish();

  private:
    void Measure(bool endOfLine);
    PrintLayout& layout_;
    std::string line_;
};

// Lines of a letter being written: each line longer than the body width is
// printed in pieces.
void PrintDraftLines(PrintLayout& layout, const std::vector<std::string>& lines);

struct PrintedRecipient {
    std::string label;   // "Till:", "Kopia Du:"
    std::string name;    // name in clear, or the address in form 2
    std::string address; // the address in form 1
};

// The texts of a message's header block, prepared by the caller.
struct MessageHeaderText {
    std::string userName;
    std::string subject;
    bool received = false; // "Från:" rather than "Till:"
    std::string sender;
    std::string originator; // level 2 and up, received messages; "" none
    int32_t recipientCount = 0;
    int32_t documentCount = 0;
    int importance = 1, priority = 0, sensitivity = 0;
    std::string submission;
    std::vector<std::string> messageIdLines; // each printed by PrintWrappedValue
    std::string mtsId;
    std::vector<PrintedRecipient> recipients;
};

void PrintMessageHeader(PrintLayout& layout, int level, const MessageHeaderText& header);

struct DraftHeaderText {
    std::string userName, subject, recipients;
    int priority = 0;
};
void PrintDraftHeader(PrintLayout& layout, int level, const DraftHeaderText& header);

// Texts of the printed header.
const char* ImportanceText(int importance); // "Låg", "Normal", "Viktigt"
const char* PriorityText(int priority);     // "Normal", "Låg", "Hög"
const char* SensitivityText(int sensitivity);
extern const char* const kUnknownFormatLine;

} // namespace view
