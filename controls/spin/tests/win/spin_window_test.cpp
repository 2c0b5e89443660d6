// The "Trindle" window under Wine: range and position messages, scroll
// messages to the associate, the button repeat, and the exports.
#include "qvscroll/qvscroll.h"
#include "winharness/harness.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using winharness::Host;
using winharness::Record;

namespace {

// Control id given to each spin window; the notification test expects it back in WM_COMMAND.
constexpr int kId = 200;

// Fixture that loads the library before any window is made, since loading it registers the window
// class. Make fills spin and associate, and the helpers below read them, so a test has to call
// Make before using Range, Pos, Scrolls or Positions.
struct SpinTest : ::testing::Test {
    Host host;
    HWND spin = nullptr;
    HWND associate = nullptr;

    void SetUp() override { host.Load("qvscroll.dll"); }

    // A 16x32 spin control whose associate is a recording window.
    HWND Make(DWORD style, const char* text = "", int w = 16, int h = 32) {
        spin = host.Create(TRINDLE_CLASS, style, 40, 40, w, h, kId, text);
        EXPECT_NE(spin, nullptr);
        associate = host.Recorder(100, 40, 80, 20);
        // The old associate returned here is the host window, which shows that a new control
        // reports to its parent until told otherwise.
        EXPECT_EQ(host.Send(spin, TRM_HWNDASSOCIATESET, WPARAM(associate)), LRESULT(host.hwnd()));
        // Drops what creation and the associate change recorded, so a test counts just the
        // messages it causes itself.
        host.Clear();
        return spin;
    }
    LRESULT Range() { return host.Send(spin, TRM_DWRANGEGET); }
    LRESULT Pos() { return host.Send(spin, TRM_WCURRENTPOSGET); }
    // (code, position, window) of each scroll message the associate got.
    std::vector<std::vector<LONG_PTR>> Scrolls() {
        std::vector<std::vector<LONG_PTR>> out;
        for (const Record& r : host.Scrolls(associate))
            out.push_back({LONG_PTR(LOWORD(r.wParam)), LONG_PTR(HIWORD(r.wParam)), r.lParam});
        return out;
    }
    // Keeps just the position from the high word, for tests that look at the run of values and not
    // at code or window.
    std::vector<int> Positions() {
        std::vector<int> out;
        for (const Record& r : host.Scrolls(associate))
            out.push_back(HIWORD(r.wParam));
        return out;
    }
};

using S = std::vector<std::vector<LONG_PTR>>;

} // namespace

// Text is used just when TRS_TEXTHASRANGE is set and the whole text is valid. Otherwise the
// control keeps its defaults, range 0..9 and position 5, as the last four rows show; the final row
// has good text but lacks the style. A position outside a valid range is no error: "0,23,30"
// starts at 11.
TEST_F(SpinTest, RangeFromTheWindowText) {
    struct Case {
        const char* text;
        DWORD style;
        LRESULT range, pos;
    } cases[] = {
        {"0,23,30", TRS_TEXTHASRANGE, MAKELONG(0, 23), 11},
        {"5,60,7", TRS_TEXTHASRANGE, MAKELONG(5, 60), 7},
        {"7", TRS_TEXTHASRANGE, MAKELONG(0, 9), 5},
        {"0,70000,5", TRS_TEXTHASRANGE, MAKELONG(0, 9), 5},
        {"30,10,20", TRS_TEXTHASRANGE, MAKELONG(0, 9), 5},
        {"0,23,3", 0, MAKELONG(0, 9), 5},
    };
    for (const Case& c : cases) {
        Make(TRS_VERTICAL | c.style, c.text);
        EXPECT_EQ(Range(), c.range) << c.text;
        EXPECT_EQ(Pos(), c.pos) << c.text;
        // Make overwrites the handle on the next pass, so the window is destroyed while it is
        // still known.
        DestroyWindow(spin);
    }
}

TEST_F(SpinTest, RangeAndPositionMessages) {
    Make(TRS_VERTICAL);
    // The setter returns the previous position, here the default 5.
    EXPECT_EQ(host.Send(spin, TRM_WCURRENTPOSSET, 0), 5);
    EXPECT_EQ(Scrolls(), (S{{SB_THUMBTRACK, 0, 0}}));
    host.Clear();
    EXPECT_EQ(host.Send(spin, TRM_DWRANGESET, 0, MAKELONG(7, 7)), -1);
    EXPECT_EQ(host.Send(spin, TRM_DWRANGESET, 0, MAKELONG(9, 3)), -1);
    // A refused range is silent: neither the notification nor a scroll message goes out.
    EXPECT_TRUE(host.records.empty());
    // Position 0, set above, lies on the edge of the new range, so it moves to 29. That gives two
    // records in a fixed order: TRN_RANGECHANGING first, then the scroll message with the new
    // position.
    EXPECT_EQ(host.Send(spin, TRM_DWRANGESET, 0, MAKELONG(0, 59)), MAKELONG(0, 9));
    ASSERT_EQ(host.records.size(), 2u);
    EXPECT_EQ(host.records[0].message, UINT(WM_COMMAND));
    EXPECT_EQ(host.records[0].Code(), TRN_RANGECHANGING);
    EXPECT_EQ(host.records[0].Id(), kId);
    EXPECT_EQ(host.records[0].Window(), spin);
    EXPECT_EQ(Scrolls(), (S{{SB_THUMBTRACK, 29, 0}}));
    EXPECT_EQ(Pos(), 29);
    EXPECT_EQ(host.Send(spin, TRM_WCURRENTPOSSET, 60), -1);
    // The low word alone would be 5, a valid position. The refusal shows that the whole wParam is
    // checked before it is narrowed to 16 bits.
    EXPECT_EQ(host.Send(spin, TRM_WCURRENTPOSSET, 0x10005), -1);
    EXPECT_EQ(Pos(), 29);
    // A position strictly inside the new range stays.
    host.Clear();
    // 29 lies strictly between 10 and 40, so no scroll message follows, while the old range is
    // still returned.
    EXPECT_EQ(host.Send(spin, TRM_DWRANGESET, 0, MAKELONG(10, 40)), MAKELONG(0, 59));
    EXPECT_EQ(Pos(), 29);
    EXPECT_TRUE(Scrolls().empty());
}

TEST_F(SpinTest, AssociateChange) {
    Make(TRS_VERTICAL);
    HWND other = host.Recorder(200, 40, 40, 20);
    // A handle that names no window is refused. The next call still returns the first associate,
    // so the refusal changed nothing.
    EXPECT_EQ(host.Send(spin, TRM_HWNDASSOCIATESET, WPARAM(HWND(0x12345))), -1);
    EXPECT_EQ(HWND(host.Send(spin, TRM_HWNDASSOCIATESET, WPARAM(other))), associate);
    auto commands = host.Commands();
    // Two commands for one successful change: the old associate hears of its loss before the new
    // one hears of its gain.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].to, associate);
    EXPECT_EQ(commands[0].Code(), TRN_LOSTASSOCIATE);
    EXPECT_EQ(commands[1].to, other);
    EXPECT_EQ(commands[1].Code(), TRN_GOTASSOCIATE);
    EXPECT_EQ(HWND(host.Send(spin, TRM_HWNDASSOCIATEGET)), other);
}

// The code in the low word names the half that was clicked, not the direction of counting: 0 is
// SB_LINEUP for the upper or left half, 1 is SB_LINEDOWN for the other. With TRS_INVERTRANGE a
// click on the upper half therefore sends 0 while the position rises from 57 to 58. At a limit the
// position is sent again on each click, but with TRS_NOPEGSCROLL the second and third clicks send
// nothing. When both orientation styles are set, vertical wins.
TEST_F(SpinTest, ClicksStepTheAssociate) {
    struct Case {
        DWORD style;
        int w, h, x, y; // size and click point
        int start;
        UINT message;
        S scrolls; // of three clicks
    } cases[] = {
        {TRS_VERTICAL, 16, 32, 8, 28, 57, WM_VSCROLL, {{1, 58}, {1, 59}, {1, 59}}},
        {TRS_VERTICAL, 16, 32, 8, 4, 1, WM_VSCROLL, {{0, 0}, {0, 0}, {0, 0}}},
        {TRS_VERTICAL | TRS_NOPEGSCROLL, 16, 32, 8, 28, 58, WM_VSCROLL, {{1, 59}}},
        {TRS_VERTICAL | TRS_INVERTRANGE, 16, 32, 8, 4, 57, WM_VSCROLL, {{0, 58}, {0, 59}, {0, 59}}},
        {TRS_HORIZONTAL, 32, 16, 28, 8, 30, WM_HSCROLL, {{1, 31}, {1, 32}, {1, 33}}},
        {TRS_HORIZONTAL, 32, 16, 4, 8, 30, WM_HSCROLL, {{0, 29}, {0, 28}, {0, 27}}},
        {TRS_HORIZONTAL | TRS_VERTICAL, 16, 32, 8, 28, 30, WM_VSCROLL, {{1, 31}, {1, 32}, {1, 33}}},
    };
    for (const Case& c : cases) {
        Make(c.style, "", c.w, c.h);
        // The range has to come first: a start such as 57 would be refused by the default range
        // 0..9.
        host.Send(spin, TRM_DWRANGESET, 0, MAKELONG(0, 59));
        host.Send(spin, TRM_WCURRENTPOSSET, c.start);
        // Setting range and start sends messages of its own, which must not be counted as steps.
        host.Clear();
        for (int i = 0; i < 3; ++i)
            host.Click(spin, c.x, c.y);
        S got;
        for (const Record& r : host.Scrolls(associate)) {
            EXPECT_EQ(r.message, c.message);
            // A step carries the spin window in lParam, unlike a position set by message, which
            // carries 0.
            EXPECT_EQ(r.Window(), spin);
            got.push_back({LOWORD(r.wParam), HIWORD(r.wParam)});
        }
        EXPECT_EQ(got, c.scrolls) << c.style;
        DestroyWindow(spin);
    }
}

// From 57 the press itself sends 58 and the first repeat 59; after that the limit is sent over and
// over, which gives enough messages to time.
TEST_F(SpinTest, HoldingRepeatsAfter400ThenEvery50Milliseconds) {
    Make(TRS_VERTICAL | TRS_TEXTHASRANGE, "0,59,57");
    host.Mouse(spin, WM_LBUTTONDOWN, 8, 28, MK_LBUTTON);
    // In 800 ms the press, the repeat at 400 ms and those every 50 ms after it could make about
    // ten messages; six are demanded, to allow for a slow machine.
    host.PumpFor(800);
    host.Mouse(spin, WM_LBUTTONUP, 8, 28);
    host.Pump();
    auto scrolls = host.Scrolls(associate);
    std::vector<int> pos = Positions();
    // Has to stop the test on failure, since the code below indexes the first two records and
    // divides by the number of gaps.
    ASSERT_GE(pos.size(), 6u);
    EXPECT_EQ(pos[0], 58);
    EXPECT_EQ(pos[1], 59);
    for (std::size_t i = 2; i < pos.size(); ++i)
        EXPECT_EQ(pos[i], 59);
    // Message times: the first repeat 400 ms after the press, then 50 ms
    // apart on average, within the timer's resolution (and some slack for
    // load). A single gap can be shorter: a timer message that waited for
    // a busy thread is followed by the next one on its time.
    DWORD first = scrolls[1].time - scrolls[0].time;
    EXPECT_GE(first, 385u);
    EXPECT_LE(first, 600u);
    std::vector<DWORD> gaps;
    for (std::size_t i = 2; i < scrolls.size(); ++i)
        gaps.push_back(scrolls[i].time - scrolls[i - 1].time);
    double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / double(gaps.size());
    EXPECT_GE(mean, 45.0);
    EXPECT_LE(mean, 100.0);
    // Released: no more steps.
    host.Clear();
    // Three repeat periods, long enough for a timer left running to show itself.
    host.PumpFor(150);
    EXPECT_TRUE(host.Scrolls(associate).empty());
}

TEST_F(SpinTest, NoPegScrollStopsAtTheLimit) {
    Make(TRS_VERTICAL | TRS_NOPEGSCROLL | TRS_TEXTHASRANGE, "0,59,57");
    host.Mouse(spin, WM_LBUTTONDOWN, 8, 28, MK_LBUTTON);
    // Long enough for the first repeat and several more. Just the press and that first repeat move
    // the position, so the later ones must stay silent.
    host.PumpFor(600);
    host.Mouse(spin, WM_LBUTTONUP, 8, 28);
    host.Pump();
    EXPECT_EQ(Positions(), (std::vector<int>{58, 59}));
}

TEST_F(SpinTest, LeavingTheHalfPausesTheRepeat) {
    // Starts far from the limit, so that running into it cannot be taken for a pause.
    Make(TRS_VERTICAL | TRS_TEXTHASRANGE, "0,59,10");
    host.Mouse(spin, WM_LBUTTONDOWN, 8, 28, MK_LBUTTON);
    host.PumpFor(500);
    std::size_t before = host.Scrolls(associate).size();
    EXPECT_GE(before, 2u);
    host.Mouse(spin, WM_MOUSEMOVE, 8, 4, MK_LBUTTON); // over the other half
    host.Pump();
    // Counted after pumping, so a step that was already waiting when the pointer left is not taken
    // for a repeat during the pause.
    std::size_t paused = host.Scrolls(associate).size();
    host.PumpFor(250);
    EXPECT_EQ(host.Scrolls(associate).size(), paused);
    host.Mouse(spin, WM_MOUSEMOVE, 8, 28, MK_LBUTTON);
    host.PumpFor(250);
    // 250 ms is shorter than the first delay of 400 ms, so at least two more steps show that the
    // fast repeat goes on without a new long wait.
    EXPECT_GT(host.Scrolls(associate).size(), paused + 1);
    host.Mouse(spin, WM_LBUTTONUP, 8, 28);
    host.Pump();
    // Moving over the upper half while the lower one is held must not step the other way.
    for (const Record& r : host.Scrolls(associate))
        EXPECT_EQ(LOWORD(r.wParam), SB_LINEDOWN);
}

TEST_F(SpinTest, FlagsAndColours) {
    Make(TRS_VERTICAL);
    EXPECT_EQ(host.Send(spin, TRM_FNOPEGSCROLLGET), 0);
    // Any nonzero value sets the flag: after 5 the next call reports the previous state as 1. The
    // setter answers 0 or 1, the getter the style bit itself.
    EXPECT_EQ(host.Send(spin, TRM_FNOPEGSCROLLSET, 5), 0);
    EXPECT_EQ(host.Send(spin, TRM_FNOPEGSCROLLSET, 1), 1);
    EXPECT_EQ(host.Send(spin, TRM_FNOPEGSCROLLGET), TRS_NOPEGSCROLL);
    EXPECT_EQ(host.Send(spin, TRM_FINVERTRANGESET, 1), 0);
    EXPECT_EQ(host.Send(spin, TRM_FINVERTRANGEGET), TRS_INVERTRANGE);
    EXPECT_EQ(host.Send(spin, TRM_FINVERTRANGESET, 0), 1);
    EXPECT_EQ(host.Send(spin, TRM_FINVERTRANGEGET), 0);
    // For colours -1 means that the default is in use, so it is an ordinary answer here; setting
    // -1 goes back to the default.
    EXPECT_EQ(host.Send(spin, TRM_CRCOLORGET, TRCOLOR_ARROW), -1);
    EXPECT_EQ(host.Send(spin, TRM_CRCOLORSET, TRCOLOR_ARROW, RGB(0, 0, 128)), -1);
    EXPECT_EQ(host.Send(spin, TRM_CRCOLORGET, TRCOLOR_ARROW), RGB(0, 0, 128));
    EXPECT_EQ(host.Send(spin, TRM_CRCOLORSET, TRCOLOR_ARROW, -1), RGB(0, 0, 128));
    EXPECT_EQ(host.Send(spin, TRM_CRCOLORGET, TRCOLOR_ARROW), -1);
    // One past TRCOLOR_FRAME. A bad index answers 0, which keeps it apart from the -1 of a default
    // colour.
    EXPECT_EQ(host.Send(spin, TRM_CRCOLORSET, 5, RGB(1, 2, 3)), 0);
    EXPECT_EQ(host.Send(spin, TRM_CRCOLORGET, 5), 0);
    EXPECT_EQ(host.Send(spin, 1037), 0); // other messages from 1024 up
    // Disabled and enabled again: painting both ways must not fail.
    EnableWindow(spin, FALSE);
    EnableWindow(spin, TRUE);
    EXPECT_TRUE(IsWindow(spin));
}

TEST_F(SpinTest, ExportsAtTheirOrdinals) {
    // Finds the library the fixture has already loaded and adds no reference, so there is nothing
    // to free here.
    HMODULE h = GetModuleHandleA("qvscroll.dll");
    ASSERT_NE(h, nullptr);
    // The order matters: entry i must be the function at ordinal 7 + i, up to 18 for the last.
    const char* names[] = {"TRHWNDASSOCIATESET", "TRHWNDASSOCIATEGET", "TRDWRANGESET",
                           "TRDWRANGEGET",       "TRWCURRENTPOSSET",   "TRWCURRENTPOSGET",
                           "TRFNOPEGSCROLLSET",  "TRFNOPEGSCROLLGET",  "TRFINVERTRANGESET",
                           "TRFINVERTRANGEGET",  "TRCRCOLORSET",       "TRCRCOLORGET"};
    for (int i = 0; i < 12; ++i) {
        FARPROC byOrdinal = GetProcAddress(h, MAKEINTRESOURCEA(7 + i));
        EXPECT_NE(byOrdinal, nullptr) << 7 + i;
        // Name and ordinal must lead to the same address, so callers linked either way reach one
        // function.
        EXPECT_EQ(byOrdinal, GetProcAddress(h, names[i])) << names[i];
    }
    for (const char* name : {"HCTLINFO", "WTRANSLATECTLFLAGS", "FSHOWCTLSTYLEDLG",
                             "FCTLSTYLEDLGPROC", "TRINDLEWNDPROC", "WEP"})
        EXPECT_NE(GetProcAddress(h, name), nullptr) << name;

    Make(TRS_VERTICAL);
    using Spin1 = LRESULT(WINAPI*)(HWND);
    using Spin2 = LRESULT(WINAPI*)(HWND, UINT);
    using Spin3 = LRESULT(WINAPI*)(HWND, UINT, UINT);
    // The calls go through ordinals, so a swapped pair of exports would show up as wrong results
    // and not just as a wrong address.
    auto rangeSet = winharness::Proc<Spin3>(h, MAKEINTRESOURCEA(9));
    auto rangeGet = winharness::Proc<Spin1>(h, MAKEINTRESOURCEA(10));
    auto posSet = winharness::Proc<Spin2>(h, MAKEINTRESOURCEA(11));
    auto posGet = winharness::Proc<Spin1>(h, MAKEINTRESOURCEA(12));
    auto colourSet =
        winharness::Proc<LRESULT(WINAPI*)(HWND, UINT, COLORREF)>(h, MAKEINTRESOURCEA(17));
    auto colourGet = winharness::Proc<Spin2>(h, MAKEINTRESOURCEA(18));
    auto assocGet = winharness::Proc<Spin1>(h, MAKEINTRESOURCEA(8));
    EXPECT_EQ(rangeSet(spin, 0, 59), MAKELONG(0, 9));
    EXPECT_EQ(rangeGet(spin), MAKELONG(0, 59));
    // Values beyond 16 bits would wrap into another range.
    EXPECT_EQ(rangeSet(spin, 0, 65536), -1);
    // Cut to 16 bits these would be 1 and 9, a valid range, so the function must check before it
    // packs.
    EXPECT_EQ(rangeSet(spin, 65536 + 1, 65536 + 9), -1);
    EXPECT_EQ(rangeSet(spin, 40, 20), -1);
    EXPECT_EQ(rangeSet(spin, 0, 65535), MAKELONG(0, 59));
    // Position 5 survived both range changes because it lay strictly inside each new range. 65535
    // is accepted, since the limits themselves are valid positions.
    EXPECT_EQ(posSet(spin, 65535), 5);
    EXPECT_EQ(posGet(spin), 65535);
    EXPECT_EQ(posSet(spin, 65536), -1);
    EXPECT_EQ(colourSet(spin, TRCOLOR_FACE, RGB(9, 9, 9)), -1);
    EXPECT_EQ(colourGet(spin, TRCOLOR_FACE), RGB(9, 9, 9));
    EXPECT_EQ(HWND(assocGet(spin)), associate);
}

// Calls the editor's functions straight from the library with no spin window, so it loads and
// frees the module itself instead of using the fixture.
TEST(SpinLibrary, DialogEditorInterface) {
    HMODULE h = LoadLibraryA((winharness::ProgramDir() + "qvscroll.dll").c_str());
    ASSERT_NE(h, nullptr);
    auto info = winharness::Proc<HGLOBAL(WINAPI*)()>(h, "HCTLINFO");
    // The block belongs to the caller, who locks it to read, then unlocks and frees it.
    HGLOBAL g = info();
    ASSERT_NE(g, nullptr);
    auto* ci = static_cast<CTLINFO*>(GlobalLock(g));
    EXPECT_EQ(ci->wVersion, 64);
    EXPECT_EQ(ci->wCtlTypes, 2);
    EXPECT_STREQ(ci->szClass, "Trindle");
    EXPECT_STREQ(ci->szTitle, "Trindle Custom Control");
    EXPECT_STREQ(ci->Type[0].szDescr, "Vertical");
    EXPECT_EQ(ci->Type[0].wWidth, 11);
    EXPECT_EQ(ci->Type[0].wHeight, 20);
    EXPECT_EQ(ci->Type[0].dwStyle, DWORD(WS_CHILD | WS_VISIBLE | TRS_VERTICAL));
    EXPECT_STREQ(ci->Type[1].szDescr, "Horizontal");
    EXPECT_EQ(ci->Type[1].wWidth, 21);
    EXPECT_EQ(ci->Type[1].wHeight, 12);
    EXPECT_EQ(ci->Type[1].dwStyle, DWORD(WS_CHILD | WS_VISIBLE | TRS_HORIZONTAL));
    GlobalUnlock(g);
    GlobalFree(g);

    auto flags = winharness::Proc<WORD(WINAPI*)(DWORD, LPSTR, WORD)>(h, "WTRANSLATECTLFLAGS");
    // The trailing blank is part of the expected text and of the returned length. The last row
    // sets no orientation bit and still reads as vertical.
    struct Case {
        DWORD style;
        const char* text;
    } cases[] = {
        {TRS_VERTICAL, "TRS_VERTICAL "},
        {TRS_HORIZONTAL | TRS_NOPEGSCROLL, "TRS_HORIZONTAL | TRS_NOPEGSCROLL "},
        {TRS_TEXTHASRANGE | TRS_NOPEGSCROLL | TRS_INVERTRANGE,
         "TRS_VERTICAL | TRS_TEXTHASRANGE | TRS_NOPEGSCROLL | TRS_INVERTRANGE "},
    };
    for (const Case& c : cases) {
        char buf[128];
        EXPECT_EQ(flags(c.style, buf, sizeof buf), strlen(c.text));
        EXPECT_STREQ(buf, c.text);
    }
    FreeLibrary(h);
}

namespace {

// Stands in for the editor's lookup: the low word 1 marks the text as known and the high word
// holds the id 77; other text gives 0, meaning no id.
DWORD CALLBACK StrToId(LPSTR text) {
    return std::string(text) == "IDC_MINUT" ? MAKELONG(1, 77) : 0;
}

} // namespace

TEST(SpinLibrary, StyleDialog) {
    HMODULE h = LoadLibraryA((winharness::ProgramDir() + "qvscroll.dll").c_str());
    ASSERT_NE(h, nullptr);
    auto show = winharness::Proc<BOOL(WINAPI*)(HWND, HGLOBAL, LPFNSTRTOID, LPFNIDTOSTR)>(
        h, "FSHOWCTLSTYLEDLG");
    // GHND zeroes the block, so id, class and title start out empty.
    HGLOBAL g = GlobalAlloc(GHND, sizeof(CTLSTYLE));
    auto* cs = static_cast<CTLSTYLE*>(GlobalLock(g));
    cs->dwStyle = WS_CHILD | WS_VISIBLE | TRS_VERTICAL | TRS_NOPEGSCROLL;
    GlobalUnlock(g);
    {
        // The dialog is modal and show returns only when it ends, so the steps to perform on it
        // are handed over beforehand.
        winharness::OnDialog run([](HWND dlg) {
            // The buttons must mirror the style put into the block: 102 for vertical, 105 for no
            // peg scroll.
            EXPECT_EQ(IsDlgButtonChecked(dlg, 102), 1u);
            EXPECT_EQ(IsDlgButtonChecked(dlg, 105), 1u);
            SetDlgItemTextA(dlg, 100, "IDC_MINUT");
            CheckRadioButton(dlg, 102, 103, 103);
            CheckDlgButton(dlg, 105, BST_UNCHECKED);
            CheckDlgButton(dlg, 104, BST_CHECKED);
            CheckDlgButton(dlg, 106, BST_CHECKED);
            // A range text that is not three 16-bit numbers keeps the dialog.
            for (const char* bad : {"0,70000,5", "0,59", "9,3,5"}) {
                SetDlgItemTextA(dlg, 101, bad);
                SendMessageA(dlg, WM_COMMAND, IDOK, 0);
                EXPECT_TRUE(IsWindow(dlg)) << bad;
            }
            SetDlgItemTextA(dlg, 101, "0,59,30");
            SendMessageA(dlg, WM_COMMAND, IDOK, 0);
        });
        EXPECT_TRUE(show(nullptr, g, StrToId, nullptr));
        EXPECT_TRUE(run.Done());
    }
    cs = static_cast<CTLSTYLE*>(GlobalLock(g));
    // The typed name went through StrToId, and its high word became the control's id.
    EXPECT_EQ(cs->wId, 77);
    EXPECT_STREQ(cs->szTitle, "0,59,30");
    // The window styles in the high word survive, while the low word is rebuilt from the buttons,
    // so the unchecked TRS_NOPEGSCROLL is gone.
    EXPECT_EQ(cs->dwStyle,
              DWORD(WS_CHILD | WS_VISIBLE | TRS_HORIZONTAL | TRS_TEXTHASRANGE | TRS_INVERTRANGE));
    GlobalUnlock(g);
    GlobalFree(g);
    FreeLibrary(h);
}
