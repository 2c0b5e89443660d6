// The masked date and time entry field on a real edit control, typed into
// through the window harness, with WIN.INI [intl] of the cases.
#include <gtest/gtest.h>

#include <string>

#include "date_edit.h"
#include "platform/profile.h"
#include "winharness/harness.h"

namespace {

// Puts date and time settings into WIN.INI [intl], turns a real edit control into the masked field
// and compares the text it shows after simulated keystrokes. The [intl] entries outlive the test
// program, so the fixture reads them before a test and writes them back afterwards. Within a test
// the settings go in first, then the control is created and converted, and only then are
// characters sent and the window text read.
struct Intl {
    const char* iDate;
    const char* iTime;
    const char* sDate;
    const char* sTime;
    const char* sShortDate;
};

class DateEditTest : public ::testing::Test {
  protected:
    // saved_ is filled by position. TearDown walks the same keys in the same order, so a key added
    // to one list must be added to the other, or values return under the wrong names.
    void SetUp() override {
        for (const char* k :
             {"iDate", "iTime", "iTLZero", "sDate", "sTime", "s1159", "s2359", "sShortDate"})
            saved_.push_back(plat::profile_find("WIN.INI", "intl", k));
    }
    void TearDown() override {
        size_t i = 0;
        for (const char* k :
             {"iDate", "iTime", "iTLZero", "sDate", "sTime", "s1159", "s2359", "sShortDate"})
            plat::profile_write("WIN.INI", "intl", k, saved_[i++]);
    }
    void Use(const Intl& intl) {
        ASSERT_EQ(plat::profile_write("WIN.INI", "intl", "iDate", std::string(intl.iDate)), 0);
        ASSERT_EQ(plat::profile_write("WIN.INI", "intl", "iTime", std::string(intl.iTime)), 0);
        ASSERT_EQ(plat::profile_write("WIN.INI", "intl", "sDate", std::string(intl.sDate)), 0);
        ASSERT_EQ(plat::profile_write("WIN.INI", "intl", "sTime", std::string(intl.sTime)), 0);
        ASSERT_EQ(plat::profile_write("WIN.INI", "intl", "s1159", std::string("AM")), 0);
        ASSERT_EQ(plat::profile_write("WIN.INI", "intl", "s2359", std::string("PM")), 0);
        ASSERT_EQ(
            plat::profile_write("WIN.INI", "intl", "sShortDate", std::string(intl.sShortDate)), 0);
    }
    static std::string Text(HWND w) {
        char buf[128] = {};
        GetWindowTextA(w, buf, sizeof buf);
        return buf;
    }
    static void Type(winharness::Host& host, HWND edit, const std::string& chars) {
        // Going through unsigned char keeps a character above 0x7F from being sign-extended into a
        // huge WPARAM.
        for (char c : chars)
            host.Send(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    }
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(DateEditTest, TypingFillsTheMaskAndRefusesWhatDoesNotFit) {
    // Only digits are typed; the separators come from the mask. For 13032 the 1 stays, the 3 is
    // refused, the 0 completes month 10, the next 3 opens the day and the 2 is refused.
    struct Case {
        Intl intl;
        std::string typed;
        std::string shown;
    } cases[] = {
        // 24-hour clock, day-month-year: 2 then 5 in the hours is refused.
        {{"1", "1", ".", ".", "dd.MM.yy"}, "05039625", "05.03.96 2 .  "},
        {{"1", "1", ".", ".", "dd.MM.yy"}, "050396140", "05.03.96 14.0 "},
        // Month 13 is refused (the 3), day 32 too (the 2).
        {{"0", "0", "/", ":", "MM/dd/yy"}, "13032", "10/3 /"},
        {{"0", "0", "/", ":", "MM/dd/yyyy"}, "12312026", "12/31/2026   :     "},
    };
    for (const Case& c : cases) {
        Use(c.intl);
        winharness::Host host;
        HWND edit = host.Create("EDIT", WS_BORDER, 10, 10, 220, 24, 1041);
        ASSERT_TRUE(wintbx::MakeDateEdit(edit));
        Type(host, edit, c.typed);
        std::string shown = Text(edit);
        // Only the length of the expected text is compared; what the field holds after it is left
        // open.
        EXPECT_EQ(shown.substr(0, c.shown.size()), c.shown) << c.typed << " -> [" << shown << "]";
        DestroyWindow(edit);
    }
}

TEST_F(DateEditTest, KeysMoveBetweenInputPositionsAndBackspaceErases) {
    Use({"1", "1", ".", ".", "dd.MM.yy"});
    winharness::Host host;
    HWND edit = host.Create("EDIT", WS_BORDER, 10, 10, 220, 24, 1041);
    ASSERT_TRUE(wintbx::MakeDateEdit(edit));
    std::string blank = Text(edit);
    EXPECT_EQ(blank.substr(0, 8), "  .  .  ");
    Type(host, edit, "0503");
    host.Send(edit, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(Text(edit).substr(0, 8), "05.0 .  ");
    host.Send(edit, WM_KEYDOWN, VK_HOME, 0);
    // The digit overwrites the first position, so 05 becomes 15 and the rest stays in place.
    Type(host, edit, "1");
    EXPECT_EQ(Text(edit).substr(0, 8), "15.0 .  ");
    // Other keys are the field's: the text stays.
    host.Send(edit, WM_KEYDOWN, VK_F2, 0);
    host.Send(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit).substr(0, 8), "15.0 .  ");
    DestroyWindow(edit);
}

} // namespace
