/*
 * Pins down the spin arithmetic without creating a window: reading range text, packing and setting
 * ranges, and stepping to a limit. The tables hold the edge cases, so a changed rule shows up as
 * one failing row. Stepping cases reuse one Range through a whole press sequence, because each
 * step starts from the position the last one left.
 */
#include "spin_model.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qvscroll;

TEST(SpinRangeText, Parses) {
    struct Case {
        const char* text;
        bool valid;
        int minimum, maximum, position;
    } cases[] = {
        {"0,23,30", true, 0, 23, 11},  {"0,59,10", true, 0, 59, 10},
        {"5,10,5", true, 5, 10, 5},    {"0,65535,65535", true, 0, 65535, 65535},
        {"7", false, 0, 0, 0},         {"0,10", false, 0, 0, 0},
        {"0,10,", false, 0, 0, 0},     {"0, 10,5", false, 0, 0, 0},
        {"0,10,5,", false, 0, 0, 0},   {"-1,10,5", false, 0, 0, 0},
        {"0,70000,5", false, 0, 0, 0}, // would wrap to 4464
        {"20,10,15", false, 0, 0, 0},  // minimum above the maximum
        {"10,10,10", false, 0, 0, 0},  {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto r = ParseRangeText(c.text);
        ASSERT_EQ(r.has_value(), c.valid) << c.text;
        if (!r) continue;
        EXPECT_EQ(r->minimum, c.minimum) << c.text;
        EXPECT_EQ(r->maximum, c.maximum) << c.text;
        EXPECT_EQ(r->position, c.position) << c.text;
    }
    // The parser accepts this text and moves the position to 11; the dialog check refuses it.
    EXPECT_EQ(CheckRangeText("0,23,30"), RangeTextError::Position);
    EXPECT_EQ(CheckRangeText("0,23"), RangeTextError::Syntax);
    EXPECT_EQ(CheckRangeText("0,23,3"), RangeTextError::None);
}

TEST(SpinRange, PackRefusesWrappingAndInvertedRanges) {
    EXPECT_EQ(PackRange(0, 59), std::optional<std::uint32_t>(59u << 16));
    // The maximum sits in the high word, so 65535 there fills the upper half of the result.
    EXPECT_EQ(PackRange(0, 65535), std::optional<std::uint32_t>(0xFFFF0000u));
    EXPECT_FALSE(PackRange(0, 65536));
    EXPECT_FALSE(PackRange(70000, 70010));
    EXPECT_FALSE(PackRange(10, 5));
    EXPECT_FALSE(PackRange(5, 5));
}

TEST(SpinRange, SetMovesAPositionAtTheEdgesToTheMiddle) {
    // Position 0 equals the minimum, so it counts as outside and moves to (0 + 59) / 2 = 29.
    Range r{0, 100, 0};
    bool moved = false;
    auto n = SetRange(r, 0, 59, &moved);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->position, 29);
    EXPECT_TRUE(moved);
    r.position = 30;
    n = SetRange(r, 0, 59, &moved);
    EXPECT_EQ(n->position, 30);
    EXPECT_FALSE(moved);
    EXPECT_FALSE(SetRange(r, 5, 5, &moved));
    EXPECT_FALSE(SetRange(r, 9, 5, &moved));
    n = SetRange(r, 65534, 65535, &moved);
    // Neighbouring limits leave no value strictly inside; the middle, 131069 / 2, rounds down to
    // the minimum.
    EXPECT_EQ(n->position, 65534);
}

TEST(SpinStep, CountsTowardsTheLimit) {
    struct Case {
        std::uint32_t style;
        bool upperHalf;
        int start;
        std::vector<int> sent; // -1: nothing sent
    } cases[] = {
        {kVertical, false, 57, {58, 59, 59, 59}},
        {kVertical | kNoPegScroll, false, 57, {58, 59, -1, -1}},
        {kVertical, true, 2, {1, 0, 0}},
        {kVertical | kNoPegScroll, true, 1, {0, -1}},
        {kVertical | kInvertRange, true, 57, {58, 59, 59}},
        {kHorizontal | kInvertRange, false, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        Range r{0, 59, std::uint16_t(c.start)};
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            StepResult s = Step(r, c.style, c.upperHalf);
            // Maps a silent step to -1, which no 16-bit position can equal.
            EXPECT_EQ(s.send ? int(s.position) : -1, c.sent[i]) << c.style << " step " << i;
        }
    }
}
