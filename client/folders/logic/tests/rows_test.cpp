/*
 * Checks how a stored record becomes a summary and how that summary becomes the cells, flags and
 * texts of a folder window. Most tests start from one plain received letter, change the few fields
 * a case is about and compare the result with a literal. The clock and the status texts come from
 * a fixed context, so results do not depend on the time of the run. Tables of named cases carry
 * most of the precedence rules, and the name is printed when a case fails.
 */
#include "folders/rows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "util/err_ua.h"

namespace {

using namespace folders;

// Copies bytes in the machine's order, the same way SummaryOf reads them, so the tests hold on
// either byte order.
void PutLong(UaEntryRecord& r, int offset, int32_t v) {
    std::memcpy(r.bytes + offset, &v, sizeof v);
}

// A received, read letter of 1234 bytes with two documents and no time.
EntrySummary Received() {
    // The expected "Läst" without a suffix also rests on the initial values of the fields not set
    // here, such as importance and priority.
    EntrySummary e;
    e.refno = 17;
    e.cls = ClassMessageEntry;
    e.kind = KindReceived;
    e.status = UaStatusReceived;
    e.contentSize = 1234;
    e.documents = 2;
    e.subject = "Hej";
    e.sender = "Anna";
    return e;
}
// Only kind and status differ from the received letter, so subject, sender and sizes are the same
// in the expected rows.
EntrySummary Sent(ErrCode status) {
    EntrySummary e = Received();
    e.kind = KindSentLetter;
    e.status = status;
    return e;
}

RowContext Context() {
    RowContext c;
    // Fixed so that expiry 5 is past and 2'000'000'000 is still to come.
    c.now = 1'000'000'000;
    // Gives the three answers the formatter must handle: a normal text, one of 200 characters for
    // the length limit, and an empty one for every other status.
    c.statusText = [](ErrCode code) -> std::string {
        if (code == UaStatusFetchFailed) return "Hämtningen misslyckades";
        if (code == UaStatusSubmitted + 500) return std::string(200, 'x');
        return "";
    };
    return c;
}

// The comparison yields 0 or 1, which is added directly.
int CountTabs(const std::string& s) {
    int n = 0;
    for (char ch : s)
        n += ch == '\t';
    return n;
}

TEST(FolderRows, SummaryReadsTheRecordFields) {
    // Zeroed first, so the fields not written are known and the bytes after "Bertil" end the name.
    UaEntryRecord r{};
    PutLong(r, UaOffRefno, 4711);
    // With kind 2 this value must make the letter unread, which IsUnreadReceived confirms below.
    PutLong(r, UaOffFlags, 0x10000);
    r.bytes[UaOffClass] = 2;
    r.bytes[UaOffKind] = 2;
    PutLong(r, UaOffContentSize, 99);
    PutLong(r, UaOffMsFlags, MsFlagListed);
    PutLong(r, UaOffStatus, static_cast<int32_t>(UaStatusReceived));
    PutLong(r, UaOffSubmission, 12345);
    PutLong(r, UaOffMsgFlags, MsgIsReply);
    // Fills the field to its last byte, so that reading must stop at the field size and not run on
    // into the next field.
    std::memset(r.bytes + UaOffSubject, 'S', UaSubjectSize); // no terminating zero
    std::memcpy(r.bytes + UaOffSender, "Bertil", 6);
    PutLong(r, UaOffExpiry, 777);
    r.bytes[UaOffImportance] = 2;
    r.bytes[UaOffPriority] = 1;
    r.bytes[UaOffSensitivity] = 3;
    // Expected back as -1, which shows that the count is read as signed.
    r.bytes[UaOffBodyParts] = 0xFF;
    EntrySummary e = SummaryOf(r);
    EXPECT_EQ(e.refno, 4711);
    EXPECT_TRUE(IsUnreadReceived(e));
    EXPECT_EQ(e.contentSize, 99);
    EXPECT_EQ(e.msFlags, MsFlagListed);
    EXPECT_EQ(e.status, UaStatusReceived);
    EXPECT_EQ(e.submission, 12345);
    EXPECT_EQ(e.msgFlags, MsgIsReply);
    EXPECT_EQ(e.subject, std::string(UaSubjectSize, 'S'));
    EXPECT_EQ(e.sender, "Bertil");
    EXPECT_EQ(e.expiry, 777);
    EXPECT_EQ(e.importance, 2);
    EXPECT_EQ(e.priority, 1);
    EXPECT_EQ(e.sensitivity, 3);
    EXPECT_EQ(e.documents, -1);
}

// Compares whole rows, so a missing, extra or misplaced cell shows up as well as a wrong text.
TEST(FolderRows, RowTextCells) {
    struct Case {
        const char* name;
        EntrySummary entry;
        std::string row;
    };
    EntrySummary tab = Received();
    // Tab, carriage return and line feed each become one space, hence the two spaces before "här"
    // in the expected row.
    tab.subject = "Två\tceller\r\nhär";
    tab.sender = "A\tB";
    EntrySummary noSender = Received();
    noSender.sender = "";
    EntrySummary longSubject = Received();
    // The subject has no length limit in the row; all 200 characters are expected.
    longSubject.subject = std::string(200, 'y');
    const Case cases[] = {
        {"plain", Received(), "17\tHej\tAnna\tLäst\t\t1234\t2\tFrån\t"},
        {"tab in subject and sender", tab, "17\tTvå celler  här\tA B\tLäst\t\t1234\t2\tFrån\t"},
        {"empty sender", noSender, "17\tHej\t\tLäst\t\t1234\t2\tFrån\t"},
        {"sent draft", Sent(UaStatusDraft), "17\tHej\tAnna\tUtkast\t\t1234\t2\tTill\t"},
        {"long subject", longSubject,
         "17\t" + std::string(200, 'y') + "\tAnna\tLäst\t\t1234\t2\tFrån\t"},
    };
    for (const Case& c : cases) {
        // Starts at a value no row should give, so the check below fails if the flags are not
        // written.
        uint32_t flags = 0xFFFF;
        std::string row = FormatFolderRow(c.entry, Context(), &flags);
        EXPECT_EQ(row, c.row) << c.name;
        // The last cell also ends with a tab, so the count equals the number of columns and not
        // one less.
        EXPECT_EQ(CountTabs(row), kFolderColumns) << c.name;
        EXPECT_NE(flags, 0xFFFFu) << c.name;
    }
}

// The other rows have submission 0 and an empty time cell; this one checks the filled cell.
TEST(FolderRows, SubmissionTimeFillsTheFifthCell) {
    EntrySummary e = Received();
    e.submission = 999'000'000;
    std::string row = FormatFolderRow(e, Context(), nullptr);
    size_t pos = 0;
    // Each step moves just past the next tab, so after four of them pos stands at the start of the
    // fifth cell.
    for (int i = 0; i < 4; ++i)
        pos = row.find('\t', pos) + 1;
    std::string cell = row.substr(pos, row.find('\t', pos) - pos);
    // The expected text comes from the same formatter with the same arguments, so the test pins
    // the arguments and the place in the row, not the wording of the time.
    EXPECT_EQ(cell, mail::FormatStoreTime(Context().intl, e.submission, mail::StyleRelative, true,
                                          Context().now));
    // Without this, two empty strings would also pass the comparison above.
    EXPECT_FALSE(cell.empty());
}

// Goes through the base words, the suffixes and their precedence. Where two conditions compete,
// both are set, so that swapping the tests in the formatter makes the case fail.
TEST(FolderRows, InformationTexts) {
    struct Case {
        const char* name;
        EntrySummary entry;
        const char* text;
    };
    // Takes the entry by value and returns the changed copy, so a case can be written as one
    // expression and no change leaks into the next.
    auto with = [](EntrySummary e, auto change) {
        change(e);
        return e;
    };
    const Case cases[] = {
        {"listed", with(Received(), [](EntrySummary& e) { e.msFlags = MsFlagListed; }), "Listat"},
        {"listed and marked",
         with(Received(),
              [](EntrySummary& e) {
                  // The letter is also marked as answered, to show that the listing wins over
                  // "Besvarat".
                  e.msFlags = MsFlagListed | MsFlagMarkedForFetch;
                  e.msgFlags = MsgRepliedTo;
              }),
         "Klart för hämtning"},
        {"answered beats reply wanted",
         with(Received(), [](EntrySummary& e) { e.msgFlags = MsgRepliedTo | MsgReplyRequested; }),
         "Besvarat"},
        {"reply wanted beats unread",
         with(Received(),
              [](EntrySummary& e) {
                  // The store flags make the letter unread as well, yet only the wish for a reply
                  // is shown.
                  e.msgFlags = MsgReplyRequested;
                  e.storeFlags = 0x20000;
              }),
         "Svar önskas"},
        {"unread", with(Received(), [](EntrySummary& e) { e.storeFlags = 0x10000; }), "Oläst"},
        {"forwarded on", with(Received(), [](EntrySummary& e) { e.msgFlags = MsgForwardedOn; }),
         "Vidarebefordrat"},
        {"status text", with(Received(), [](EntrySummary& e) { e.status = UaStatusFetchFailed; }),
         "Läst, Hämtningen misslyckades"},
        {"status without text",
         with(Received(), [](EntrySummary& e) { e.status = UaErrBadHandle; }), "Läst"},
        {"expired", with(Received(), [](EntrySummary& e) { e.expiry = 5; }), "Läst, förverkat"},
        {"not yet expired", with(Received(), [](EntrySummary& e) { e.expiry = 2'000'000'000; }),
         "Läst"},
        {"urgent beats important",
         with(Received(),
              [](EntrySummary& e) {
                  // Both are at their highest value; one word is expected, not two.
                  e.priority = 2;
                  e.importance = 2;
              }),
         "Läst, bråttom"},
        {"important", with(Received(), [](EntrySummary& e) { e.importance = 2; }), "Läst, viktigt"},
        {"less important",
         with(Received(),
              [](EntrySummary& e) {
                  // Both fields are needed. The case after this one sets importance 0 alone and
                  // expects no suffix.
                  e.importance = 0;
                  e.priority = 1;
              }),
         "Läst, mindre viktigt"},
        {"low importance alone", with(Received(), [](EntrySummary& e) { e.importance = 0; }),
         "Läst"},
        {"confidential", with(Received(), [](EntrySummary& e) { e.sensitivity = 3; }),
         "Läst, konfidentiellt"},
        {"private", with(Received(), [](EntrySummary& e) { e.sensitivity = 2; }), "Läst, privat"},
        {"personal", with(Received(), [](EntrySummary& e) { e.sensitivity = 1; }),
         "Läst, personligt"},
        {"reply forwarded to you",
         with(Received(), [](EntrySummary& e) { e.msgFlags = MsgIsReply | MsgForwardedByUser; }),
         "Läst, svar, vidarebefordrat till dig"},
        {"sent delivered", Sent(UaStatusDelivered), "Levererat"},
        {"sent refused recipient", Sent(UaStatusRefusedRecipient), "Ogiltig mottagarspecifikation"},
        {"sent other status", Sent(UaStatusFetchFailed), "Hämtningen misslyckades"},
        {"sent reply awaiting",
         with(Sent(UaStatusSubmitted),
              [](EntrySummary& e) {
                  // All three bits are set, but waiting for a reply takes the place of the
                  // reply-wanted suffix.
                  e.msgFlags = MsgIsReply | MsgAwaitingReply | MsgReplyRequested;
              }),
         "Sänt, svar, väntar på svar"},
        {"draft reply wanted",
         with(Sent(UaStatusDraft), [](EntrySummary& e) { e.msgFlags = MsgReplyRequested; }),
         "Utkast, svar önskas"},
        {"sent reply wanted not shown after sending",
         with(Sent(UaStatusSubmitted), [](EntrySummary& e) { e.msgFlags = MsgReplyRequested; }),
         "Sänt"},
        {"forwarded by you",
         with(Sent(UaStatusReadyToSend), [](EntrySummary& e) { e.msgFlags = MsgForwardedByUser; }),
         "Klart, vidarebefordrat från dig"},
        {"receipt kind", with(Received(), [](EntrySummary& e) { e.kind = 4; }), ""},
        {"not a message", with(Received(), [](EntrySummary& e) { e.cls = 1; }), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMessageInfo(c.entry, Context()), c.text) << c.name;
}

// Piles a very long status text and several suffixes on one letter, so that the text must be cut.
TEST(FolderRows, InformationTextIsBounded) {
    EntrySummary e = Received();
    e.status = UaStatusSubmitted + 500; // a 200-character catalogue text
    e.expiry = 5;
    e.priority = 2;
    e.sensitivity = 3;
    e.msgFlags = MsgIsReply | MsgForwardedToUser;
    std::string info = FormatMessageInfo(e, Context());
    // Equality, not just an upper bound: the text is cut exactly at the limit and no earlier.
    EXPECT_EQ(info.size(), kMessageInfoMax);
    EXPECT_EQ(info.substr(0, 6), "Läst, ");
    std::string row = FormatFolderRow(e, Context(), nullptr);
    // The cut must not disturb the row; the cells after the information text keep their tabs.
    EXPECT_EQ(CountTabs(row), kFolderColumns);
}

// Expects the whole flag word, so a flag too many fails as well as one that is missing.
TEST(FolderRows, RowFlags) {
    struct Case {
        const char* name;
        int kind;
        int32_t storeFlags;
        ErrCode status;
        int32_t msFlags;
        uint32_t flags;
    };
    const Case cases[] = {
        {"read received", KindReceived, 0, UaStatusReceived, 0, RowRead},
        {"unread received", KindReceived, 0x10000, UaStatusReceived, 0, 0},
        {"unread kind 3", KindReceived, 0x30000, UaStatusReceived, 0, 0},
        {"listed", KindReceived, 0x10000, UaStatusReceived, MsFlagListed, RowListed},
        {"listed and marked", KindReceived, 0, 0, MsFlagListed | MsFlagMarkedForFetch,
         RowRead | RowListed | RowMarkedForFetch},
        {"draft", KindSentLetter, 0, UaStatusDraft, 0, RowRead | RowDraft},
        {"ready", KindSentLetter, 0, UaStatusReadyToSend, 0, RowRead | RowReady},
        {"draft ignores store status", KindSentLetter, 0, UaStatusDraft, MsFlagListed,
         RowRead | RowDraft},
        {"unread sent counts as read", KindSentLetter, 0x10000, UaStatusSubmitted, 0, RowRead},
    };
    // The four fields set here are all that RowFlags looks at; the rest of the letter is only
    // filling.
    for (const Case& c : cases) {
        EntrySummary e = Received();
        e.kind = c.kind;
        e.storeFlags = c.storeFlags;
        e.status = c.status;
        e.msFlags = c.msFlags;
        EXPECT_EQ(RowFlags(e), c.flags) << c.name;
    }
}

// Folder 2 stands for the ordinary folders and 32 for the user's own; 8 and 13 are the two that
// list every kind. Class 2 is a message entry, and kinds 1 and 2 are sent and received.
TEST(FolderRows, WhichEntriesAFolderLists) {
    struct Case {
        int folder, cls, kind;
        bool listed;
    };
    const Case cases[] = {
        {2, 2, 1, true},   {2, 2, 2, true},  {2, 2, 7, false},  {2, 2, 4, false},
        {2, 1, 1, false},  {8, 2, 4, true},  {8, 2, 7, true},   {13, 2, 7, true},
        {13, 1, 0, false}, {32, 2, 2, true}, {32, 2, 5, false},
    };
    for (const Case& c : cases) {
        EntrySummary e = Received();
        e.cls = c.cls;
        e.kind = c.kind;
        // The cases have no names, so their three numbers are printed to identify a failure.
        EXPECT_EQ(ListedInFolder(c.folder, e), c.listed)
            << c.folder << " " << c.cls << " " << c.kind;
    }
}

// Covers both forms of the name, brackets for folder 2 and a leading space from 32 up, and which
// folders are hidden outside debug mode.
TEST(FolderRows, OpenFolderListRows) {
    EXPECT_EQ(FolderListRow(2, "Inkorg", "Inkommande meddelanden", 100, 3),
              "[Inkorg]\t100\t3\tInkommande meddelanden");
    // Nothing unread leaves the cell empty instead of showing 0, and the tab within the
    // description becomes a space.
    EXPECT_EQ(FolderListRow(40, "Projekt", "Mitt\tfack", 5, 0), " Projekt\t5\t\tMitt fack");
    // A negative unread count is treated like zero, and an empty description still leaves its
    // separator in place.
    EXPECT_EQ(FolderListRow(33, "X", "", 0, -1), " X\t0\t\t");
    EXPECT_TRUE(ShownInFolderList(2, false));
    EXPECT_FALSE(ShownInFolderList(8, false));
    EXPECT_FALSE(ShownInFolderList(13, false));
    EXPECT_TRUE(ShownInFolderList(8, true));
    EXPECT_TRUE(ShownInFolderList(40, false));
}

TEST(FolderRows, ColumnsSortAsTheirContent) {
    // refno, subject, sender, information, time, size, documents, Från/Till
    const int16_t types[] = {3, 1, 1, 1, 2, 3, 3, 1};
    // The types are written out again as numbers, so moving a column or renumbering a type
    // constant is noticed here.
    for (int i = 0; i < kFolderColumns; ++i)
        EXPECT_EQ(kFolderColumnTypes[i], types[i]) << i;
    // The number column takes no width, though its cell is still part of every row.
    EXPECT_EQ(kFolderColumnWidths[0], 0);
    // Checks the last entry, the one that breaks the otherwise rising sequence.
    EXPECT_EQ(kFolderColumnOrder[7], 3);
}

} // namespace
