/*
 * Checks that RowStore keeps row addresses stable, refuses inserts past its limits with a null
 * result, and releases its blocks when the last row goes.
 */
#include "row_store.h"

#include <gtest/gtest.h>

#include <string>

using namespace qvtable;

TEST(RowStore, RowsStayWhereTheyWereWritten) {
    RowStore s;
    Row* a = s.Insert(0, "a");
    Row* b = s.Insert(0, "b");
    for (int i = 0; i < 2000; ++i)
        s.Insert(s.size(), "x" + std::to_string(i));
    EXPECT_EQ(s[0], b);
    EXPECT_EQ(s[1], a);
    EXPECT_EQ(a->Text(), "a");
    EXPECT_EQ(a->text[1], '\0');
    // Erasing takes b out of the index only; its memory stays, so the old pointer can still be
    // read below.
    s.Erase(0);
    EXPECT_EQ(s[0], a);
    EXPECT_EQ(b->Text(), "b"); // still readable until all rows go
}

TEST(RowStore, IndexLimitIs16128Rows) {
    RowStore s;
    for (std::size_t i = 0; i < 16128; ++i)
        ASSERT_NE(s.Insert(i, ""), nullptr) << i;
    EXPECT_EQ(s.Insert(0, ""), nullptr);
    EXPECT_EQ(s.size(), 16128u);
}

TEST(RowStore, BlockLimits) {
    RowStore s;
    // A row of 63463 text bytes fills a block of 63488 exactly.
    std::string big(63488 - RowStore::kRowOverhead, 'x');
    ASSERT_NE(s.Insert(0, big), nullptr);
    EXPECT_EQ(s.Blocks(), 1u);
    // The first block has no byte left, so even this tiny row opens a second one.
    ASSERT_NE(s.Insert(1, "y"), nullptr);
    EXPECT_EQ(s.Blocks(), 2u);
    EXPECT_EQ(s.Insert(0, std::string(63488 - RowStore::kRowOverhead + 1, 'z')), nullptr);
    // Thirty more full rows need a block each, which makes 32. The next one fails, as the block
    // holding "y" lacks the room.
    for (int i = 2; i < 32; ++i)
        ASSERT_NE(s.Insert(0, big), nullptr) << i;
    EXPECT_EQ(s.Blocks(), 32u);
    EXPECT_EQ(s.Insert(0, big), nullptr);
    EXPECT_EQ(s.size(), 32u);
}

TEST(RowStore, DeletingTheLastRowFreesEverything) {
    RowStore s;
    s.Insert(0, "a");
    s.Insert(1, "b");
    // An index past the end is ignored.
    s.Erase(5);
    EXPECT_EQ(s.size(), 2u);
    s.Erase(0);
    EXPECT_EQ(s.Blocks(), 1u);
    s.Erase(0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.Blocks(), 0u);
}
