#include "settings/profile.h"

#include "platform_testing/scratch_dir.h"

#include <gtest/gtest.h>

using plat::testing::ScratchDir;

namespace {

using namespace settings;

const char* const kInTray =
    "2,10,10,400,300,-1,-1,-1,-1,1,8,0,200,100,150,70,40,80,30,1,2,4,5,6,7,8,3,";

TEST(ParseNumberList, FolderEntries) {
    FolderEntry e;
    ASSERT_EQ(ParseNumberList(kInTray, &e), kListParsed);
    EXPECT_EQ(e.folder, 2);
    EXPECT_EQ(e.normal.right, 400);
    EXPECT_EQ(e.minimised.x, -1);
    EXPECT_EQ(e.showCommand, 1);
    EXPECT_EQ(FormatFolderEntry(e), kInTray);

    // Blanks and tabs separate as commas do.
    ASSERT_EQ(ParseNumberList("40 1\t2 3 4 5 6 7 8 3 0", &e), kListParsed);
    EXPECT_EQ(e.folder, 40);
    EXPECT_EQ(e.showCommand, 3);
    EXPECT_EQ(e.columns.widths, FolderColumns{}.widths);

    EXPECT_EQ(ParseNumberList("", &e), kListEmpty);
    EXPECT_EQ(ParseNumberList(" , ,", &e), kListEmpty);

    FolderEntry cut;
    EXPECT_EQ(ParseNumberList("7,11,12", &cut), kListShort);
    EXPECT_EQ(cut.folder, 7);
    EXPECT_EQ(cut.normal.left, 11);
    EXPECT_EQ(cut.normal.top, 12);
    EXPECT_EQ(cut.normal.right, -32768);

    EXPECT_EQ(ParseNumberList("7,1,2,3,4,-1,-1,-1,-1,2,8,1,2,3", &cut), kListShort);
    EXPECT_EQ(cut.columns.widths, FolderColumns{}.widths);
}

TEST(ParseNumberList, ColumnsGivenInPart) {
    FolderColumns defaults;
    struct Case {
        const char* text;
        std::array<int32_t, 8> widths, positions;
        bool replaced;
    } cases[] = {
        // Three given, the rest from the defaults.
        {"3,0,0,0,0,0,0,0,0,1,3,5,6,7,1,2,4,",
         {5, 6, 7, 150, 70, 40, 80, 30},
         {1, 2, 4, 5, 6, 7, 8, 3},
         false},
        // A default position met earlier moves those columns up: 3 is taken at the
        // third column, so columns 3..7 go up, which leaves no permutation.
        {"3,0,0,0,0,0,0,0,0,1,3,5,6,7,1,2,3,", defaults.widths, defaults.positions, true},
        // One column at position 2: the shifts end in position 9.
        {"3,0,0,0,0,0,0,0,0,1,1,9,2,", defaults.widths, defaults.positions, true},
    };
    for (const Case& c : cases) {
        FolderEntry e;
        bool replaced = false;
        ASSERT_EQ(ParseNumberList(c.text, &e, defaults, &replaced), kListParsed) << c.text;
        EXPECT_EQ(replaced, c.replaced) << c.text;
        if (!c.replaced) {
            EXPECT_EQ(e.columns.widths, c.widths) << c.text;
            EXPECT_EQ(e.columns.positions, c.positions) << c.text;
        } else {
            EXPECT_EQ(e.columns.widths, defaults.widths) << c.text;
            EXPECT_EQ(e.columns.positions, defaults.positions) << c.text;
        }
        EXPECT_EQ(e.showCommand, 1);
    }
}

TEST(MainWindow, FiveNumbersOrNone) {
    std::optional<MainWindowEntry> m = ParseMainWindow("10,20,800,600,3,");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rect.right, 800);
    EXPECT_EQ(m->showCommand, 3);
    EXPECT_EQ(FormatMainWindow(*m), "10,20,800,600,3,");
    EXPECT_FALSE(ParseMainWindow("10,20,800,600"));
    EXPECT_FALSE(ParseMainWindow(""));
}

TEST(Desktop, TwoPassesOpenIconsFirstAndFolder1OnTop) {
    ScratchDir s{"settings_test"};
    const std::string file = s.write(
        "T.INI",
        "[Layout]\nMainWindow=0,0,640,480,1,\nFolder1=2,0,0,100,100,-1,-1,-1,-1,1,0,\n"
        "[User.bo]\n"
        "MainWindow=5,5,900,700,3,\n"
        "Folder1=2,10,10,400,300,-1,-1,-1,-1,1,8,0,200,100,150,70,40,80,30,1,2,4,5,6,7,8,3,\n"
        "Folder2=3,0,0,10,10,100,500,-1,-1,2,0,\n"
        "Folder3=40,20,20,300,200,-1,-1,-1,-1,3,0,\n"
        "Folder4=\n"
        "Folder5=9,1,1,2,2,-1,-1,-1,-1,2\n"
        "Folder6=11,1,1\n"
        "[User.ulla]\nFolder1=3,1,1,1,1,-1,-1,-1,-1,1,0,\n");
    ClientSettings c = ReadProfileFile(file);
    ReadUserSettings(c, "bo");
    DesktopPlan p = PlanDesktop(c);
    EXPECT_EQ(p.section, "User.bo");
    ASSERT_TRUE(p.mainWindow);
    EXPECT_EQ(p.mainWindow->showCommand, 3);
    EXPECT_EQ(p.entries, 6);
    std::vector<int32_t> order;
    for (const FolderEntry& e : p.open)
        order.push_back(e.folder);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 9, 11, 40, 2}));
    EXPECT_EQ(p.open[0].minimised.y, 500);
    EXPECT_EQ(p.open[0].showCommand, 2);
    // Cut short after its show command: default place, show command 1.
    EXPECT_EQ(p.open[1].showCommand, 1);
    EXPECT_EQ(p.open[1].normal.left, -32768);
    EXPECT_EQ(p.open[2].showCommand, 1);
    EXPECT_EQ(p.open[3].showCommand, 3);

    // Without a MainWindow of its own the user gets the whole [Layout].
    ReadUserSettings(c, "ulla");
    p = PlanDesktop(c);
    EXPECT_EQ(p.section, "Layout");
    ASSERT_EQ(p.open.size(), 1u);
    EXPECT_EQ(p.open[0].folder, 2);
    EXPECT_EQ(p.mainWindow->rect.right, 640);
    EXPECT_EQ(FolderKey(12), "Folder12");
}

} // namespace
