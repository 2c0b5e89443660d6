// The display of the main window: lines, counters and placement.
#include "runtime/shell.h"

#include "runtime_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> placedLines;
bool collect(const char* text, void*) {
    placedLines.push_back(text);
    return true;
}

std::vector<std::string> shownLines() {
    placedLines.clear();
    Disp_drawLines(collect, nullptr);
    return placedLines; // newest first
}

class Display : public ::testing::Test {
  protected:
    void SetUp() override {
        Disp_releaseAll();
        Shell_setBackend(ShellBackend{});
    }
    void TearDown() override { Disp_releaseAll(); }
};

TEST_F(Display, TextsBecomeLines) {
    using V = std::vector<std::string>;
    const struct {
        std::vector<const char*> texts;
        V lines;
    } cases[] = {
        {{"abc", "def\n"}, V{"abcdef"}},
        {{"one\ntwo\n"}, V{"two", "one"}},
        {{"open", "\n", "next"}, V{"next", "open"}},
        {{""}, V{}},
    };
    for (const auto& c : cases) {
        Disp_releaseAll();
        for (const char* t : c.texts)
            EXPECT_GE(Disp_printf("%s", t), 0);
        EXPECT_EQ(shownLines(), c.lines);
    }
    std::string tooLong(DISP_TEXT_MAX, 'x');
    EXPECT_EQ(Disp_printf("%s", tooLong.c_str()), -1);
}

TEST_F(Display, OnlyTheNewest35LinesStayAfterAPaint) {
    for (int i = 0; i < 40; ++i)
        Disp_printf("line %d\n", i);
    EXPECT_EQ(Disp_lineCount(), 40);
    auto first = shownLines();
    EXPECT_EQ(first.size(), 36u); // the 36th is drawn, then released
    EXPECT_EQ(first.front(), "line 39");
    EXPECT_EQ(Disp_lineCount(), DISP_KEPT_LINES);
    EXPECT_EQ(shownLines().back(), "line 5");
}

TEST_F(Display, LinesStayBoundedWhileNothingPaints) {
    for (int i = 0; i < 40000; ++i)
        Disp_printf("line %d\n", i);
    EXPECT_LE(Disp_lineCount(), DISP_LINES_MAX);
    EXPECT_GE(Disp_lineCount(), DISP_KEPT_LINES);
    auto lines = shownLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "line 39999");
}

TEST_F(Display, CounterLine) {
    Disp_countSent(120);
    Disp_countReceived(0);
    Disp_countReceived(7);
    std::string line = Disp_counterLine();
    EXPECT_EQ(line.size(), static_cast<size_t>(DISP_COUNTER_WIDTH));
    EXPECT_EQ(line.rfind("--- ", 0), 0u);
    EXPECT_NE(line.find(": 120 ------------ "), std::string::npos);
    EXPECT_NE(line.find(": 7 -"), std::string::npos);
    Disp_countSent(880);
    line = Disp_counterLine();
    EXPECT_NE(line.find(": 1000 -----------"), std::string::npos);
    EXPECT_EQ(Disp_bytesSent(), 1000u);
}

TEST(Placement, TextAndDefaults) {
    ShellPlacement p = Shell_defaultPlacement({0, 0, 800, 600}, 1);
    EXPECT_EQ(p.left, 100);
    EXPECT_EQ(p.top, 75);
    EXPECT_EQ(p.right, 700);
    EXPECT_EQ(p.bottom, 525);
    std::string text = Shell_formatPlacement(p);
    EXPECT_EQ(text,
              "length:44,flags:0,show:1,minX:0,minY:0,maxX:0,maxY:0,left:100,top:75,right:700,"
              "bottom:525");
    ShellPlacement q = Shell_defaultPlacement({0, 0, 800, 600}, 1);
    Shell_parsePlacement("length:44,flags:2,show:3,minX:-1,minY:-1", &q);
    EXPECT_EQ(q.flags, 2);
    EXPECT_EQ(q.show, 3);
    EXPECT_EQ(q.minY, -1);
    EXPECT_EQ(q.left, 100);
    Shell_parsePlacement("garbage", &q);
    EXPECT_EQ(q.flags, 2);
}

} // namespace
