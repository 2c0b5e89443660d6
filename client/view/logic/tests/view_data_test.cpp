/*
 * Runs the view's display and naming helpers over tables of inputs and expected results, with no
 * window or message store. A loop feeds the rows of a table to one helper, and the failure text
 * names the row by its label or input. The rows sit at the edges of the rules, such as a size
 * limit or the end of a list, so a changed rule shows up as one failing row.
 */
#include "view/view_data.h"

#include <gtest/gtest.h>

namespace {

using namespace view;

TEST(ViewData, DocumentButtonsAndFirstText) {
    struct Case {
        const char* what;
        std::vector<PartSummary> parts;
        bool buttons;
        bool firstAsText;
    };
    // The buttons depend on size as well as type: a single text part of 45000 bytes has none, one
    // of 45001 has them, and both are still shown as text. A text part with a type name counts as
    // a document.
    const Case cases[] = {
        {"one small text part", {{PartIa5Text, 45000, "", false}}, false, true},
        {"one text part over 45000 bytes", {{PartIa5Text, 45001, "", false}}, true, true},
        {"text and an attachment",
         {{PartIa5Text, 10, "", false}, {PartData, 10, "", false}},
         true,
         true},
        {"forwarded message first", {{PartForwarded, 10, "", false}}, true, false},
        {"data part", {{PartData, 10, "", false}}, true, false},
        {"text with a document type name", {{PartTextFile, 10, "Rich text", false}}, true, false},
        {"teletex text", {{PartTeletex, 10, "", false}}, false, true},
        {"no parts", {}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowsDocumentButtons(c.parts), c.buttons) << c.what;
        EXPECT_EQ(ShowsFirstPartAsText(c.parts), c.firstAsText) << c.what;
    }
}

TEST(ViewData, BitmapNames) {
    // The flag picks BMOLE2 for a data part but not for a telex part, and an unknown type such as
    // 70000 falls back to BMBINARY.
    const std::pair<PartSummary, const char*> cases[] = {
        {{PartIa5Text, 0, "", false}, "BMTEXT"},
        {{PartTeletex, 0, "", false}, "BMTEXT"},
        {{PartTeletex13, 0, "", false}, "BMTEXT"},
        {{PartTextFile, 0, "", false}, "BMTEXT"},
        {{PartForwarded, 0, "", false}, "BMIPMESSAGE"},
        {{PartData, 0, "", true}, "BMOLE2"},
        {{PartData, 0, "", false}, "BMBINARY"},
        {{PartTelex, 0, "", true}, "BMBINARY"},
        {{70000, 0, "", false}, "BMBINARY"},
    };
    for (const auto& [part, name] : cases)
        EXPECT_STREQ(PartBitmapName(part), name) << part.type;
}

TEST(ViewData, LineEndsAcrossPieces) {
    struct Case {
        std::vector<std::string> pieces;
        std::string shown;
    };
    // A line end may be split between pieces: after "a\r" the converter must remember the \r, or
    // "\nb" would gain a second one. A \r with no \n after it stays as it is.
    const Case cases[] = {
        {{"a\nb\n"}, "a\r\nb\r\n"},
        {{"a\r\nb"}, "a\r\nb"},
        {{"a\r", "\nb"}, "a\r\nb"},
        {{"a", "\n", "\n"}, "a\r\n\r\n"},
        {{"\n\n"}, "\r\n\r\n"},
        {{"a\rb"}, "a\rb"},
        {{""}, ""},
    };
    for (const Case& c : cases) {
        // The converter carries state from piece to piece, so each case starts with a new one.
        EditLineEnds e;
        std::string out;
        for (const std::string& p : c.pieces)
            out += e.Convert(p);
        EXPECT_EQ(out, c.shown);
    }
}

TEST(ViewData, SaveNames) {
    struct Case {
        const char* subject;
        int index;
        const char* extension;
        int32_t type;
        const char* name;
    };
    // The subject gives at most six characters, with colon, space and slash turned into
    // underscores, and the index gives two digits: "Re: a/b" with 3 becomes "Re__a_03". An empty
    // extension is chosen from the part type, and a missing dot is added.
    const Case cases[] = {
        {"Offert 2", 1, ".doc", PartData, "Offert01.doc"},
        {"Offert 2", 0, "", PartIa5Text, "Offert00.txt"},
        {"Offert 2", 2, "", PartData, "Offert02.bin"},
        {"Re: a/b", 3, "", PartTextFile, "Re__a_03.txt"},
        {"Möte", 12, "xls", PartData, "Möte12.xls"},
        {"", 0, "", PartTeletex, "00.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultSaveName(c.subject, c.index, c.extension, c.type), c.name) << c.subject;
    // The subject is cut after 20 characters, here in the middle of "rubrik".
    EXPECT_EQ(SaveDialogTitle("Spara som fil", "En mycket lång rubrik som fortsätter"),
              "Spara som fil: [En mycket lång rubri]");
}

TEST(ViewData, ExecutableExtensions) {
    // Case, a missing first dot and a trailing dot or space make no difference, but the whole
    // extension must match, so ".exel" is false.
    const std::pair<const char*, bool> cases[] = {
        {".exe", true},  {".EXE", true},  {"exe", true},  {".com", true},   {".bat", true},
        {".cmd", true},  {".pif", true},  {".scr", true}, {".lnk", true},   {".vbs", true},
        {".js", true},   {".wsf", true},  {".hta", true}, {".exe.", true},  {".exe ", true},
        {".txt", false}, {".doc", false}, {"", false},    {".exel", false}, {".pdf", false},
    };
    for (const auto& [ext, runs] : cases)
        EXPECT_EQ(IsExecutableExtension(ext), runs) << ext;
}

TEST(ViewData, TypedCommands) {
    EXPECT_EQ(TypedCommand("notepad"), "notepad %s");
    EXPECT_EQ(TypedCommand("notepad /a %s"), "notepad /a %s");
}

TEST(ViewData, StepThroughTheFolderList) {
    struct Case {
        const char* what;
        int row, direction, rowCount;
        std::vector<int> selected;
        int next;
    };
    // With several rows selected the step goes to the nearest selected row in that direction, even
    // from row 5, which is not one of them. With one or none it goes to the neighbour. No target
    // gives -1.
    const Case cases[] = {
        {"next neighbour", 2, 1, 5, {2}, 3},
        {"previous neighbour", 2, -1, 5, {}, 1},
        {"past the end", 4, 1, 5, {4}, -1},
        {"before the start", 0, -1, 5, {0}, -1},
        {"three selected, next", 1, 1, 9, {1, 4, 7}, 4},
        {"three selected, next again", 4, 1, 9, {1, 4, 7}, 7},
        {"three selected, after the last", 7, 1, 9, {1, 4, 7}, -1},
        {"three selected, previous", 7, -1, 9, {1, 4, 7}, 4},
        {"row not itself selected", 5, -1, 9, {1, 4, 7}, 4},
        {"empty list", 0, 1, 0, {}, -1},
        {"no direction", 2, 0, 5, {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepRow(c.row, c.direction, c.rowCount, c.selected), c.next) << c.what;
}

} // namespace
