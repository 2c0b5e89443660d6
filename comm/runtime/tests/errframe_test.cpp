/*
 * Checks how error frames nest and what they leave behind. Err_protect runs a body one level
 * deeper and returns the code raised in it, or 0 if the body ends normally. A handler passes a
 * code on by raising it again, which takes it to the next frame out, and Err_depth has to be back
 * at its old value afterwards.
 */
#include "runtime/errframe.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

void fails_with(ErrWord code, ErrWord& err) {
    err = 0;
    Err_fail(err, code);
}

TEST(ErrFrame, NestedPassReachesOuterHandlerWithSameCodeAndDepth) {
    const int before = Err_depth();
    ErrWord err = 0;
    ErrWord innerSeen = 0;
    ErrWord outer = Err_protect([&] {
        EXPECT_EQ(Err_depth(), before + 1);
        ErrWord inner = Err_protect([&] {
            EXPECT_EQ(Err_depth(), before + 2);
            fails_with(62, err);
        });
        innerSeen = inner;
        EXPECT_EQ(Err_depth(), before + 1);
        // The inner frame is closed by now, so this raise lands in the outer one.
        Err_raise(inner); // pass
    });
    EXPECT_EQ(innerSeen, 62);
    EXPECT_EQ(outer, 62);
    EXPECT_EQ(err, 62);
    EXPECT_EQ(Err_depth(), before);
    EXPECT_EQ(Err_lastCode(), 62);
}

TEST(ErrFrame, EarlyReturnAndNormalEndLeaveDepth) {
    const int before = Err_depth();
    bool late = false;
    ErrWord code = Err_protect([&] {
        // A body runs at depth 1 or more, so this return is taken and late stays false.
        if (Err_depth() > 0) return;
        late = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(late);
    EXPECT_EQ(Err_depth(), before);
    EXPECT_EQ(Err_lastCode(), 0);
}

TEST(ErrFrame, AbsorbedCodeStaysLastUntilNextBody) {
    ErrWord err = 0;
    EXPECT_EQ(Err_protect([&] { fails_with(93, err); }), 93);
    EXPECT_EQ(Err_lastCode(), 93);
    // An empty body is enough to reset the last code from 93 to 0.
    EXPECT_EQ(Err_protect([] {}), 0);
    EXPECT_EQ(Err_lastCode(), 0);
}

TEST(ErrFrame, TranslateOutOfMemoryAndZero) {
    ErrWord err = 0;
    ErrWord code = Err_protect([&] {
        ErrWord c = Err_protect([&] { fails_with(91, err); });
        if (c != 0) Err_fail(err, 92); // translate
    });
    EXPECT_EQ(code, 92);
    EXPECT_EQ(err, 92);
    EXPECT_EQ(Err_protect([] { throw std::bad_alloc(); }), ERR_NO_MEMORY);
    // Raising 0 is not a success.
    EXPECT_EQ(Err_protect([] { Err_raise(0); }), ERR_INVALID);
}

TEST(ErrFrame, ForeignExceptionPassesThroughAndRestoresDepth) {
    const int before = Err_depth();
    EXPECT_THROW(Err_protect([] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(Err_depth(), before);
}

} // namespace
