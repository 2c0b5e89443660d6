// Magic lines and documents through the recogniser: the input's first line
// is tested as a magic line against the rest as the document, then the
// document is word-wrapped and its line ends converted.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "view/docmagic.h"
#include "view/print_layout.h"
#include "view/view_data.h"

namespace {

// Measures text at 7 units a character and draws nothing, so wrapping and paging run without a
// device.
class NullSurface : public view::PrintSurface {
  public:
    int TextWidth(const std::string& text, bool) override {
        return 7 * static_cast<int>(text.size());
    }
    void Text(int, int, const std::string&, bool) override {}
    void Line(int, int, int, int) override {}
    void StartPage() override { ++pages; }
    void EndPage() override {}
    int pages = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Without a LF cut is npos: the whole input becomes the line and the document stays empty.
    size_t cut = input.find('\n');
    std::string line = input.substr(0, cut);
    std::string document = cut == std::string::npos ? "" : input.substr(cut + 1);
    // The window starts as zeros and at most kMagicWindow bytes are copied in, so a short document
    // is followed by zeros and the last two bytes stay zero.
    uint8_t window[view::kMagicWindow + 2] = {};
    std::memcpy(window, document.data(), std::min(document.size(), view::kMagicWindow));
    for (bool classMode : {false, true})
        for (bool continuation : {false, true}) {
            view::MagicLine m;
            int r = view::MatchMagicLine(line, window, classMode, continuation, &m);
            if (r == view::kLineMatched && (m.fields.program.size() > view::kProgramMax ||
                                            m.fields.extension.size() > view::kExtensionMax ||
                                            m.fields.typeName.size() > view::kTypeNameMax ||
                                            m.pattern.size() > view::kMagicPatternMax))
                std::abort(); // nothing longer than the callers' buffers is taken
        }
    (void)view::ParseMagicNumber(line);

    view::EditLineEnds ends;
    std::string shown = ends.Convert(document);
    // Convert starts with no CR seen, so even a LF at index 0 must have been given one.
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == '\n' && (i == 0 || shown[i - 1] != '\r')) std::abort();

    NullSurface surface;
    // A body line has room for (280 - 63) / 7 = 31 characters and a page takes 17 lines: y runs
    // from 12 to 204 in steps of 12.
    view::PrintLayout layout(surface, 7, 12, 7 * 40, 12 * 20);
    view::TextPartPrinter printer(layout);
    printer.Feed(document);
    // Prints text left after the last LF; it must run before layout.Finish, which closes the page.
    printer.Finish();
    layout.Finish();
    (void)view::CommandForFile(line, "C:\\TEMP\\A B.TXT");
    (void)view::IsExecutableExtension(line);
    return 0;
}
