/*
 * Checks message buffers held in memory: chains of blocks taken from pools that the buffers share.
 * Tests fill a and b through the append, prepend, join, copy and move calls, then compare the
 * content through peek and the block layout through expect_shape. A buffer has to be initialised
 * before use and freed afterwards; a join or move leaves its source empty. The fixture compares
 * the pool bytes before and after a test, so a lost block shows up as a leak. The ceiling on pool
 * memory is shared by the process and must be put back.
 */
#include "runtime/mbuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/mbuf_internal.h"
#include "../src/report.h"
#include "runtime/mbufio.h"

namespace {

// Neighbouring bytes differ by 31 and the sequence repeats after 256 bytes, so lost or swapped
// pieces change the content. Different seeds keep head and tail apart.
std::string pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + seed) & 0xff);
    return s;
}

// The bytes of buf, read without consuming.
std::string peek(Mbuf* buf) {
    std::string s(Mbuf_length(buf), '\0');
    // Mbuf_read takes n as the number wanted and returns in it the number delivered, to which the
    // string is then cut.
    uint32_t n = Mbuf_length(buf);
    ErrWord err = 0;
    Mbuf_read(buf, s.data(), n, false, err);
    s.resize(n);
    return s;
}

// Where the used bytes of a block start in its data area, and how many there are.
struct Shape {
    int16_t offset;
    uint32_t length;
};

void expect_shape(const Mbuf* buf, const std::vector<Shape>& want) {
    auto got = Mbuf_blocks(buf);
    // A wrong count ends this helper before got is indexed past its end; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, MBUF_MEMORY) << "block " << i;
        EXPECT_EQ(got[i].offset, want[i].offset) << "block " << i;
        EXPECT_EQ(got[i].length, want[i].length) << "block " << i;
    }
}

struct MbufTest : ::testing::Test {
    void SetUp() override {
        Mbuf_init(&a);
        Mbuf_init(&b);
        // The level at the start is kept because pools may already be in use; TearDown looks for a
        // difference, not for zero.
        inUse = Mbuf_poolBytesInUse();
    }
    void TearDown() override {
        ErrWord err = 0;
        Mbuf_free(&a, err);
        Mbuf_free(&b, err);
        EXPECT_EQ(Mbuf_poolBytesInUse(), inUse) << "blocks leaked";
    }
    Mbuf a, b;
    uint32_t inUse = 0;
    ErrWord err = 0;
};

TEST_F(MbufTest, AppendAndPrependFillHeadAndTailRoom) {
    // A block holds 564 bytes. The first append starts at offset 16, which leaves 548, so 565
    // bytes become 548 and 17. Prepending fills that head room backwards: of 17 bytes, 16 go there
    // and 1 goes to a new block. New blocks in front are filled backwards from offset 563, so 600
    // bytes become 563 at offset 0 and 37 at offset 526.
    struct Case {
        const char* what;
        size_t append, prepend;
        std::vector<Shape> shape;
    } cases[] = {
        {"565 appended", 565, 0, {{16, 548}, {0, 17}}},
        {"548 appended fit one block", 548, 0, {{16, 548}}},
        {"1 prepended to an append lands in its head room", 10, 1, {{15, 11}}},
        {"16 prepended fill the head room", 10, 16, {{0, 26}}},
        {"17 prepended take a block", 10, 17, {{562, 1}, {0, 26}}},
        {"600 prepended to an empty buffer", 0, 600, {{526, 37}, {0, 563}}},
        {"1200 appended", 1200, 0, {{16, 548}, {0, 564}, {0, 88}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tail = pattern(c.append, 3), head = pattern(c.prepend, 7);
        Mbuf_append(&a, tail.data(), tail.size(), err);
        Mbuf_prepend(&a, head.data(), head.size(), err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(Mbuf_length(&a), c.append + c.prepend);
        expect_shape(&a, c.shape);
        EXPECT_EQ(peek(&a), head + tail);
        Mbuf_free(&a, err);
        EXPECT_EQ(Mbuf_length(&a), 0u);
    }
}

TEST_F(MbufTest, BytesStringsAndOrder) {
    Mbuf_appendString(&a, "DEF", err);
    Mbuf_appendByte(&a, 'G', err);
    Mbuf_prependByte(&a, 'C', err);
    Mbuf_prepend(&a, "AB", 2, err);
    Mbuf_appendString(&a, "", err);
    EXPECT_EQ(peek(&a), "ABCDEFG");
    // "DEF" starts at offset 16; C goes to 15 and AB to 13, so the seven bytes share one block.
    // The empty string adds nothing.
    expect_shape(&a, {{13, 7}});
}

TEST_F(MbufTest, JoinMergesSmallSingleBlocksAndLinksOthers) {
    struct Case {
        size_t srcBytes;
        // The 537 bytes end at offset 553, which leaves 11 free. A source of 10 is copied in and
        // ends at 563; a source of 11 is linked as its own block, since the merge keeps one byte
        // free.
        size_t blocks; // in dst afterwards
    } cases[] = {{10, 1}, {11, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.srcBytes);
        std::string d = pattern(537, 1), s = pattern(c.srcBytes, 2);
        Mbuf_append(&a, d.data(), d.size(), err);
        expect_shape(&a, {{16, 537}});
        Mbuf_append(&b, s.data(), s.size(), err);
        Mbuf_appendMbuf(&a, &b, err);
        EXPECT_EQ(Mbuf_length(&b), 0u);
        EXPECT_TRUE(Mbuf_blocks(&b).empty());
        EXPECT_EQ(Mbuf_blocks(&a).size(), c.blocks);
        EXPECT_EQ(peek(&a), d + s);
        if (c.blocks == 1) expect_shape(&a, {{16, 547}});
        Mbuf_free(&a, err);
    }
}

TEST_F(MbufTest, JoinWithEmptySidesAndPrependMbuf) {
    Mbuf_appendString(&b, "tail", err);
    Mbuf_appendMbuf(&a, &b, err); // empty destination takes the chain
    EXPECT_EQ(peek(&a), "tail");
    EXPECT_EQ(Mbuf_length(&b), 0u);
    Mbuf_appendMbuf(&a, &b, err); // empty source changes nothing
    EXPECT_EQ(peek(&a), "tail");

    Mbuf_appendString(&b, "head-", err);
    Mbuf_prependMbuf(&a, &b, err);
    EXPECT_EQ(peek(&a), "head-tail");
    EXPECT_EQ(Mbuf_length(&b), 0u);

    std::string big = pattern(2000);
    Mbuf_append(&b, big.data(), big.size(), err);
    Mbuf_prependMbuf(&a, &b, err);
    EXPECT_EQ(peek(&a), big + "head-tail");
}

TEST_F(MbufTest, MoveCopyAndEmpty) {
    std::string s = pattern(1000);
    Mbuf_append(&a, s.data(), s.size(), err);
    Mbuf_appendString(&b, "old contents", err);
    // Copy and move both release what the destination held; without that, the fixture would report
    // a leak. Copy leaves the source as it was, move empties it.
    Mbuf_copy(&b, &a, err);
    EXPECT_EQ(peek(&b), s);
    EXPECT_EQ(peek(&a), s);
    Mbuf_free(&b, err);
    Mbuf_appendString(&b, "released by the move", err);
    Mbuf_move(&b, &a, err);
    EXPECT_EQ(peek(&b), s);
    EXPECT_EQ(Mbuf_length(&a), 0u);
    EXPECT_TRUE(Mbuf_blocks(&a).empty());

    // Whatever a caller did to the buffer it got earlier, the next call has to deliver an empty
    // one. The block is freed before the length is overwritten, so it still goes back to its pool.
    Mbuf* e = Mbuf_empty();
    Mbuf_appendString(e, "misuse", err);
    Mbuf_free(e, err);
    e->length = 99; // a caller scribbled on it
    EXPECT_EQ(Mbuf_length(Mbuf_empty()), 0u);
    EXPECT_TRUE(Mbuf_blocks(Mbuf_empty()).empty());
}

TEST_F(MbufTest, PoolsComeAndGoWithTheirBlocks) {
    const uint32_t base = Mbuf_poolBytesInUse();
    const size_t freeBase = Mbuf_freeBlockCount();
    // One byte takes a whole block. The first freeBase buffers use up the free blocks, and the
    // other 7 need new pool memory. Once its blocks are all free, a pool is given back, which
    // restores both figures.
    std::vector<Mbuf> bufs(7 + freeBase);
    for (auto& m : bufs) {
        Mbuf_init(&m);
        Mbuf_appendByte(&m, 'x', err);
    }
    const uint32_t peak = Mbuf_poolBytesInUse();
    EXPECT_GE(peak, base + 4096);
    for (auto& m : bufs)
        Mbuf_free(&m, err);
    EXPECT_EQ(Mbuf_poolBytesInUse(), base);
    EXPECT_EQ(Mbuf_freeBlockCount(), freeBase);
}

TEST_F(MbufTest, CeilingRaises60AndKeepsWhatWasStored) {
    // Leaves room for 4096 more pool bytes, too little for 10000 bytes of data. The append stores
    // what fits and then raises, so a keeps a correct beginning of s.
    Mbuf_setCeiling(Mbuf_poolBytesInUse() + 4096);
    std::string s = pattern(10000);
    Rt_logTapClear();
    ErrWord code = Err_protect([&] { Mbuf_append(&a, s.data(), s.size(), err); });
    // Lifted before the checks, because the ceiling applies to all buffers, those of later tests
    // included.
    Mbuf_setCeiling(0xFFFFFFFFu);
    EXPECT_EQ(code, ERR_MBUF_CEILING);
    EXPECT_EQ(err, ERR_MBUF_CEILING);
    EXPECT_TRUE(Rt_logged(3015, 202));
    const uint32_t kept = Mbuf_length(&a);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, s.size());
    EXPECT_EQ(peek(&a), s.substr(0, kept));
}

TEST_F(MbufTest, ManyBuffersInterleavedStayIntact) {
    // Blocks of many buffers share pools; freeing in another order than
    // allocating must keep every chain and the free list consistent.
    std::vector<Mbuf> bufs(40);
    for (size_t i = 0; i < bufs.size(); ++i)
        Mbuf_init(&bufs[i]);
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < bufs.size(); ++i) {
            // Sizes run from 100 to 1543 bytes, so some appends stay within a block and others
            // cross several.
            std::string s = pattern(100 + i * 37, unsigned(i + round));
            Mbuf_append(&bufs[i], s.data(), s.size(), err);
        }
    for (size_t i = 0; i < bufs.size(); i += 2)
        Mbuf_free(&bufs[i], err);
    for (size_t i = 1; i < bufs.size(); i += 2) {
        std::string want;
        for (int round = 0; round < 3; ++round)
            want += pattern(100 + i * 37, unsigned(i + round));
        EXPECT_EQ(peek(&bufs[i]), want) << i;
        Mbuf_free(&bufs[i], err);
    }
}

// A freed block keeps nothing of what it held: the buffers of passwords
// are freed like any other.
TEST(Mbuf, FreedBlocksAreWiped) {
    ErrWord err = 0;
    // These 1209 bytes take three blocks: 548, 564 and 97.
    const std::string secret = "Hemlig42-" + pattern(1200, 7);
    for (bool consume : {false, true}) {
        SCOPED_TRACE(consume ? "consumed" : "freed");
        // The free list drained, the secret gets a new pool of its own, and
        // a keeper holds that pool while the secret's blocks go back to it.
        std::vector<Mbuf> held;
        while (Mbuf_freeBlockCount() > 0) {
            held.emplace_back();
            Mbuf_init(&held.back());
            Mbuf_appendByte(&held.back(), 1, err);
        }
        Mbuf m, keeper;
        Mbuf_init(&m);
        Mbuf_init(&keeper);
        Mbuf_append(&m, secret.data(), secret.size(), err);
        Mbuf_appendByte(&keeper, 1, err);
        // The addresses are noted while m still links its blocks, because freeing m takes the
        // chain apart.
        std::vector<MbufBlock*> blocks;
        for (MbufRef r = m.first; !MbufRef_isEmpty(r); r = Mbuf_block(r)->next)
            blocks.push_back(Mbuf_block(r));
        ASSERT_EQ(blocks.size(), 3u);
        // Reading with consume gives blocks back as they are emptied, before Mbuf_free is called,
        // so that path has to wipe them too.
        if (consume) {
            std::string out(secret.size(), '\0');
            uint32_t n = static_cast<uint32_t>(out.size());
            Mbuf_read(&m, out.data(), n, true, err);
            EXPECT_EQ(out, secret);
        }
        Mbuf_free(&m, err);
        ASSERT_EQ(err, 0);
        for (MbufBlock* b : blocks)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), MBUF_DATA_BYTES),
                      std::string(MBUF_DATA_BYTES, '\0'));
        Mbuf_free(&keeper, err);
        for (Mbuf& h : held)
            Mbuf_free(&h, err);
    }
}

} // namespace
