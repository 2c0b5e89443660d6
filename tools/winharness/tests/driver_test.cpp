// The window driver against another program: the showcase's table, read
// through a buffer in its process.
#include <gtest/gtest.h>

#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

// The expected rows, their number and the caption repeat what winshow's own source fills in, so a
// change there needs the same change here.
TEST(WindowDriverTest, ReadsAnotherProgramsWindowsAndTableRows) {
    std::string dir = winharness::ProgramDir();
    winharness::Program p;
    // The 30 makes winshow close itself after 30 seconds, even when nothing ends it sooner.
    ASSERT_TRUE(p.Start(dir + "winshow.exe", "table 30", dir));
    HWND frame = p.FindWindowOf("WinShowFrame", "Inkorgen", 20000);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(winharness::Text(frame), "Inkorgen");
    // 100 is the id that FillTable gives the table.
    HWND table = GetDlgItem(frame, 100);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(winharness::TableRowCount(table), 7);
    std::vector<std::string> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back(winharness::TableRowText(p.handle(), table, i));
    EXPECT_EQ(rows[0], "Åsa Öberg\tMöte på fredag\t12/21/26 09:15 AM\t2");
    EXPECT_EQ(rows[6], "Lena Ek\tFörslag till nytt schema\t12/24/26 07:58 AM\t7");
    // Rows 0 to 6 exist, so 7 and -1 lie just outside either end.
    EXPECT_EQ(winharness::TableRowText(p.handle(), table, 7), "");
    EXPECT_EQ(winharness::TableRowText(p.handle(), table, -1), "");
    p.Kill();
}

} // namespace
