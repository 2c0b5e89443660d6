/*
 * Checks buffers whose chains mix memory blocks with elements that refer to files, and the joining
 * of long messages through a spill file. Reading, splitting, skipping, saving and comparing have
 * to give the same bytes whichever kind holds them. Counts are passed by reference and come back
 * as the number of bytes handled. A raised error is caught by Err_protect, which returns its code,
 * while err holds it as well. MbufIoTest supplies the directory and the buffers a and b and looks
 * for leaked blocks and open streams; MbufSpillTest adds the spill state and makes that directory
 * the work directory.
 */
#include "runtime/mbufio.h"
#include "runtime/mbufspill.h"
#include "runtime/osint.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../src/report.h"

namespace fs = std::filesystem;

namespace {

// The term i / 251 keeps the bytes from repeating after 256: byte 0 is 1 and byte 256 is 2 with
// seed 1. A read from a wrong file position therefore shows.
std::string pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xff);
    return s;
}

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& p, const std::string& data) {
    // The unnamed stream is closed at the end of the statement, so the data is in the file before
    // a test attaches or shortens it.
    std::ofstream(p, std::ios::binary) << data;
}

struct MbufIoTest : ::testing::Test {
    void SetUp() override {
        dir = make_test_dir("tbxmb");
        Mbuf_init(&a);
        Mbuf_init(&b);
        inUse = Mbuf_poolBytesInUse();
        // Messages logged by earlier tests would otherwise satisfy the Rt_logged checks.
        Rt_logTapClear();
    }
    // The buffers are freed first because their file elements hold streams open; then the counts
    // are checked and the directory is removed. The error code keeps a failed removal from
    // throwing.
    void TearDown() override {
        ErrWord e = 0;
        Mbuf_free(&a, e);
        Mbuf_free(&b, e);
        EXPECT_EQ(Mbuf_poolBytesInUse(), inUse) << "blocks leaked";
        EXPECT_EQ(File_openStreams(), 0) << "files left open";
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const std::string& name, const std::string& data) {
        std::string p = (dir / name).string();
        spit(p, data);
        return p;
    }
    std::string path(const std::string& name) { return (dir / name).string(); }
    std::string peek(Mbuf* m) {
        std::string s(Mbuf_length(m), '\0');
        uint32_t n = Mbuf_length(m);
        Mbuf_read(m, s.data(), n, false, err);
        s.resize(n);
        return s;
    }
    // Like peek, but what is read leaves the buffer, and blocks read to their end are freed.
    std::string take(Mbuf* m, uint32_t n) {
        std::string s(n, '\0');
        Mbuf_read(m, s.data(), n, true, err);
        s.resize(n);
        return s;
    }
    fs::path dir;
    Mbuf a, b;
    uint32_t inUse = 0;
    ErrWord err = 0;
};

TEST_F(MbufIoTest, ReadPeekAndConsume) {
    Mbuf_appendString(&a, "abcd", err);
    char out[10];
    uint32_t n = 10;
    Mbuf_read(&a, out, n, true, err);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(Mbuf_length(&a), 0u);
    EXPECT_TRUE(Mbuf_blocks(&a).empty());

    std::string s = pattern(600); // two blocks: 548 + 52
    Mbuf_append(&a, s.data(), s.size(), err);
    EXPECT_EQ(peek(&a), s);
    EXPECT_EQ(Mbuf_blocks(&a).size(), 2u);
    // Takes the 548 bytes of the first block and 12 of the second, which leaves 40.
    EXPECT_EQ(take(&a, 560), s.substr(0, 560));
    EXPECT_EQ(Mbuf_blocks(&a).size(), 1u); // the first block was freed
    EXPECT_EQ(peek(&a), s.substr(560));
}

TEST_F(MbufIoTest, ReadByteAtEndWarnsWithoutRaising) {
    uint8_t byte = 0x55;
    // An empty buffer is a warning here: err is set and a message logged, but nothing is raised
    // and the byte keeps its old value.
    ErrWord code = Err_protect([&] { Mbuf_readByte(&a, &byte, true, err); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, ERR_MBUF_NO_DATA);
    EXPECT_EQ(byte, 0x55);
    EXPECT_TRUE(Rt_logged(3015, 101));
    Mbuf_appendString(&a, "xy", err);
    Mbuf_readByte(&a, &byte, false, err);
    // A later call that succeeds clears the warning from err.
    EXPECT_EQ(err, 0);
    EXPECT_EQ(byte, 'x');
    Mbuf_readByte(&a, &byte, true, err);
    Mbuf_readByte(&a, &byte, true, err);
    EXPECT_EQ(byte, 'y');
    EXPECT_EQ(Mbuf_length(&a), 0u);
}

TEST_F(MbufIoTest, SplitMemory) {
    struct Case {
        const char* what;
        size_t firstBlock, total; // bytes of the first block, of the buffer
        uint32_t count;
        uint32_t dstLen;
    } cases[] = {
        {"inside the first block", 8, 8, 5, 5},
        {"at a block boundary", 548, 700, 548, 548},
        {"inside the second block", 548, 700, 600, 600},
        {"near the end of the second block", 548, 700, 690, 690},
        {"all of it", 548, 700, 700, 700},
        {"more than all", 548, 700, 5000, 700},
        {"nothing", 548, 700, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = pattern(c.total);
        Mbuf_append(&a, s.data(), s.size(), err);
        // The split has to release what dst held, or these bytes would stand in front of the
        // result.
        Mbuf_appendString(&b, "released first", err);
        uint32_t count = c.count;
        Mbuf_split(&b, &a, count, err);
        // A count above the length is cut to it, so 5000 comes back as 700 and the source ends up
        // empty.
        EXPECT_EQ(count, c.dstLen);
        EXPECT_EQ(Mbuf_length(&b), c.dstLen);
        EXPECT_EQ(peek(&b), s.substr(0, c.dstLen));
        EXPECT_EQ(peek(&a), s.substr(c.dstLen));
        for (const auto& blk : Mbuf_blocks(&b))
            EXPECT_GT(blk.length, 0u) << "empty element";
        Mbuf_free(&a, err);
        Mbuf_free(&b, err);
    }
    // A split at the boundary moves references only: dst keeps the block.
    std::string s = pattern(700);
    Mbuf_append(&a, s.data(), s.size(), err);
    uint32_t count = 548;
    Mbuf_split(&b, &a, count, err);
    ASSERT_EQ(Mbuf_blocks(&b).size(), 1u);
    EXPECT_EQ(Mbuf_blocks(&b)[0].offset, 16);
    EXPECT_EQ(Mbuf_blocks(&a)[0].offset, 0);
}

// A long message arrives as many frames; each loses its header and joins
// the message. The joined buffer must fill its blocks, not hold one short
// piece per block (which made a message of 1 MB take 5 MB of blocks).
TEST_F(MbufIoTest, HeadersSplitOffAndPiecesJoinedFillTheirBlocks) {
    // Makes 200 frames of 130 bytes. Without their 5 header bytes they bring 125 each, 25000 in
    // all.
    const std::string frames = pattern(130 * 200);
    std::string expected;
    for (size_t at = 0; at < frames.size(); at += 130) {
        Mbuf frame, header;
        Mbuf_init(&frame);
        Mbuf_init(&header);
        Mbuf_append(&frame, frames.data() + at, 130, err);
        uint32_t count = 5;
        Mbuf_split(&header, &frame, count, err);
        EXPECT_EQ(peek(&header), frames.substr(at, 5));
        Mbuf_free(&header, err);
        expected += frames.substr(at + 5, 125);
        // The join empties frame, so header is the one that has to be freed in this loop.
        Mbuf_appendMbuf(&a, &frame, err);
        EXPECT_EQ(Mbuf_length(&frame), 0u);
    }
    EXPECT_EQ(peek(&a), expected);
    // Four pieces of 125 octets fit a block of 564.
    EXPECT_LE(Mbuf_blocks(&a).size(), 50u + 1u);
    // The data behind a header split off stays in place, tail room and all.
    Mbuf_appendString(&b, "HDRdata", err);
    uint32_t count = 3;
    Mbuf header;
    Mbuf_init(&header);
    Mbuf_split(&header, &b, count, err);
    EXPECT_EQ(peek(&header), "HDR");
    Mbuf_free(&header, err);
    ASSERT_EQ(Mbuf_blocks(&b).size(), 1u);
    EXPECT_EQ(Mbuf_blocks(&b)[0].offset, 16 + 3);
    EXPECT_EQ(peek(&b), "data");
}

TEST_F(MbufIoTest, FileElementAttachCopyAndFree) {
    std::string data = pattern(1000);
    std::string p = file("body.txt", data);
    Mbuf_appendString(&a, "head:", err);
    Mbuf_appendFile(&a, p.c_str(), err);
    Mbuf_appendString(&a, ":tail", err);
    // 5 bytes, the 1000 of the file and 5 more. The tail needs a block of its own, because the
    // file element lies between it and "head:".
    EXPECT_EQ(Mbuf_length(&a), 1010u);
    auto blocks = Mbuf_blocks(&a);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].kind, MBUF_FILE);
    EXPECT_EQ(peek(&a), "head:" + data + ":tail");

    Mbuf_free(&a, err);
    Mbuf_appendFile(&a, p.c_str(), err);
    // The copy reads the file into memory blocks of 563 and 437 bytes, so b no longer depends on
    // the file. Afterwards the source has to be set back to its old position.
    Mbuf_copy(&b, &a, err);
    blocks = Mbuf_blocks(&b);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].kind, MBUF_MEMORY);
    EXPECT_EQ(blocks[0].length, 563u);
    EXPECT_EQ(blocks[1].length, 437u);
    EXPECT_EQ(peek(&b), data);
    EXPECT_EQ(take(&a, 1000), data);  // the source still starts at its first byte
    EXPECT_EQ(File_openStreams(), 0); // consumed to its end: closed
}

TEST_F(MbufIoTest, AttachEdgeCases) {
    std::string empty = file("empty.txt", "");
    // A file without bytes adds no element, and its stream is closed at once.
    Mbuf_appendFile(&a, empty.c_str(), err);
    EXPECT_EQ(Mbuf_length(&a), 0u);
    EXPECT_TRUE(Mbuf_blocks(&a).empty());
    EXPECT_EQ(File_openStreams(), 0);

    std::string missing = path("missing.txt");
    EXPECT_EQ(Err_protect([&] { Mbuf_appendFile(&a, missing.c_str(), err); }), ERR_MBUF_FILE);
    EXPECT_EQ(err, ERR_MBUF_FILE);
    EXPECT_TRUE(Rt_logged(3015, 201));
    EXPECT_EQ(Err_protect([&] { Mbuf_prependFile(&a, missing.c_str(), err); }), ERR_MBUF_FILE);

    std::string p = file("front.txt", "front");
    Mbuf_appendString(&a, "-back", err);
    Mbuf_prependFile(&a, p.c_str(), err);
    EXPECT_EQ(peek(&a), "front-back");
    Mbuf_prepend(&a, "<", 1, err); // never written into a file element
    EXPECT_EQ(peek(&a), "<front-back");
    EXPECT_EQ(Mbuf_blocks(&a).size(), 3u);
}

TEST_F(MbufIoTest, AttachWithoutBlockMemoryLeavesNothingOpen) {
    std::string p = file("f.txt", "contents");
    // Use up the free blocks, then forbid new pools.
    std::vector<Mbuf> hold(Mbuf_freeBlockCount());
    for (auto& m : hold) {
        Mbuf_init(&m);
        Mbuf_appendByte(&m, 'x', err);
    }
    // With no free block left and no new pool allowed, the file element cannot get the block it
    // needs. The attach then has to close the file it opened and leave a unchanged.
    Mbuf_setCeiling(Mbuf_poolBytesInUse());
    ErrWord code = Err_protect([&] { Mbuf_appendFile(&a, p.c_str(), err); });
    Mbuf_setCeiling(0xFFFFFFFFu);
    for (auto& m : hold)
        Mbuf_free(&m, err);
    EXPECT_EQ(code, ERR_MBUF_CEILING);
    EXPECT_EQ(Mbuf_length(&a), 0u);
    EXPECT_EQ(File_openStreams(), 0);
    EXPECT_EQ(File_cacheCount(), 0);
}

TEST_F(MbufIoTest, SplitAndSkipOverFileElements) {
    std::string data = pattern(1000);
    std::string p = file("f.bin", data);
    Mbuf_appendFile(&a, p.c_str(), err);
    uint32_t count = 100;
    // A short piece of a file element is read into memory for b, while a keeps the element, now
    // starting 100 bytes further on.
    Mbuf_split(&b, &a, count, err);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(Mbuf_blocks(&b)[0].kind, MBUF_MEMORY);
    EXPECT_EQ(peek(&b), data.substr(0, 100));
    ASSERT_EQ(Mbuf_blocks(&a).size(), 1u);
    EXPECT_EQ(Mbuf_blocks(&a)[0].kind, MBUF_FILE);
    EXPECT_EQ(Mbuf_length(&a), 900u);
    EXPECT_EQ(peek(&a), data.substr(100));

    // Elements before the file element go to dst by reference.
    Mbuf_free(&a, err);
    Mbuf_free(&b, err);
    Mbuf_appendString(&a, "0123456789", err);
    Mbuf_appendFile(&a, p.c_str(), err);
    // The 10 bytes in memory and 600 of the file.
    count = 610;
    Mbuf_split(&b, &a, count, err);
    EXPECT_EQ(peek(&b), "0123456789" + data.substr(0, 600));
    EXPECT_EQ(peek(&a), data.substr(600));

    Mbuf_free(&a, err);
    std::string big = pattern(100000, 5);
    std::string q = file("big.bin", big);
    Mbuf_appendFile(&a, q.c_str(), err);
    // The file position moves along with the skip, so the next read starts at byte 70000.
    Mbuf_skip(&a, 70000, err);
    EXPECT_EQ(Mbuf_length(&a), 30000u);
    EXPECT_EQ(take(&a, 10), big.substr(70000, 10));
}

TEST_F(MbufIoTest, SaveToFile) {
    std::string data = pattern(2000);
    std::string src = file("src.bin", data);
    std::string dst = path("out.bin");
    Mbuf_appendFile(&a, src.c_str(), err);
    uint32_t count = 5000;
    // A mode that cannot write is refused before any data is taken: a keeps its 2000 bytes and no
    // file is created.
    EXPECT_EQ(Err_protect([&] { Mbuf_saveToFile(&a, dst.c_str(), "rb", count, true, err); }),
              ERR_MBUF_FILE);
    EXPECT_EQ(Mbuf_length(&a), 2000u);
    EXPECT_FALSE(fs::exists(dst));

    count = 5000;
    Mbuf_saveToFile(&a, dst.c_str(), "wb", count, false, err);
    EXPECT_EQ(count, 2000u);
    EXPECT_EQ(slurp(dst), data);
    EXPECT_EQ(peek(&a), data); // without consume it starts where it did

    Mbuf_prependByte(&a, '>', err);
    count = 5000;
    Mbuf_saveToFile(&a, dst.c_str(), "wb", count, true, err);
    EXPECT_EQ(count, 2001u);
    EXPECT_EQ(slurp(dst), ">" + data);
    EXPECT_EQ(Mbuf_length(&a), 0u);

    // Mbuf_writeToFile uses a stream that the caller opened and has to close. Opened for
    // appending, it adds "mo" behind the earlier content, and "re" stays in the buffer.
    FileObj f{};
    File_open(&f, dst.c_str(), "ab", err);
    Mbuf_appendString(&a, "more", err);
    count = 2;
    Mbuf_writeToFile(&a, &f, count, true, err);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(peek(&a), "re");
    File_close(&f, err);
    EXPECT_EQ(slurp(dst), ">" + data + "mo");
}

TEST_F(MbufIoTest, EqualAcrossElementKinds) {
    std::string data = pattern(1500);
    std::string p = file("eq.bin", data);
    Mbuf_appendFile(&a, p.c_str(), err);
    Mbuf_append(&b, data.data(), data.size(), err);
    // Compares bytes, not layout: one file element against memory blocks of 548, 564 and 388
    // bytes. The third argument makes letters equal regardless of case.
    EXPECT_EQ(Mbuf_equal(&a, &b, false, err), 1);
    EXPECT_EQ(peek(&a), data); // the file went back to its position
    Mbuf_appendByte(&b, 'x', err);
    EXPECT_EQ(Mbuf_equal(&a, &b, false, err), 0);

    Mbuf_free(&a, err);
    Mbuf_free(&b, err);
    Mbuf_appendString(&a, "ABC", err);
    Mbuf_appendString(&b, "abc", err);
    EXPECT_EQ(Mbuf_equal(&a, &b, false, err), 0);
    EXPECT_EQ(Mbuf_equal(&a, &b, true, err), 1);
    Mbuf_free(&b, err);
    Mbuf_appendString(&b, "abd", err);
    EXPECT_EQ(Mbuf_equal(&a, &b, true, err), 0);
}

TEST_F(MbufIoTest, ShrunkFileEndsWithErrorInsteadOfLooping) {
    std::string p = file("shrink.bin", pattern(3000));
    Mbuf_appendFile(&a, p.c_str(), err);
    Mbuf_appendString(&a, "after", err);
    // The element keeps the length it had when attached, 3000, so the read runs out of data after
    // 1000 bytes.
    fs::resize_file(p, 1000);

    std::string out(3005, '\0');
    uint32_t n = 3005;
    // The 1000 bytes that were there are delivered and counted in n before the error is raised.
    EXPECT_EQ(Err_protect([&] { Mbuf_read(&a, out.data(), n, true, err); }), ERR_MBUF_FILE);
    EXPECT_EQ(n, 1000u);
    // The broken element is gone; what followed it is intact.
    EXPECT_EQ(peek(&a), "after");

    Mbuf_free(&a, err);
    Mbuf_appendFile(&a, p.c_str(), err); // 1000 bytes now
    fs::resize_file(p, 10);
    Mbuf copy;
    Mbuf_init(&copy);
    // The failed copy leaves the element in a, which is why the split below meets the same error.
    // It is the split that removes the element.
    EXPECT_EQ(Err_protect([&] { Mbuf_copy(&copy, &a, err); }), ERR_MBUF_FILE);
    Mbuf_free(&copy, err);
    uint32_t count = 500;
    EXPECT_EQ(Err_protect([&] { Mbuf_split(&b, &a, count, err); }), ERR_MBUF_FILE);
    EXPECT_EQ(Mbuf_length(&a), 0u);
    // Skipping in an empty buffer is not an error, even with a count above its length.
    EXPECT_EQ(Err_protect([&] { Mbuf_skip(&a, 1000, err); }), 0);
}

// A long piece of a temporary file is split off as a second reference, not
// read into memory; the file goes when the last element referring to it does.
TEST_F(MbufIoTest, TemporaryFileSplitByReferenceAndRemovedWithItsLastElement) {
    std::string data = pattern(100000, 3);
    std::string p = file("spill.tmp", data);
    Mbuf_appendTempFile(&a, p.c_str(), err);
    Mbuf_prepend(&a, "hdr", 3, err);
    EXPECT_EQ(Mbuf_tempFileCount(), 1u);

    const uint32_t inMemory = Mbuf_poolBytesInUse();
    // The 3 bytes of "hdr" move with their block, and 60000 bytes of the file become a second
    // element. That leaves a with the last 40000.
    uint32_t count = 3 + 60000;
    Mbuf_split(&b, &a, count, err);
    EXPECT_EQ(count, 60003u);
    auto blocks = Mbuf_blocks(&b);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].kind, MBUF_FILE);
    EXPECT_EQ(blocks[1].length, 60000u);
    // The second reference may need one new pool for its block; 60000 bytes read into memory would
    // take more than 100 blocks.
    EXPECT_LE(Mbuf_poolBytesInUse(), inMemory + MBUF_POOL_BYTES);
    ASSERT_EQ(Mbuf_blocks(&a).size(), 1u);
    EXPECT_EQ(peek(&a), data.substr(60000));
    EXPECT_EQ(peek(&b), "hdr" + data.substr(0, 60000));

    // A short piece is copied; the rest of an element moves whole.
    Mbuf c;
    Mbuf_init(&c);
    count = 100;
    Mbuf_split(&c, &a, count, err);
    EXPECT_EQ(Mbuf_blocks(&c)[0].kind, MBUF_MEMORY);
    EXPECT_EQ(peek(&c), data.substr(60000, 100));
    Mbuf_free(&c, err);
    // Exactly what is left of the element after the 100 bytes, so the element itself moves and a
    // is empty.
    count = 39900;
    Mbuf_split(&c, &a, count, err);
    EXPECT_EQ(Mbuf_length(&a), 0u);
    ASSERT_EQ(Mbuf_blocks(&c).size(), 1u);
    EXPECT_EQ(Mbuf_blocks(&c)[0].kind, MBUF_FILE);

    // Saved from its two references in bounded steps, byte for byte.
    std::string out = path("part.bin");
    // Without "hdr", b holds file bytes 0 to 59999, and the join adds 60100 to 99999. Splitting
    // off 50000 leaves 10000 bytes from offset 50000 and the 39900 from 60100.
    Mbuf_skip(&b, 3, err);
    Mbuf_appendMbuf(&b, &c, err);
    // The assignment yields count itself, so it can be passed by reference.
    Mbuf_split(&c, &b, count = 50000, err);
    Mbuf_free(&c, err);
    EXPECT_TRUE(fs::exists(p)) << "still referred to by b";
    uint32_t n = Mbuf_length(&b);
    // Saving with consume releases the last two references, and the file is removed with them.
    Mbuf_saveToFile(&b, out.c_str(), "wb", n, true, err);
    EXPECT_EQ(slurp(out), data.substr(50000, 10000) + data.substr(60100));
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(Mbuf_tempFileCount(), 0u);

    // Released unread, and an empty temporary file, leave nothing behind.
    Mbuf_appendTempFile(&a, file("t2.tmp", data).c_str(), err);
    // Both buffers now refer to t2.tmp, so it has to outlast the first free and go with the
    // second.
    Mbuf_split(&b, &a, count = 70000, err);
    Mbuf_free(&a, err);
    Mbuf_free(&b, err);
    Mbuf_appendTempFile(&a, file("t3.tmp", "").c_str(), err);
    EXPECT_FALSE(fs::exists(path("t2.tmp")));
    EXPECT_FALSE(fs::exists(path("t3.tmp")));
    EXPECT_EQ(Mbuf_tempFileCount(), 0u);
}

struct MbufSpillTest : MbufIoTest {
    void SetUp() override {
        // The base goes first because it creates the directory that becomes the work directory.
        MbufIoTest::SetUp();
        Path_setWorkDir(dir.string().c_str(), err);
    }
    void TearDown() override {
        // The spill state is released before the base class counts blocks and streams. Spilling
        // and the work directory are settings of the process and would otherwise reach later
        // tests.
        MbufSpill_discard(&spill);
        MbufSpill_enable(false);
        Path_resetWorkDir();
        MbufIoTest::TearDown();
    }
    // Joins pieces of 1000 bytes into a, as the transport joins DT TPDUs.
    std::string join(size_t pieces) {
        std::string all;
        for (size_t i = 0; i < pieces; ++i) {
            std::string piece = pattern(1000, static_cast<unsigned>(i));
            Mbuf_append(&b, piece.data(), piece.size(), err);
            // Takes over the content of b and leaves it empty for the next piece. It sets spill
            // when the joining first needs a file.
            MbufSpill_append(&spill, &a, &b, err);
            EXPECT_EQ(Mbuf_length(&b), 0u);
            all += piece;
        }
        return all;
    }
    // Counts the spill files in the work directory by the beginning of their names.
    size_t spillFiles() {
        size_t n = 0;
        for (auto& e : fs::directory_iterator(dir))
            n += e.path().filename().string().rfind("~tsdu", 0) == 0;
        return n;
    }
    // Null as long as the joining has needed no file, and again after MbufSpill_finish; discarding
    // then has nothing to release.
    MbufSpill* spill = nullptr;
};

TEST_F(MbufSpillTest, LongJoiningGoesToAFileThatIsRemovedWithTheBuffer) {
    // Off (every program but dorn): all stays in memory.
    std::string all = join(100);
    EXPECT_EQ(spill, nullptr);
    EXPECT_EQ(peek(&a), all);
    Mbuf_free(&a, err);

    // A run ended by force left a spill file: it goes when spilling is on.
    file("~tsdu03.tmp", "stale");
    MbufSpill_enable(true);
    EXPECT_EQ(spillFiles(), 0u);

    const uint32_t before = Mbuf_poolBytesInUse();
    all = join(600);
    ASSERT_NE(spill, nullptr);
    // Until the joining is finished its bytes are divided between the file and a, so the length of
    // a alone is not the length of the message.
    EXPECT_EQ(MbufSpill_bytes(spill) + Mbuf_length(&a), 600000u);
    EXPECT_LE(Mbuf_length(&a), MBUF_SPILL_THRESHOLD);
    // Blocks are not filled completely, so the pools may take more than the threshold, but less
    // than twice as much.
    EXPECT_LT(Mbuf_poolBytesInUse() - before, 2 * MBUF_SPILL_THRESHOLD);
    EXPECT_EQ(spillFiles(), 1u);
    // Joins both parts in their order into a and gives up the spill state. From here on, the file
    // belongs to the elements of a.
    MbufSpill_finish(&spill, &a, err);
    EXPECT_EQ(spill, nullptr);
    EXPECT_EQ(Mbuf_length(&a), 600000u);
    EXPECT_EQ(Mbuf_blocks(&a).back().kind, MBUF_FILE);
    EXPECT_EQ(peek(&a), all);

    // A second joining while the first buffer is held takes the next slot.
    Mbuf held;
    Mbuf_init(&held);
    // The move passes on the reference to the file, so the first file stays until held is freed.
    Mbuf_move(&held, &a, err);
    std::string second = join(200);
    MbufSpill_finish(&spill, &a, err);
    EXPECT_EQ(spillFiles(), 2u);
    EXPECT_EQ(peek(&a), second);
    Mbuf_free(&a, err);
    EXPECT_EQ(spillFiles(), 1u);
    EXPECT_EQ(peek(&held), all);
    Mbuf_free(&held, err);
    EXPECT_EQ(spillFiles(), 0u);

    // A joining cut short leaves no file.
    join(300);
    EXPECT_EQ(spillFiles(), 1u);
    // Without MbufSpill_finish no element of a refers to the file, so the discard has to remove
    // it.
    MbufSpill_discard(&spill);
    EXPECT_EQ(spillFiles(), 0u);
    EXPECT_EQ(Mbuf_tempFileCount(), 0u);
}

} // namespace
