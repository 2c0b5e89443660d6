// A document's text as the view window shows and prints it: the input's
// first line is taken as an extension, the rest as the document, which has
// its line ends converted and is word-wrapped onto pages.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "view/print_layout.h"
#include "view/view_data.h"

namespace {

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
    size_t cut = input.find('\n');
    std::string line = input.substr(0, cut);
    std::string document = cut == std::string::npos ? "" : input.substr(cut + 1);

    view::EditLineEnds ends;
    std::string shown = ends.Convert(document);
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == '\n' && (i == 0 || shown[i - 1] != '\r')) std::abort();

    NullSurface surface;
    view::PrintLayout layout(surface, 7, 12, 7 * 40, 12 * 20);
    view::TextPartPrinter printer(layout);
    printer.Feed(document);
    printer.Finish();
    layout.Finish();
    (void)view::IsExecutableExtension(line);
    return 0;
}
