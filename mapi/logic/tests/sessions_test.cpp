// The session table: shared by name, reference counts, at most twelve
// shared, and handles checked against the live sessions.
#include "mapi/sessions.h"

#include <gtest/gtest.h>

namespace mapi {
namespace {

struct FakeSession {
    std::string user;
};
using Table = SessionTable<FakeSession>;

Lhandle log_on(Table& t, const std::string& user) {
    return t.Add(std::make_shared<FakeSession>(FakeSession{user}), user);
}

TEST(Sessions, TwoSharedLogOnsOfOneUserShareOneSession) {
    Table t;
    Lhandle first = log_on(t, "Anna");
    ASSERT_EQ(t.Share(first).handle, first);
    Lhandle second = log_on(t, "ANNA");
    Table::ShareResult r = t.Share(second);
    EXPECT_EQ(r.result, SuccessSuccess);
    EXPECT_EQ(r.handle, first);
    ASSERT_NE(r.dropped, nullptr); // the second log-on's own session is ended
    EXPECT_EQ(r.dropped->user, "ANNA");
    EXPECT_EQ(t.Find(second), nullptr);
    EXPECT_EQ(t.References(first), 2);

    Table::ReleaseResult one = t.Release(first, false);
    EXPECT_TRUE(one.live);
    EXPECT_EQ(one.ended, nullptr);
    EXPECT_NE(t.Find(first), nullptr);
    Table::ReleaseResult two = t.Release(first, false);
    EXPECT_TRUE(two.live);
    ASSERT_NE(two.ended, nullptr);
    EXPECT_EQ(two.ended->user, "Anna");
    EXPECT_EQ(t.Find(first), nullptr);
    EXPECT_EQ(t.DefaultShared(), 0u);
}

TEST(Sessions, LogOffOfEveryReferenceEndsAtOnce) {
    Table t;
    Lhandle h = log_on(t, "bo");
    t.Share(h);
    ASSERT_TRUE(t.AddReference(h));
    EXPECT_NE(t.Release(h, true).ended, nullptr);
    EXPECT_EQ(t.Find(h), nullptr);
}

TEST(Sessions, AnUnsharedSessionServesNoDefaultAndEndsAtItsLogOff) {
    Table t;
    Lhandle h = log_on(t, "bo");
    EXPECT_EQ(t.DefaultShared(), 0u);
    EXPECT_FALSE(t.IsShared(h));
    EXPECT_NE(t.Release(h, false).ended, nullptr);
}

TEST(Sessions, TheDefaultIsTheLastSharedOneAndFallsBackAfterARemoval) {
    Table t;
    Lhandle a = log_on(t, "a"), b = log_on(t, "b"), c = log_on(t, "c");
    t.Share(a);
    t.Share(b);
    EXPECT_EQ(t.DefaultShared(), b);
    t.Share(c);
    EXPECT_EQ(t.DefaultShared(), c);
    t.Release(c, false);
    EXPECT_EQ(t.DefaultShared(), b);
    t.Release(a, false);
    EXPECT_EQ(t.DefaultShared(), b);
    // Sharing an older user's name again does not change the default.
    t.Share(log_on(t, "c2"));
    Lhandle b2 = log_on(t, "B");
    EXPECT_EQ(t.Share(b2).handle, b);
    EXPECT_NE(t.DefaultShared(), b);
}

TEST(Sessions, TwelveSharedAtMost) {
    Table t;
    for (size_t i = 0; i < kSharedMax; ++i)
        ASSERT_EQ(t.Share(log_on(t, "u" + std::to_string(i))).result, SuccessSuccess);
    Lhandle extra = log_on(t, "one too many");
    EXPECT_EQ(t.Share(extra).result, MapiETooManySessions);
    EXPECT_EQ(t.SharedCount(), kSharedMax);
    EXPECT_NE(t.Find(extra), nullptr); // still live, still the caller's to end
    // A user who is shared already still gets in.
    EXPECT_EQ(t.Share(log_on(t, "U3")).result, SuccessSuccess);
}

TEST(Sessions, StaleZeroNegativeAndMadeUpHandlesNameNothing) {
    Table t;
    Lhandle h = log_on(t, "anna");
    t.Release(h, false);
    const Lhandle bad[] = {
        h, 0, static_cast<Lhandle>(-1), static_cast<Lhandle>(INTPTR_MIN), h + 1, 0x12345678};
    for (Lhandle b : bad) {
        SCOPED_TRACE(b);
        EXPECT_EQ(t.Find(b), nullptr);
        EXPECT_FALSE(t.AddReference(b));
        EXPECT_FALSE(t.Release(b, false).live);
        EXPECT_EQ(t.Share(b).result, MapiEInvalidSession);
    }
    // A new session never takes an old handle.
    EXPECT_NE(log_on(t, "anna"), h);
    EXPECT_TRUE(IsNegativeHandle(static_cast<Lhandle>(-5)));
    EXPECT_FALSE(IsNegativeHandle(5));
}

} // namespace
} // namespace mapi
