// What the view-letter window shows, as portable logic: the body-part
// types, the document buttons, the text area's line ends, the names a
// saved document is offered under, and which parts are only opened with a
// program the user names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace view {

// Body-part types of a stored message.
enum : int32_t {
    PartIa5Text = 0,
    PartTelex = 1,
    PartTeletex = 5,
    PartForwarded = 9,
    PartTeletex13 = 13,
    PartData = 14,
    PartTextFile = 100,
};

// A part larger than this is not loaded into the text area.
constexpr int32_t kViewTextLimit = 45000;
// The chunks in which a part's content is read.
constexpr int32_t kPartChunk = 1024;
// Button ids of the document buttons: kFirstDocumentButton + part index.
constexpr int kFirstDocumentButton = 3000;
constexpr int kDocumentButtonMax = 1000;

bool IsTextPart(int32_t type); // 0, 5, 13, 100

// The fields of a body part that decide how the window shows it.
struct PartSummary {
    int32_t type = PartIa5Text;
    int32_t size = 0;
    std::string typeName; // the recognised document type name
    bool ole2 = false;
};

// Document buttons exist when there is more than one part, or the first
// part is large, forwarded, data or has a document type name.
bool ShowsDocumentButtons(const std::vector<PartSummary>& parts);
// The first part goes straight into the text area.
bool ShowsFirstPartAsText(const std::vector<PartSummary>& parts);
// "BMTEXT", "BMIPMESSAGE", "BMOLE2" or "BMBINARY".
const char* PartBitmapName(const PartSummary& part);

// LF to CR LF for the edit control, across the pieces of one part: a LF is
// given a CR unless a CR came just before it (also at the end of the
// previous piece).
class EditLineEnds {
  public:
    std::string Convert(const std::string& piece);

  private:
    bool lastWasCr_ = false;
};

// The name the save dialog proposes for part `index`: the subject's first
// six characters (any that is neither letter nor digit becomes "_"), the
// index as two digits, then the extension, else ".txt" or ".bin".
std::string DefaultSaveName(const std::string& subject, int index, const std::string& extension,
                            int32_t type);
// The save dialog's title: base + ": [" + the subject's first 20 characters + "]".
std::string SaveDialogTitle(const std::string& base, const std::string& subject);

// Extensions that run code when opened by their association (programs,
// batch files, links, scripts). Such a received part is only opened with a
// program the user names.
bool IsExecutableExtension(const std::string& extension);
// A command the DISPLAYUNKNOWN dialog took: " %s" appended when it has none.
std::string TypedCommand(const std::string& text);

// Stepping to the previous (-1) or next (+1) message of the folder list:
// with at most one selected row the neighbour of row, else the next
// selected row in that direction; -1 past either end.
int StepRow(int row, int direction, int rowCount, const std::vector<int>& selectedAscending);

} // namespace view
