/*
 * Checks where the frame sends each command id and which menu items and tool bar buttons are
 * usable in a given situation. The first tests hold the command table against a hand-written list
 * and probe the number ranges that have no table entry. The menu tests pass in a child type, a
 * folder or a row position and compare the greyed ids and button states that come back. The last
 * test ties the two halves together by requiring that the command behind each button has a route
 * of its own. The tests share only constant tables, so they can run in any order.
 */
#include "frame/commands.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace frame;

// Every command the frame dispatches, with where it must go.
struct Expected {
    uint16_t id;
    Route route;
};
const Expected kRoutes[] = {
    {4050, Route::FolderWindow}, {4100, Route::Frame},        {4150, Route::Letter},
    {4160, Route::Letter},       {4200, Route::Letter},       {4210, Route::Letter},
    {4250, Route::Letter},       {4300, Route::Letter},       {4350, Route::Letter},
    {1050, Route::Letter},       {1100, Route::WriteWindow},  {1200, Route::ByChild},
    {1350, Route::Frame},        {2050, Route::ByChild},      {2100, Route::Focus},
    {2150, Route::Focus},        {2200, Route::Focus},        {2250, Route::ByChild},
    {7150, Route::Frame},        {2300, Route::Frame},        {2350, Route::Frame},
    {7050, Route::Frame},        {7100, Route::Frame},        {7200, Route::Frame},
    {7250, Route::Frame},        {7500, Route::Spooler},      {2700, Route::Frame},
    {2750, Route::Frame},        {2760, Route::Frame},        {3050, Route::Frame},
    {3100, Route::Frame},        {3200, Route::FolderWindow}, {3300, Route::FolderWindow},
    {3400, Route::FolderWindow}, {4450, Route::Letter},       {4500, Route::Letter},
    {4400, Route::Letter},       {4550, Route::WriteWindow},  {5050, Route::FolderWindow},
    {5150, Route::Spooler},      {5200, Route::Spooler},      {5250, Route::Session},
    {5300, Route::FolderWindow}, {5350, Route::Session},      {9050, Route::MdiClient},
    {9100, Route::MdiClient},    {9150, Route::MdiClient},    {9200, Route::MdiClient},
    {8200, Route::Help},         {8300, Route::Help},         {8050, Route::Help},
    {8000, Route::Help},         {8100, Route::Help},         {8150, Route::Help},
    {8250, Route::Frame},        {173, Route::ViewWindow},    {174, Route::ViewWindow},
    {1500, Route::Debug},        {1550, Route::Debug},        {1650, Route::Posted},
    {1700, Route::Posted},       {1710, Route::Posted},       {1750, Route::Frame},
    {1800, Route::ViewWindow},   {1850, Route::Posted},       {1900, Route::Posted},
    {1950, Route::ByChild},
};

TEST(CommandTable, EveryCommandRoutesWhereTheFrameSendsIt) {
    for (const Expected& e : kRoutes) {
        // This needs its own check because RouteOf also answers for ids without a table entry. It
        // is an ASSERT, so the first missing id ends the test.
        ASSERT_NE(FindCommand(e.id), nullptr) << e.id;
        EXPECT_EQ(RouteOf(e.id), e.route) << e.id;
    }
    // ... and the table holds nothing else, each id once.
    std::set<uint16_t> ids;
    for (const CommandEntry& c : CommandTable()) {
        // The second member of insert's result is false when the id was already in the set, which
        // is how a repeated table row shows up.
        EXPECT_TRUE(ids.insert(c.id).second) << "twice: " << c.id;
        EXPECT_NE(c.entry, nullptr);
    }
    // The first loop proved that each expected id is in the table, so equal counts rule out extra
    // ones. This holds only while kRoutes itself lists no id twice; a new command needs a row
    // there as well.
    EXPECT_EQ(ids.size(), std::size(kRoutes));
}

TEST(CommandTable, RangesAndUnknownCommands) {
    // Both ranges leave out the round number: 5400 and 5500 fall through to the active child,
    // while 5401 to 5499 and 5501 to 5599 are taken. That gives 99 items each, the same limit the
    // profile reader puts on mailbox commands and menu extensions.
    EXPECT_EQ(RouteOf(5401), Route::MailboxCommand);
    EXPECT_EQ(RouteOf(5499), Route::MailboxCommand);
    EXPECT_EQ(RouteOf(5501), Route::MenuExtension);
    EXPECT_EQ(RouteOf(5599), Route::MenuExtension);
    EXPECT_EQ(RouteOf(5400), Route::ActiveChild);
    EXPECT_EQ(RouteOf(5500), Route::ActiveChild);
    EXPECT_EQ(RouteOf(5600), Route::ActiveChild);
    EXPECT_EQ(RouteOf(9250), Route::ActiveChild); // first MDI child's window-menu item
    EXPECT_EQ(RouteOf(0), Route::ActiveChild);
    // Range commands are recognised by their number alone, so a caller must cope with a null entry
    // even when RouteOf gives a route.
    EXPECT_EQ(FindCommand(5401), nullptr);
}

// The number is the type of the active child, with 0 for no child at all. A Frame command runs
// even then, whereas ActiveChild needs some child to receive it. The false rows sit mostly just
// outside a kind, such as 4 for folder windows and 6 for view windows, to pin the borders.
TEST(CommandTable, CommandsOfAWindowKindRunOnlyThere) {
    struct Case {
        Route route;
        uint16_t type;
        bool runs;
    } cases[] = {
        {Route::FolderWindow, 2, true},  {Route::FolderWindow, 3, true},
        {Route::FolderWindow, 4, false}, {Route::FolderWindow, 1, false},
        {Route::ViewWindow, 4, true},    {Route::ViewWindow, 5, true},
        {Route::ViewWindow, 6, false},   {Route::WriteWindow, 6, true},
        {Route::WriteWindow, 9, true},   {Route::WriteWindow, 10, false},
        {Route::Letter, 2, true},        {Route::Letter, 5, true},
        {Route::Letter, 7, false},       {Route::Frame, 0, true},
        {Route::ActiveChild, 0, false},  {Route::ActiveChild, 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunsIn(c.route, c.type), c.runs) << static_cast<int>(c.route) << " in " << c.type;
    EXPECT_EQ(KindOf(0), ChildKind::None);
    EXPECT_EQ(KindOf(10), ChildKind::None);
}

// Joins the ids into one string so that a failed comparison prints both lists in full. Each id is
// followed by a space, the last one too, so literals compared with the result must end in a space.
std::string ids(const std::vector<uint16_t>& v) {
    std::string s;
    for (uint16_t id : v)
        s += std::to_string(id) + " ";
    return s;
}

// Puts the wanted ids into the order of MenuGreyTable, because greyedIds is compared as a
// sequence. A std::set runs in ascending order and would put 1100 before 4050, where the table
// order can differ.
std::vector<uint16_t> greyed(std::set<uint16_t> want) {
    std::vector<uint16_t> out;
    for (uint16_t id : MenuGreyTable)
        if (want.count(id)) out.push_back(id);
    return out;
}

TEST(MenuGreyTable, StatesByChildType) {
    const std::set<uint16_t> none = {4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 1100,
                                     1200, 3200, 3300, 3400, 4450, 4500, 4400, 4550};
    const std::set<uint16_t> sys = {4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050,
                                    1100, 1200, 3400, 4450, 4500, 4400, 4550};
    // A user folder differs from a system folder in one item only: 3400 is usable there.
    std::set<uint16_t> user = sys;
    user.erase(3400);
    const std::set<uint16_t> view = {4050, 1100, 3200, 3300, 3400, 4550};
    const std::set<uint16_t> other = {4050, 4200, 4210, 4250, 1100, 3200, 3300, 3400, 4550};
    // The write window is the one type here that greys 2350, and it leaves 1100, 1200 and 4550
    // usable.
    const std::set<uint16_t> write = {4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050,
                                      2350, 3200, 3300, 3400, 4450, 4500, 4400};
    // Buttons 3501..3510: 1 on, 0 off, 2 left to the view's position.
    struct Case {
        uint16_t type;
        std::set<uint16_t> grey;
        const char* buttons;
    } cases[] = {
        {0, none, "1000000000"},  {1, none, "1000000000"},  {2, sys, "1000000000"},
        {3, user, "1000000000"},  {4, view, "1221111110"},  {5, other, "1220001110"},
        {6, write, "1000000100"}, {9, write, "1000000100"}, {10, none, "1000000000"},
    };
    for (const Case& c : cases)
        for (bool connect : {false, true}) {
            MenuState s = MenuStateFor(c.type, connect);
            EXPECT_EQ(ids(s.grey.greyedIds()), ids(greyed(c.grey))) << "type " << c.type;
            std::string got;
            // A button's state is an optional bool, so it has three values: an empty one becomes
            // 2, which is not the same as off. For type 4 the string starts 122, meaning that 3502
            // and 3503 are left undecided.
            for (const ToolButton& b : ToolButtons())
                got += s.buttons.of(b.id) ? (*s.buttons.of(b.id) ? '1' : '0') : '2';
            std::string want = c.buttons;
            // The tenth button, 3510, depends on the connect flag and not on the child type. The
            // last digit in the table is therefore a placeholder: type 4 expects 1221111110
            // without connect and 1221111111 with it.
            want[9] = connect ? '1' : '0';
            EXPECT_EQ(got, want) << "type " << c.type << " connect " << connect;
            // Must be true for exactly the types whose strings contain a 2, since those buttons
            // get their state from the view's row.
            EXPECT_EQ(s.prevNextFromView, c.type == 4 || c.type == 5);
        }
}

// For a system folder the second argument matters: going from 2 to 3 also greys 4200, 4210 and
// 4250 and turns the reply button off. For a user folder, 40 leaves just 1100 and 4550 grey.
TEST(MenuGreyTable, FolderSelection) {
    MenuState s = FolderSelectionState(MdiSystemFolder, 2);
    EXPECT_EQ(ids(s.grey.greyedIds()), "1100 3400 4550 ");
    s = FolderSelectionState(MdiSystemFolder, 3);
    EXPECT_EQ(ids(s.grey.greyedIds()), "4200 4210 4250 1100 3400 4550 ");
    EXPECT_EQ(s.buttons.of(ButtonReply), false);
    EXPECT_EQ(s.buttons.of(ButtonDelete), true);
    EXPECT_EQ(s.buttons.of(ButtonPrevious), false);
    // An empty value means that this state says nothing about the button, which differs from
    // switching it off.
    EXPECT_FALSE(s.buttons.of(ButtonWrite).has_value());
    s = FolderSelectionState(MdiSystemFolder, 5);
    EXPECT_TRUE(s.grey.greyed(4210));
    s = FolderSelectionState(MdiUserFolder, 40);
    EXPECT_EQ(ids(s.grey.greyedIds()), "1100 4550 ");
    EXPECT_EQ(s.buttons.of(ButtonForward), true);
    // A view window is not a folder, so a selection changes nothing there.
    EXPECT_FALSE(FolderSelectionState(MdiViewAnswerable, 2).changes);
}

// The pair is {previous, next}. Without a selection of several rows the limits are those of the
// whole list: row 0 of 10 has no previous, row 9 no next, and row 12, past the end, is treated
// like the last. With rows 4, 6 and 8 selected the limits are those of the selection, so row 4 has
// no previous and row 8 no next. A single selected row does not narrow the list.
TEST(MenuGreyTable, PrevNextByTheViewsRow) {
    struct Case {
        ViewPosition p;
        // nullopt is a different answer from {false, false}: the former gives no button states,
        // the latter turns both off.
        std::optional<std::pair<bool, bool>> want;
    } cases[] = {
        {{false, true, 3, 10, {}}, std::make_pair(false, false)},
        {{true, false, 3, 10, {}}, std::nullopt},
        {{true, true, 0, 10, {}}, std::make_pair(false, true)},
        {{true, true, 9, 10, {}}, std::make_pair(true, false)},
        {{true, true, 12, 10, {}}, std::make_pair(true, false)},
        {{true, true, 4, 10, {4}}, std::make_pair(true, true)},
        {{true, true, 4, 10, {4, 6, 8}}, std::make_pair(false, true)},
        {{true, true, 8, 10, {4, 6, 8}}, std::make_pair(true, false)},
        {{true, true, 6, 10, {4, 6, 8}}, std::make_pair(true, true)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrevNextButtons(c.p), c.want) << c.p.index;
}

// An item is enabled only in certain folders: fetching in 2, sending in 3 and 5 among those tried,
// and neither in -1, 9 or 14. An empty row list disables both. One marked and one merely fetchable
// row give an enabled item without a check mark, so a mixed selection does not count as marked.
TEST(MenuGreyTable, MailboxItemsFromRowFlags) {
    struct Case {
        int32_t folder;
        std::vector<uint32_t> rows;
        MailboxItem send, fetch; // {enabled, checked}
    } cases[] = {
        {-1, {RowCanSend}, {false, false}, {false, false}},
        {9, {RowCanSend}, {false, false}, {false, false}},
        {2, {}, {false, false}, {false, false}},
        {2, {RowMarkedForFetch}, {false, false}, {true, true}},
        {2, {RowMarkedForFetch, RowCanFetch}, {false, false}, {true, false}},
        {14, {0}, {false, false}, {false, false}},
        {3, {RowOnSendList}, {true, true}, {false, false}},
        {5, {RowCanSend}, {true, false}, {false, false}},
        {3, {RowMarkedForFetch}, {false, false}, {false, false}},
    };
    for (const Case& c : cases) {
        MailboxItems m = MailboxMenuState(c.folder, c.rows);
        EXPECT_EQ(m.readyToSend.enabled, c.send.enabled) << c.folder;
        EXPECT_EQ(m.readyToSend.checked, c.send.checked) << c.folder;
        EXPECT_EQ(m.markForFetch.enabled, c.fetch.enabled) << c.folder;
        EXPECT_EQ(m.markForFetch.checked, c.fetch.checked) << c.folder;
    }
}

TEST(ToolBar, ButtonsSendTheirCommands) {
    const uint16_t commands[] = {4100, 173, 174, 4200, 4210, 4250, 1050, 1200, 2050, 5150};
    for (size_t i = 0; i < 10; ++i) {
        // The digit strings in StatesByChildType rely on this order: character k stands for button
        // 3501 + k.
        EXPECT_EQ(ToolButtons()[i].id, 3501 + i);
        EXPECT_EQ(ToolButtons()[i].command, commands[i]);
        // ActiveChild is what RouteOf returns for an unknown id, so this catches a button whose
        // command is not known to the frame.
        EXPECT_NE(RouteOf(ToolButtons()[i].command), Route::ActiveChild);
    }
    // The text controls of these two run against the button order, 3516 before 3515, so they
    // cannot be worked out from the button id.
    EXPECT_EQ(ToolButtons()[4].textControl, 3516); // "Alla"
    EXPECT_EQ(ToolButtons()[5].textControl, 3515); // "Vidare"
}

} // namespace
