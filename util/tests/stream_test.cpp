#include "util/stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "testdir.h"
#include "util/fileutil.h"
#include "util/liberr.h"

namespace {

std::string pattern(size_t n, unsigned seed) {
    std::string s(n, 0);
    std::mt19937 rng(seed);
    for (auto& c : s)
        c = static_cast<char>('a' + rng() % 26);
    return s;
}

TEST(Stream, GetsKeepsCrAndLfApart) {
    TestDir dir;
    spit(dir.file("t.txt"), "one\r\ntwo\nlast");
    Stream* s = StreamOpen(dir.file("t.txt").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    char buf[64];
    const char* expected[] = {"one\r", "\n", "two\n", "last"};
    for (const char* e : expected) {
        ASSERT_NE(StreamGets(buf, sizeof buf, s), nullptr);
        EXPECT_STREQ(buf, e);
    }
    EXPECT_EQ(StreamGets(buf, sizeof buf, s), nullptr);
    EXPECT_NE(StreamEof(s), 0);
    // size-1 bytes at most
    ASSERT_EQ(StreamSeek(s, 0, kSeekSet), 0);
    EXPECT_EQ(StreamEof(s), 0);
    ASSERT_NE(StreamGets(buf, 3, s), nullptr);
    EXPECT_STREQ(buf, "on");
    EXPECT_EQ(StreamClose(s), 0);
}

TEST(Stream, OpenModes) {
    TestDir dir;
    std::string f = dir.file("m.txt");
    spit(f, "old contents");
    Stream* s = StreamOpen(f.c_str(), "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamPuts("new", s), 3);
    EXPECT_EQ(StreamGetc(s), -1); // not open for reading
    EXPECT_EQ(LibErrno(), EACCES);
    EXPECT_EQ(StreamClose(s), 0);
    EXPECT_EQ(slurp(f), "new");

    s = StreamOpen(f.c_str(), "a");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamTell(s), 3);
    EXPECT_EQ(StreamPrintf(s, "+%d", 42), 3);
    EXPECT_EQ(StreamClose(s), 0);
    EXPECT_EQ(slurp(f), "new+42");

    s = StreamOpen(dir.file("missing.txt").c_str(), "r");
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(LibErrno(), ENOENT);
    EXPECT_EQ(StreamOpen(dir.file("missing.txt").c_str(), "r+b"), nullptr);
    EXPECT_EQ(StreamOpen(f.c_str(), "b"), nullptr);
    EXPECT_EQ(LibErrno(), EINVAL);

    s = StreamOpen(f.c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamPutc('x', s), -1);
    EXPECT_EQ(LibErrno(), EACCES);
    EXPECT_EQ(StreamClose(s), 0);
}

TEST(Stream, RefusesWhatIsNoStream) {
    Stream fake{};
    StreamBlock block{};
    fake.block = &block; // mark not set
    EXPECT_EQ(StreamGetc(&fake), -1);
    EXPECT_EQ(LibErrno(), EBADF);
    EXPECT_EQ(StreamClose(nullptr), -1);
    EXPECT_EQ(LibErrno(), EBADF);
    EXPECT_EQ(StreamTell(&fake), -1);
}

TEST(Stream, UpdateModeSwitchesDirectionAtTheLogicalPosition) {
    TestDir dir;
    std::string f = dir.file("u.bin");
    std::string model = pattern(3000, 1);
    spit(f, model);
    Stream* s = StreamOpen(f.c_str(), "r+b");
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(7);
    for (int step = 0; step < 400; ++step) {
        int32_t pos = StreamTell(s);
        ASSERT_GE(pos, 0);
        switch (rng() % 5) {
        case 0: { // read a run, through the buffer or past it
            int32_t n = static_cast<int32_t>(rng() % 1500);
            std::string got(static_cast<size_t>(n), 0);
            int32_t r = StreamRead(got.data(), 1, n, s);
            int32_t expect = std::max<int32_t>(
                0, std::min<int32_t>(n, static_cast<int32_t>(model.size()) - pos));
            ASSERT_EQ(r, expect) << "step " << step;
            ASSERT_EQ(got.substr(0, static_cast<size_t>(r)),
                      model.substr(static_cast<size_t>(pos), static_cast<size_t>(r)));
            break;
        }
        case 1: { // write a run
            int32_t n = static_cast<int32_t>(rng() % 1200) + 1;
            std::string data = pattern(static_cast<size_t>(n), static_cast<unsigned>(step));
            ASSERT_EQ(StreamWrite(data.data(), 1, n, s), n);
            if (model.size() < static_cast<size_t>(pos + n))
                model.resize(static_cast<size_t>(pos + n));
            model.replace(static_cast<size_t>(pos), static_cast<size_t>(n), data);
            break;
        }
        case 2: { // single bytes
            int c = StreamGetc(s);
            if (static_cast<size_t>(pos) < model.size()) {
                ASSERT_EQ(c, static_cast<unsigned char>(model[static_cast<size_t>(pos)]));
                if (rng() % 2) {
                    ASSERT_EQ(StreamUngetc(c, s), c);
                }
            } else {
                ASSERT_EQ(c, -1);
            }
            break;
        }
        case 3:
            ASSERT_EQ(StreamPutc('#', s), '#');
            if (model.size() < static_cast<size_t>(pos + 1))
                model.resize(static_cast<size_t>(pos + 1));
            model[static_cast<size_t>(pos)] = '#';
            break;
        case 4: {
            int32_t to = static_cast<int32_t>(rng() % (model.size() + 1));
            ASSERT_EQ(StreamSeek(s, to, kSeekSet), 0);
            break;
        }
        }
    }
    ASSERT_EQ(StreamClose(s), 0);
    EXPECT_EQ(slurp(f), model);
}

TEST(Stream, SeekOrigins) {
    TestDir dir;
    std::string f = dir.file("s.txt");
    spit(f, "0123456789");
    Stream* s = StreamOpen(f.c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamGetc(s), '0');
    EXPECT_EQ(StreamSeek(s, 3, kSeekCur), 0);
    EXPECT_EQ(StreamGetc(s), '4');
    EXPECT_EQ(StreamSeek(s, -2, kSeekEnd), 0);
    EXPECT_EQ(StreamGetc(s), '8');
    EXPECT_EQ(StreamSeek(s, -20, kSeekCur), -1);
    EXPECT_EQ(LibErrno(), EINVAL);
    EXPECT_EQ(StreamSeek(s, 0, 7), -1);
    EXPECT_EQ(StreamClose(s), 0);
}

TEST(Stream, PrintfWritesLongResultsWholeAndRefusesEmptyOnes) {
    TestDir dir;
    std::string f = dir.file("p.txt");
    Stream* s = StreamOpen(f.c_str(), "w");
    ASSERT_NE(s, nullptr);
    std::string big(1500, 'z');
    EXPECT_EQ(StreamPrintf(s, "[%s]", big.c_str()), 1502);
    EXPECT_EQ(StreamPrintf(s, "%s", ""), -1);
    EXPECT_EQ(LibErrno(), EINVAL);
    EXPECT_EQ(StreamClose(s), 0);
    EXPECT_EQ(slurp(f), "[" + big + "]");
}

// A stream with data still in its buffer, then a gap or a deletion, against
// a model of the file.
TEST(Stream, InsertGapAndDeleteRangeMatchAModel) {
    TestDir dir;
    std::string f = dir.file("g.txt");
    std::mt19937 rng(20261226);
    for (int round = 0; round < 40; ++round) {
        std::string model = pattern(rng() % 5000, static_cast<unsigned>(round));
        spit(f, model);
        Stream* s = StreamOpen(f.c_str(), "r+b");
        ASSERT_NE(s, nullptr);
        for (int op = 0; op < 8; ++op) {
            // leave some unwritten bytes in the buffer
            if (!model.empty()) {
                int32_t at = static_cast<int32_t>(rng() % model.size());
                std::string w = pattern(rng() % 300 + 1, rng());
                w.resize(std::min(w.size(), model.size() - static_cast<size_t>(at)));
                ASSERT_EQ(StreamSeek(s, at, kSeekSet), 0);
                ASSERT_EQ(StreamWrite(w.data(), 1, static_cast<int32_t>(w.size()), s),
                          static_cast<int32_t>(w.size()));
                model.replace(static_cast<size_t>(at), w.size(), w);
            }
            int32_t offset = static_cast<int32_t>(rng() % (model.size() + 1));
            // counts around the buffer and move-block sizes
            const int32_t counts[] = {1, 10, 511, 512, 513, 1023, 1024, 1025, 2500};
            int32_t count = counts[rng() % std::size(counts)];
            if (rng() % 2) {
                std::string old = model;
                ASSERT_EQ(StreamInsertGap(s, offset, count), 0) << round << "/" << op;
                std::string gap(static_cast<size_t>(count), 0);
                for (int32_t i = 0; i < count; ++i)
                    if (static_cast<size_t>(offset + i) < old.size())
                        gap[static_cast<size_t>(i)] = old[static_cast<size_t>(offset + i)];
                model.insert(static_cast<size_t>(offset), gap);
                ASSERT_EQ(slurp(f), model) << "gap " << round << "/" << op;
                std::string fill = pattern(static_cast<size_t>(count), rng());
                ASSERT_EQ(StreamSeek(s, offset, kSeekSet), 0);
                ASSERT_EQ(StreamWrite(fill.data(), 1, count, s), count);
                model.replace(static_cast<size_t>(offset), static_cast<size_t>(count), fill);
            } else {
                ASSERT_EQ(StreamDeleteRange(s, offset, count), 0) << round << "/" << op;
                model.erase(static_cast<size_t>(offset), static_cast<size_t>(count));
                ASSERT_EQ(slurp(f), model) << "delete " << round << "/" << op;
            }
        }
        ASSERT_EQ(StreamClose(s), 0);
        ASSERT_EQ(slurp(f), model);
    }
}

TEST(Stream, GapAndDeletionExamples) {
    TestDir dir;
    std::string f = dir.file("e.txt");
    std::string old = pattern(3000, 3);
    spit(f, old);
    Stream* s = StreamOpen(f.c_str(), "r+b");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(StreamInsertGap(s, 0, 10), 0);
    ASSERT_EQ(StreamClose(s), 0);
    std::string now = slurp(f);
    ASSERT_EQ(now.size(), 3010u);
    EXPECT_EQ(now.substr(10), old);

    spit(f, pattern(120, 4));
    s = StreamOpen(f.c_str(), "r+b");
    ASSERT_EQ(StreamDeleteRange(s, 100, 50), 0);
    ASSERT_EQ(StreamClose(s), 0);
    EXPECT_EQ(slurp(f), pattern(120, 4).substr(0, 100));

    spit(f, "abc");
    s = StreamOpen(f.c_str(), "r+b");
    EXPECT_EQ(StreamDeleteRange(s, 5, 1), -1); // beyond the end
    EXPECT_EQ(StreamInsertGap(s, -1, 1), -1);
    EXPECT_EQ(LibErrno(), EINVAL);
    ASSERT_EQ(StreamClose(s), 0);
    EXPECT_EQ(slurp(f), "abc");
}

TEST(Stream, DeletionThatCannotShortenLeavesBlankLines) {
    TestDir dir;
    std::string f = dir.file("b.txt");
    std::string old = pattern(400, 5);
    spit(f, old);
    Stream* s = StreamOpen(f.c_str(), "r+b");
    ASSERT_NE(s, nullptr);
    {
        FaultPlan plan("file.setsize", 0);
        ASSERT_EQ(StreamDeleteRange(s, 10, 200), 0);
    }
    ASSERT_EQ(StreamClose(s), 0);
    std::string now = slurp(f);
    ASSERT_EQ(now.size(), 400u);
    EXPECT_EQ(now.substr(0, 200), old.substr(0, 10) + old.substr(210));
    std::string tail(200, ' ');
    tail[80] = tail[161] = tail[199] = '\n';
    EXPECT_EQ(now.substr(200), tail);

    // The handle form reports it instead.
    spit(f, old);
    int h = FileOpen(f.c_str(), kFileReadWrite, kShareDenyNone);
    ASSERT_GT(h, 0);
    {
        FaultPlan plan("file.setsize", 0);
        EXPECT_EQ(FileDeleteRange(h, 10, 200), -1);
    }
    EXPECT_EQ(FileClose(h), 0);
}

TEST(Stream, FailedWriteOutKeepsTheStreamOpen) {
    TestDir dir;
    std::string f = dir.file("w.txt");
    Stream* s = StreamOpen(f.c_str(), "w");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(StreamPuts("kept", s), 4);
    {
        FaultPlan plan("file.write", 0, ENOSPC);
        EXPECT_EQ(StreamClose(s), -1);
        EXPECT_EQ(LibErrno(), ENOSPC);
    }
    EXPECT_NE(s->flags & kStreamError, 0);
    EXPECT_EQ(StreamTell(s), 4); // still a valid stream with its data
    EXPECT_EQ(StreamClose(s), 0);
    EXPECT_EQ(slurp(f), "kept");
}

TEST(Stream, FinishClosesAlsoWhenTheWriteOutFails) {
    TestDir dir;
    std::string f = dir.file("w.txt");
    Stream* s = StreamOpen(f.c_str(), "w");
    ASSERT_NE(s, nullptr);
    int handle = StreamFileno(s);
    ASSERT_EQ(StreamPuts("lost", s), 4);
    {
        FaultPlan plan("file.write", 0, ENOSPC);
        EXPECT_EQ(StreamFinish(s), -1);
        EXPECT_EQ(LibErrno(), ENOSPC);
    }
    EXPECT_EQ(FileClose(handle), -1); // closed already
    EXPECT_EQ(slurp(f), "");
    s = StreamOpen(f.c_str(), "w");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(StreamPuts("kept", s), 4);
    EXPECT_EQ(StreamFinish(s), 0);
    EXPECT_EQ(slurp(f), "kept");
}

TEST(FileUtil, ExistsAndTruncate) {
    TestDir dir;
    std::string f = dir.file("x.dat");
    int32_t exists = 7;
    EXPECT_EQ(QvFexists(f.c_str(), &exists, 0), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(QvFexists(dir.file("no/such/x.dat").c_str(), &exists, 0), 0);
    EXPECT_EQ(exists, 0);
    spit(f, "0123456789");
    EXPECT_EQ(QvFexists(f.c_str(), &exists, 0), 0);
    EXPECT_EQ(exists, -1);
    EXPECT_EQ(QvFexists(dir.path().string().c_str(), &exists, 0), 0);
    EXPECT_EQ(exists, -1);
    EXPECT_EQ(QvFexists(nullptr, &exists, 0), -1);

    Stream* s = StreamOpen(f.c_str(), "r+b");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(StreamSeek(s, 8, kSeekSet), 0);
    ASSERT_EQ(StreamPuts("AB", s), 2); // still buffered
    ASSERT_EQ(QvFtruncate(s, 4), 0);
    EXPECT_EQ(StreamTell(s), 0);
    ASSERT_EQ(StreamClose(s), 0);
    EXPECT_EQ(slurp(f), "0123");

    int h = FileOpen(f.c_str(), kFileReadWrite, kShareDenyNone);
    ASSERT_GT(h, 0);
    ASSERT_EQ(QvTruncate(h, 6), 0);
    EXPECT_EQ(FileTell(h), 6);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(slurp(f), std::string("0123\0\0", 6));
    EXPECT_EQ(QvTruncate(h, 1), -1); // closed
    EXPECT_EQ(LibErrno(), EBADF);
}

TEST(FileUtil, OpenFlags) {
    TestDir dir;
    std::string f = dir.file("o.dat");
    int h = FileOpen(f.c_str(), kFileCreate | kFileExclusive | kFileReadWrite, 0);
    ASSERT_GT(h, 4);
    EXPECT_EQ(FileWrite(h, "hello", 5), 5);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(FileOpen(f.c_str(), kFileCreate | kFileExclusive, 0), -1);
    EXPECT_EQ(LibErrno(), EEXIST);

    h = FileOpen(f.c_str(), kFileCreate | kFileReadWrite, 0); // kept as it is
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileSeek(h, 0, kSeekEnd), 5);
    char buf[8] = {};
    EXPECT_EQ(FileSeek(h, 1, kSeekSet), 1);
    EXPECT_EQ(FileRead(h, buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(FileRead(h, buf, 8), 0);

    // A handle number can be made to name another open file.
    int h2 = FileOpen(f.c_str(), kFileRead, kShareDenyNone);
    ASSERT_GT(h2, 0);
    ASSERT_NE(h, h2);
    EXPECT_EQ(FileMoveHandle(h2, h), 0);
    EXPECT_EQ(FileTell(h), 0);
    EXPECT_EQ(FileClose(h2), -1);
    EXPECT_EQ(FileClose(h), 0);

    h = FileOpen(f.c_str(), kFileCreate | kFileTruncate | kFileReadWrite, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileSeek(h, 0, kSeekEnd), 0);
    EXPECT_EQ(FileClose(h), 0);
    // Read-only unless the access bits of either argument ask for writing.
    h = FileOpen(f.c_str(), kFileRead, kShareDenyNone);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileWrite(h, "x", 1), -1);
    EXPECT_EQ(FileClose(h), 0);
    h = FileOpen(f.c_str(), kFileRead, kShareDenyNone | kFileReadWrite);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileWrite(h, "x", 1), 1);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(FileOpen(dir.file("none").c_str(), kFileRead, 0), -1);
    EXPECT_EQ(LibErrno(), ENOENT);
}

} // namespace
