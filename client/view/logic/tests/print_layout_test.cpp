/*
 * Checks wrapping, paging and header texts by drawing on a recorder that stores the calls in
 * order, then comparing texts, positions and counts. With 10 units a character and 20 a line the
 * expected breaks can be worked out by hand. The x of a text tells what it is: 30 a header label,
 * 70 a body line, 200 a header value, and 150 a page number on the 300-wide page. TextsAt relies
 * on this to keep page numbers out of the body lines.
 */
#include "view/print_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace view;

// Every character is 10 units wide; records what is drawn.
class Recorder : public PrintSurface {
  public:
    // For 'L' only the start point is kept; 'S' and 'E' carry no position.
    struct Op {
        char kind; // 'T' text, 'L' line, 'S' start page, 'E' end page
        int x, y;
        std::string text;
        bool bold;
    };
    int TextWidth(const std::string& text, bool) override {
        return 10 * static_cast<int>(text.size());
    }
    void Text(int x, int y, const std::string& text, bool bold) override {
        ops.push_back({'T', x, y, text, bold});
    }
    void Line(int x1, int y1, int, int) override { ops.push_back({'L', x1, y1, "", false}); }
    void StartPage() override { ops.push_back({'S', 0, 0, "", false}); }
    void EndPage() override { ops.push_back({'E', 0, 0, "", false}); }

    // Page numbers are among these texts once a page has ended, so the tests that compare this
    // list do so with the page still open.
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const Op& o : ops)
            if (o.kind == 'T') t.push_back(o.text);
        return t;
    }
    std::vector<std::string> TextsAt(int x) const {
        std::vector<std::string> t;
        for (const Op& o : ops)
            if (o.kind == 'T' && o.x == x) t.push_back(o.text);
        return t;
    }
    int Count(char kind) const {
        int n = 0;
        for (const Op& o : ops)
            n += o.kind == kind;
        return n;
    }
    std::vector<Op> ops;
};

constexpr int W = 10, H = 20;
// Body lines take 21 characters (page width 300 - 9w).
constexpr int kPageWidth = 300;
// A page holds 7 body lines (y from 20 while y <= 200 - 3h).
constexpr int kPageHeight = 200;

// Runs the whole path: the printer's Finish flushes a last line without LF, then the layout's
// Finish numbers and ends the open page. The caller can still look at the raw operations in r.
std::vector<std::string> PrintText(const std::vector<std::string>& chunks, Recorder* r) {
    PrintLayout layout(*r, W, H, kPageWidth, kPageHeight);
    TextPartPrinter p(layout);
    for (const std::string& c : chunks)
        p.Feed(c);
    p.Finish();
    layout.Finish();
    return r->TextsAt(7 * W);
}

TEST(PrintLayout, WrapsTextParts) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // Break characters stay at the end of the line they close, hence "alpha beta gamma " with its
    // blank. In the "ab" case the 30 y's fit neither after "ab " nor on a line alone, so they are
    // cut at 21 and the other 9 share a line with " cd".
    const Case cases[] = {
        {"short lines as they are", {"one\r\ntwo\n\nthree"}, {"one", "two", "three"}},
        {"break at the previous blank",
         {"alpha beta gamma delta epsilon"},
         {"alpha beta gamma ", "delta epsilon"}},
        {"break at a hyphen", {"aaaaaaaaaa-bbbbbbbbbbbbbbb"}, {"aaaaaaaaaa-", "bbbbbbbbbbbbbbb"}},
        {"long word cut where it stops fitting",
         {std::string(50, 'x')},
         {std::string(21, 'x'), std::string(21, 'x'), std::string(8, 'x')}},
        {"long word after a short one",
         {"ab " + std::string(30, 'y') + " cd"},
         {"ab ", std::string(21, 'y'), std::string(9, 'y') + " cd"}},
        {"long line ended by LF",
         {std::string(25, 'z') + "\nend"},
         {std::string(21, 'z'), "zzzz", "end"}},
        {"words split across chunks",
         {"alpha beta gam", "ma delta epsilon"},
         {"alpha beta gamma ", "delta epsilon"}},
        {"tabs break", {"aaaaaaaaaaaaaaaa\tbbbbbbbbbb"}, {"aaaaaaaaaaaaaaaa\t", "bbbbbbbbbb"}},
    };
    for (const Case& c : cases) {
        // Each case needs its own recorder, since operations pile up in ops.
        Recorder r;
        EXPECT_EQ(PrintText(c.chunks, &r), c.lines) << c.what;
    }
    // An empty line takes its line height.
    Recorder empty;
    PrintText({"one\n\nthree"}, &empty);
    ASSERT_EQ(empty.ops.size(), 5u); // start, two lines, the page number, end
    // The texts stand at 20 and 60: the blank line at 40 draws nothing but moves y.
    EXPECT_EQ(empty.ops[2].y, 3 * H);
    // Nothing is lost from a word far longer than any line.
    Recorder r;
    std::string huge(5000, 'q');
    std::string joined;
    // Without break characters the text is measured whenever 256 characters are held. Joining the
    // pieces, 238 lines of 21 and one of 2, shows that none is lost or repeated at those points.
    for (const std::string& l : PrintText({huge}, &r)) {
        EXPECT_LE(l.size(), 21u);
        joined += l;
    }
    EXPECT_EQ(joined, huge);
}

TEST(PrintLayout, PageBreaksAndNumbers) {
    Recorder r;
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "line" + std::to_string(i) + "\n";
    std::vector<std::string> lines = PrintText({text}, &r);
    ASSERT_EQ(lines.size(), 20u);
    // Twenty lines at seven a page make 7 + 7 + 6, so three pages.
    EXPECT_EQ(r.Count('S'), 3);
    EXPECT_EQ(r.Count('E'), 3);
    // Seven lines a page, then the page number at the foot, centred.
    std::vector<std::string> numbers;
    int onPage = 0;
    for (const Recorder::Op& o : r.ops) {
        if (o.kind == 'T' && o.x == 7 * W) {
            ++onPage;
            EXPECT_LE(o.y, kPageHeight - 3 * H);
        }
        if (o.kind == 'T' && o.x == kPageWidth / 2) {
            EXPECT_EQ(o.y, kPageHeight - H);
            numbers.push_back(o.text);
        }
        // The page number is drawn at another x, so onPage counts body lines alone and starts
        // again for the next page.
        if (o.kind == 'E') {
            EXPECT_LE(onPage, 7);
            onPage = 0;
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(PrintLayout, ForcedPageOnEmptyPageMakesNone) {
    Recorder r;
    PrintLayout layout(r, W, H, kPageWidth, kPageHeight);
    // No page is open yet, so this neither draws nor counts. After "x" the next forced call ends
    // page 1 and moves page() to 2; the last one and Finish find no open page.
    layout.NextPageIfFull(true);
    layout.BodyLine("x");
    layout.NextPageIfFull(true);
    layout.NextPageIfFull(true);
    layout.Finish();
    EXPECT_EQ(r.Count('S'), 1);
    EXPECT_EQ(r.Count('E'), 1);
    EXPECT_EQ(layout.page(), 2);
}

TEST(PrintLayout, WrappedValues) {
    Recorder r;
    PrintLayout layout(r, W, H, kPageWidth, kPageHeight);
    // From x = 20w a value has 300 - 20 - 200 = 80 units: 8 characters.
    layout.PrintWrappedValue(20 * W, "12345678");
    layout.PrintWrappedValue(20 * W, "123456789ABCDEFGHIJ");
    // The 19 characters split as 8, 8 and 3; no blank is looked for, unlike in body text.
    EXPECT_EQ(r.Texts(), (std::vector<std::string>{"12345678", "12345678", "9ABCDEFG", "HIJ"}));
    // Four lines from y = 20 end at 100.
    EXPECT_EQ(layout.y(), 5 * H);
}

// The three codes give words from different tables that cannot be confused: importance 2 is
// "Viktigt", priority 1 "Låg" and sensitivity 3 "Konfidentiellt".
MessageHeaderText SampleHeader() {
    MessageHeaderText m;
    m.userName = "Anna";
    m.subject = "Offert";
    m.received = true;
    m.sender = "Bo";
    m.originator = "G=Bo;S=Ek;";
    m.recipientCount = 2;
    m.documentCount = 3;
    m.importance = 2;
    m.priority = 1;
    m.sensitivity = 3;
    m.submission = "97-05-01   12:00";
    m.messageIdLines = {"local", "C=SE;"};
    m.mtsId = "mts1";
    m.recipients = {{"Till Du:", "Anna", "G=Anna;"}, {"Kopia:", "Cia", "G=Cia;"}};
    return m;
}

TEST(PrintLayout, HeaderLevels) {
    using V = std::vector<std::string>;
    const V small = {
        "Skrivet av:",     "Anna", "Ärende:", "Offert", "Från:", "Bo", "Tid för överföring:",
        "97-05-01   12:00"};
    const V large = {"Skrivet av:",
                     "Anna",
                     "Ärende:",
                     "Offert",
                     "Från:",
                     "Bo",
                     "G=Bo;S=Ek;",
                     "Antal mottagare:",
                     "2",
                     "Antal dokument:",
                     "3",
                     "Viktighet:",
                     "Viktigt",
                     "Prioritet:",
                     "Låg",
                     "Sekretess:",
                     "Konfidentiellt",
                     "Tid för överföring:",
                     "97-05-01   12:00"};
    // Level 3 only adds texts after those of level 2, the last of which is the submission time.
    V veryLarge = large;
    for (const char* t : {"Meddelande-ID:", "local", "C=SE;", "MTS ID:", "mts1", "Till Du:", "Anna",
                          "G=Anna;", "Kopia:", "Cia", "G=Cia;"})
        veryLarge.push_back(t);
    struct Case {
        int level;
        const V* texts;
        int separators;
    };
    const V none;
    const Case cases[] = {{0, &none, 0}, {1, &small, 1}, {2, &large, 1}, {3, &veryLarge, 1}};
    for (const Case& c : cases) {
        Recorder r;
        // The page is large enough that nothing wraps or breaks, so no page number gets among the
        // texts.
        PrintLayout layout(r, W, H, 2000, 4000);
        PrintMessageHeader(layout, c.level, SampleHeader());
        EXPECT_EQ(r.Texts(), *c.texts) << c.level;
        EXPECT_EQ(r.Count('L'), c.separators) << c.level;
        for (const Recorder::Op& o : r.ops)
            if (o.kind == 'T') {
                // Tests both directions at once: a label at 30 must be bold, and a text at another
                // x must not be.
                EXPECT_EQ(o.bold, o.x == 3 * W) << o.text;
            }
    }
    // A sent letter says "Till:" and has no originator line.
    MessageHeaderText sent = SampleHeader();
    sent.received = false;
    Recorder r;
    PrintLayout layout(r, W, H, 2000, 4000);
    PrintMessageHeader(layout, 2, sent);
    V texts = r.Texts();
    // Index 4 follows two pairs of label and value; the blank line between them draws no text.
    EXPECT_EQ(texts[4], "Till:");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "G=Bo;S=Ek;"), 0);
}

TEST(PrintLayout, OutOfRangeCodesPrintNothing) {
    // Codes one past the end and one below zero both give "" and not null, which the header code
    // could not turn into a std::string.
    EXPECT_STREQ(ImportanceText(3), "");
    EXPECT_STREQ(PriorityText(-1), "");
    EXPECT_STREQ(SensitivityText(4), "");
    EXPECT_STREQ(SensitivityText(2), "Privat");
}

TEST(PrintLayout, DraftLinesAndHeader) {
    Recorder r;
    // Twice the usual height keeps header and body on one page: y reaches 210 after the last line,
    // past the 140 where a 200-high page is full.
    PrintLayout layout(r, W, H, kPageWidth, 2 * kPageHeight);
    PrintDraftHeader(layout, 2, {"Anna", "Hej", "Bo; Cia", 2});
    PrintDraftLines(layout, {"kort", std::string(30, 'd')});
    std::vector<std::string> body = r.TextsAt(7 * W);
    EXPECT_EQ(body, (std::vector<std::string>{"kort", std::string(21, 'd'), std::string(9, 'd')}));
    std::vector<std::string> labels = r.TextsAt(3 * W);
    EXPECT_EQ(labels, (std::vector<std::string>{"Skrivet av:", "Ärende:", "Till:", "Prioritet:"}));
    EXPECT_EQ(r.Count('E'), 1); // the forced page at the end
}

} // namespace
