#include "mail/letter.h"

#include "mail/common.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace mail;

std::string lines_of(int count, int width, const char* eol = "\r\n", bool finalEol = false) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        std::string line(width, static_cast<char>('a' + i % 26));
        body += line;
        if (i + 1 < count || finalEol) body += eol;
    }
    return body;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& p : pieces)
        all += p;
    return all;
}

std::vector<size_t> sizes(const std::vector<std::string>& pieces) {
    std::vector<size_t> s;
    for (const std::string& p : pieces)
        s.push_back(p.size());
    return s;
}

TEST(LetterBody, TextIsStoredInTheSpecifiedPieces) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<size_t> pieces;
        std::string stored;
    };
    const std::string forty = lines_of(40, 60);
    const Case cases[] = {
        {"40 x 60", forty, {806, 806, 806, 62}, forty + "\r\n"},
        {"40 x 60 ending in an empty line", forty + "\r\n", {806, 806, 806, 62}, forty + "\r\n"},
        {"LF line ends", lines_of(40, 60, "\n"), {806, 806, 806, 62}, forty + "\r\n"},
        {"one empty line", "", {}, ""},
        {"two empty lines", "\r\n", {2}, "\r\n"},
        {"last line empty", "a\r\n\r\nb\r\n", {8}, "a\r\n\r\nb\r\n"},
        {"no final line end", "a\r\nb", {6}, "a\r\nb\r\n"},
        {"lone CR kept in its line", "a\rb", {5}, "a\rb\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pieces = ChunkLetterBody(c.body);
        EXPECT_EQ(sizes(pieces), c.pieces);
        EXPECT_EQ(joined(pieces), c.stored);
    }
    std::vector<std::string> pieces = ChunkLetterBody(forty);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], lines_of(13, 60, "\r\n", true));
    EXPECT_EQ(pieces[3], std::string(60, 'a' + 39 % 26) + "\r\n");
}

TEST(LetterBody, LongLinesAreKeptWhole) {
    // A line longer than a piece, and one that meets a nearly full piece.
    std::string body =
        std::string(3000, 'x') + "\r\n" + lines_of(12, 60) + "\r\n" + std::string(500, 'y');
    std::vector<std::string> pieces = ChunkLetterBody(body);
    EXPECT_EQ(joined(pieces), body + "\r\n");
    for (const std::string& p : pieces)
        EXPECT_LE(p.size(), kPieceLineMax + 2);
    EXPECT_EQ(pieces[0], std::string(1023, 'x'));
    // 3,000 lines: every byte arrives, in pieces of 768 bytes or more but the last.
    std::string big = lines_of(3000, 70);
    pieces = ChunkLetterBody(big);
    EXPECT_EQ(joined(pieces), big + "\r\n");
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_GE(pieces[i].size(), kPieceFull);
}

TEST(LetterSpace, RefusedWhenSizePlusTenKilobytesExceedsTheFreeSpace) {
    struct {
        uint64_t bytes;
        uint64_t freeKb;
        ErrCode result;
    } cases[] = {
        {0, 10, 0},
        {0, 9, UaErrDiskFull},
        {100, 5000, 0}, // a small letter with room to spare
        {1023, 10, 0},
        {1024, 10, UaErrDiskFull},
        {1024, 11, 0},
        {5ull << 30, 4ull << 20, UaErrDiskFull}, // 5 GiB into 4 GiB
        {3ull << 30, 4ull << 20, 0},             // 3 GiB into 4 GiB
        {0, 0, UaErrDiskFull},
    };
    for (auto& c : cases)
        EXPECT_EQ(CheckLetterSpace(c.bytes, c.freeKb), c.result) << c.bytes << " " << c.freeKb;
    EXPECT_EQ(UaErrDiskFull, 0x0DAE0011u);
}

TEST(LetterSpace, FreeKilobytesOfADirectory) {
    uint64_t kb = 0;
    ASSERT_EQ(GetFreeDiskKilobytes(std::filesystem::temp_directory_path().string(), &kb), 0);
    EXPECT_GT(kb, 0u);
    EXPECT_NE(GetFreeDiskKilobytes(
                  (std::filesystem::temp_directory_path() / "no" / "such").string(), &kb),
              0);
}

TEST(StoredRecipients, FreeFormNamesAreSplitOff) {
    struct {
        const char* address;
        const char* stored;
        const char* freeForm;
    } cases[] = {
        {"C=SE;A= ;P=ACME;S=Smith;FREEFORM=Smith, John;", "C=SE;A= ;P=ACME;S=Smith;",
         "Smith. John"},
        {"C=SE;freeform=Anna;S=Berg;", "C=SE;S=Berg;", "Anna"},
        {"C=SE;S=Berg;FREEFORM=Anna Berg", "C=SE;S=Berg;", "Anna Berg"},
        {"/C=SE/S=Berg/", "/C=SE/S=Berg/", ""},
        {"FREEFORM=Anna", "FREEFORM=Anna", ""}, // neither ";" nor "/": taken whole
        {"C=SE;S=Berg;", "C=SE;S=Berg;", ""},
    };
    for (auto& c : cases) {
        RecipientRow row;
        row.kind = KindCopy;
        row.receiptLevel = ReceiptNonDelivery;
        row.replyRequested = true;
        row.address = c.address;
        StoredRecipient r = StoredRecipientOf(row);
        EXPECT_EQ(r.address, c.stored) << c.address;
        EXPECT_EQ(r.freeForm, c.freeForm) << c.address;
        EXPECT_EQ(r.kind, KindCopy);
        EXPECT_EQ(r.flags, 0x16);
    }
    EXPECT_EQ(FreeFormToStored("a,b,c"), "a.b.c");
}

TEST(StoredRecipients, SummaryAndFlags) {
    std::vector<RecipientRow> rows(3);
    rows[0].display = "anna";
    EXPECT_EQ(ToSummary("anna, team", rows), "anna, team");
    EXPECT_EQ(ToSummary("", rows), "anna + 2");
    EXPECT_EQ(ToSummary("", {rows[0]}), "anna");
    EXPECT_EQ(ToSummary("", {}), "");
    EXPECT_EQ(ToSummary(std::string(100, 'x'), rows).size(), kSummaryMax);
    EXPECT_FALSE(AnyReplyRequested(rows));
    rows[2].replyRequested = true;
    EXPECT_TRUE(AnyReplyRequested(rows));

    struct {
        uint32_t flags;
        bool reply, replyRequested, forwarded;
        uint32_t result;
    } cases[] = {
        {0, true, false, false, 0x02},
        {0x10, false, false, false, 0x00},
        {0x01, false, true, true, 0x15},
        {0x8000, true, true, true, 0x8016},
    };
    for (auto& c : cases)
        EXPECT_EQ(LetterEntryFlags(c.flags, c.reply, c.replyRequested, c.forwarded), c.result)
            << c.flags;
    EXPECT_EQ(BodyTypeForTextConversion(0), 0);
    EXPECT_EQ(BodyTypeForTextConversion(1), 100);
    EXPECT_EQ(BodyTypeForTextConversion(2), 5);
    EXPECT_EQ(BodyTypeForTextConversion(7), 0);
    EXPECT_EQ(UaStatusDraft, 0x0DAE03E8u);
    EXPECT_EQ(UaStatusReadyToSend, 0x0DAE03E9u);
}

TEST(Reply, QuotingPutsTheMarkAtEveryLine) {
    struct {
        std::vector<std::string> pieces;
        const char* quoted;
    } cases[] = {
        {{"one\ntwo"}, "> one\r\n> two"},       {{"one\r\ntwo\r\n"}, "> one\r\n> two\r\n> "},
        {{"one\r", "\ntwo"}, "> one\r\n> two"}, // CR and LF in two pieces
        {{"one\n", "\n"}, "> one\r\n> \r\n> "}, {{""}, "> "},
    };
    for (auto& c : cases) {
        QuoteWriter w;
        for (const std::string& p : c.pieces)
            w.Add(p);
        EXPECT_EQ(w.text(), c.quoted);
    }
    EXPECT_EQ(QuoteText("a\nb"), "> a\r\n> b");
    EXPECT_EQ(QuoteLines({"a", "", "b"}), "> a\r\n> \r\n> b\r\n");
}

TEST(Reply, TitlesOfTheWindows) {
    EXPECT_EQ(ReplyTitle("Möte"), "Svar:Möte");
    EXPECT_EQ(ForwardTitle("Möte"), "Vidarebefordran:Möte");
    EXPECT_EQ(ReEditTitle("Möte"), "Skrivfönster"
                                   "Möte");
}

TEST(Reply, WhichMessagesTheSetUpsTake) {
    struct {
        int cls, kind;
        SourceCheck reply;
        ErrCode replyCode;
        SourceCheck forward;
        ErrCode forwardCode;
    } cases[] = {
        {2, 2, SourceCheck::Take, 0, SourceCheck::Take, 0},
        {2, 7, SourceCheck::Take, 0, SourceCheck::Take, 0},
        {2, 1, SourceCheck::Refuse, ProgErrReplyToOwn, SourceCheck::Refuse, ProgErrForwardOwn},
        {2, 3, SourceCheck::Ignore, 0, SourceCheck::Ignore, 0},
        {1, 2, SourceCheck::Ignore, 0, SourceCheck::Ignore, 0},
    };
    for (auto& c : cases) {
        ErrCode code = 1;
        EXPECT_EQ(CheckReplySource(c.cls, c.kind, &code), c.reply) << c.cls << c.kind;
        EXPECT_EQ(code, c.replyCode);
        EXPECT_EQ(CheckForwardSource(c.cls, c.kind, &code), c.forward) << c.cls << c.kind;
        EXPECT_EQ(code, c.forwardCode);
    }
    ErrCode code = 0;
    EXPECT_EQ(CheckReEditSource(1, &code), SourceCheck::Refuse);
    EXPECT_EQ(code, 0x4DBB001Bu);
    EXPECT_EQ(CheckReEditSource(2, &code), SourceCheck::Take);
    EXPECT_EQ(code, 0u);
}

TEST(Reply, ReEditFlagAndWhatIsCopied) {
    const uint32_t ua = ClassUserAgent, reports = ClassReports;
    struct {
        int kind;
        uint32_t status;
        bool given, result;
    } cases[] = {
        {1, err_make(0, ua, 1000), false, false},     {1, err_make(0, ua, 1001), false, false},
        {1, err_make(0, ua, 1007), false, false},     {1, err_make(0, ua, 1009), false, false},
        {1, err_make(0, ua, 1003), false, true},      {1, err_make(0, reports, 999), false, false},
        {1, err_make(0, reports, 1000), false, true}, {2, err_make(0, ua, 1000), false, true},
        {1, err_make(0, ua, 1000), true, true},
    };
    for (auto& c : cases)
        EXPECT_EQ(ReEditFlag(c.kind, c.status, c.given), c.result) << std::hex << c.status;
    EXPECT_TRUE(TakenByReplyToAll(KindCopy, 0x0B));
    EXPECT_FALSE(TakenByReplyToAll(KindP1Recipient, 0));
    EXPECT_FALSE(TakenByReplyToAll(KindTo, 0x4000));
    EXPECT_TRUE(CopiedByReEdit(KindReplyTo));
    EXPECT_FALSE(CopiedByReEdit(5));
    EXPECT_FALSE(CopiedByReEdit(6));
    EXPECT_TRUE(LoadedIntoReEditBody(0, 0, 45000, false));
    EXPECT_FALSE(LoadedIntoReEditBody(0, 0, 45001, false));
    EXPECT_FALSE(LoadedIntoReEditBody(1, 0, 10, false));
    EXPECT_FALSE(LoadedIntoReEditBody(0, 14, 10, false));
    EXPECT_FALSE(LoadedIntoReEditBody(0, 100, 10, true));
    EXPECT_TRUE(LoadedIntoReEditBody(0, 13, 10, false));
}

TEST(Reply, RowsFromAStoredMessage) {
    // The originator with a free-form name.
    RecipientRow r = RowFromStored(KindTo, "Anna Berg", "C=SE;A= ;P=ACME;S=Berg", 0, true);
    EXPECT_EQ(r.Text(), "Till\tAnna Berg\tS=Berg;P=ACME;A= ;C=SE;FREEFORM=Anna Berg");
    EXPECT_EQ(r.origin, OriginDialog);
    // A recipient kept as stored, with its receipt level and reply flag.
    r = RowFromStored(KindCopy, "", "C=SE;A= ;P=ACME;G=Per;S=Ek", 0x0B | 0x04, false);
    EXPECT_EQ(r.Text(), "Kopia\tPer Ek\tC=SE;A= ;P=ACME;G=Per;S=Ek");
    EXPECT_EQ(r.receiptLevel, ReceiptAll);
    EXPECT_TRUE(r.replyRequested);
    r = RowFromStored(KindTo, "Per", "C=SE;S=Ek;", 0x02, false);
    EXPECT_EQ(r.address, "C=SE;S=Ek;FREEFORM=Per");
    EXPECT_EQ(r.receiptLevel, ReceiptNonDelivery);
    // A text that is no O/R address stays as it is.
    r = RowFromStored(KindTo, "", "just text", 0, true);
    EXPECT_EQ(r.display, "just text");
    EXPECT_EQ(r.address, "just text");
}

} // namespace
