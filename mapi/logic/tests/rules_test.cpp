// Subjects with message types, message flags, IDs, read plans and the
// small rules of the provider, as tables.
#include "mapi/rules.h"

#include <gtest/gtest.h>

#include "mail/docmagic.h"
#include "util/err_ua.h"

namespace mapi {
namespace {

TEST(Subject, TheTypeTravelsBehindTheSubjectWhenItFits) {
    struct Case {
        std::string subject, type, stored;
    } cases[] = {
        {"Rapport", "IPM.Test", "Rapport <<IPM.Test>>"},
        {"Rapport", "", "Rapport"},
        {"", "IPM.Note", " <<IPM.Note>>"},
        {std::string(40, 's'), std::string(20, 't'), std::string(40, 's')},
        {std::string(40, 's'), std::string(18, 't'),
         std::string(40, 's') + " <<" + std::string(18, 't') + ">>"},
        {std::string(80, 'x'), "T", std::string(63, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject + "|" + c.type);
        std::string stored = StoredSubject(c.subject, c.type);
        EXPECT_EQ(stored, c.stored);
        EXPECT_LE(stored.size(), kStoredSubjectMax);
    }
}

TEST(Subject, ReadingSplitsOffTheType) {
    struct Case {
        std::string stored, subject;
        std::optional<std::string> type;
    } cases[] = {
        {"Rapport <<IPM.Test>>", "Rapport", "IPM.Test"},
        {"Rapport", "Rapport", std::nullopt},
        {"Rapport <<open", "Rapport <<open", std::nullopt},
        {"a>> b <<T>>", "a>> b", "T"},
        {" <<>>", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SubjectParts p = SplitStoredSubject(c.stored);
        EXPECT_EQ(p.subject, c.subject);
        EXPECT_EQ(p.messageType, c.type);
    }
}

TEST(Subject, TheTypeFilterIsCaseSensitiveContainment) {
    EXPECT_TRUE(SubjectMatchesType("Rapport <<IPM.Test>>", "IPM.Test"));
    EXPECT_TRUE(SubjectMatchesType("Rapport <<IPM.Test>>", "Test"));
    EXPECT_FALSE(SubjectMatchesType("Rapport <<IPM.Test>>", "test"));
    EXPECT_TRUE(SubjectMatchesType("Rapport", ""));
}

TEST(DocumentList, OnePieceMoreThanDelimitersWithEmptyPiecesKept) {
    using List = std::vector<std::string>;
    struct Case {
        std::string text;
        char delimiter;
        List pieces;
    } cases[] = {
        {"C:\\a.txt", ';', {"C:\\a.txt"}}, {"C:\\a.txt;C:\\b.bin", ';', {"C:\\a.txt", "C:\\b.bin"}},
        {"a.txt;", ';', {"a.txt", ""}},    {";;", ';', {"", "", ""}},
        {"a,b;c", ',', {"a", "b;c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitDocumentList(c.text, c.delimiter), c.pieces);
    }
}

TEST(MessageFlags, ByKindStatusAndEntryFlags) {
    struct Case {
        const char* what;
        EntryFacts e;
        bool extended;
        Ulong flags;
    } cases[] = {
        {"received, unread", {2, 2, UaStatusReceived, 0x10000, 0}, false, MapiUnread},
        {"received, read", {2, 2, UaStatusReceived, 0, 0}, false, 0},
        {"received, receipt asked", {2, 2, UaStatusReceived, 0, 0x20}, false, MapiReceiptRequested},
        {"received, sent on", {2, 2, UaStatusReceived, 0, 0x10000}, false, MapiSent},
        {"draft", {2, 1, UaStatusDraft, 0, 0}, false, MapiUnread},
        {"submitted", {2, 1, UaStatusSubmitted, 0, 0}, false, MapiSent | MapiUnread},
        {"receipted", {2, 1, UaStatusReceipted, 0, 0}, false, MapiSent},
        {"replied", {2, 1, UaStatusReplied, 0, 0}, false, MapiSent},
        {"some failed", {2, 1, UaStatusSomeFailed, 0, 0}, false, MapiSent | MapiUnread},
        {"some failed, extended",
         {2, 1, UaStatusSomeFailed, 0, 0},
         true,
         MapiSent | MapiUnread | MessageSomeFailed},
        {"a report", {1, 0, 0, 0x30000, 0x20}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageFlagsOf(c.e, c.extended), c.flags);
    }
    EXPECT_TRUE(IsReadableMessage({2, 1, 0, 0, 0}));
    EXPECT_TRUE(IsReadableMessage({2, 2, 0, 0, 0}));
    EXPECT_FALSE(IsReadableMessage({2, 3, 0, 0, 0})); // a notification
    EXPECT_FALSE(IsReadableMessage({1, 2, 0, 0, 0}));
    EXPECT_TRUE(IsUnread({2, 2, 0, 0x20000, 0}));
    EXPECT_FALSE(IsUnread({2, 1, 0, 0x30000, 0})); // a sent message is never unread
}

TEST(Recipients, KindsReceiptRequestsAndTheRecipientsText) {
    EXPECT_EQ(StoredKindOfClass(MapiTo), StoredTo);
    EXPECT_EQ(StoredKindOfClass(MapiOrig), StoredTo);
    EXPECT_EQ(StoredKindOfClass(MapiCc), StoredCopy);
    EXPECT_EQ(StoredKindOfClass(MapiBcc), StoredBlindCopy);
    EXPECT_EQ(StoredKindOfClass(7), StoredTo);
    EXPECT_EQ(ClassOfStoredKind(0), std::optional<Ulong>(MapiTo));
    EXPECT_EQ(ClassOfStoredKind(1), std::optional<Ulong>(MapiCc));
    EXPECT_EQ(ClassOfStoredKind(2), std::optional<Ulong>(MapiBcc));
    EXPECT_EQ(ClassOfStoredKind(3), std::nullopt);
    EXPECT_EQ(ClassOfStoredKind(4), std::nullopt);

    const uint32_t levels[][2] = {{0, 4}, {18, 22}, {10, 14}, {11, 15}};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(ReceiptRequest(n, false), levels[n][0]) << n;
        EXPECT_EQ(ReceiptRequest(n, true), levels[n][1]) << n;
    }
    EXPECT_EQ(ReceiptRequest(9, false), 0u);

    EXPECT_EQ(RecipientsText("Anna", 1), "Anna");
    EXPECT_EQ(RecipientsText("Anna", 3), "Anna + 2");
}

TEST(MessageIds, DecimalOverAll32Bits) {
    EXPECT_EQ(MessageId(70000), "70000");
    EXPECT_EQ(MessageId(0xFFFFFFFFu), "4294967295");
    struct Case {
        const char* text;
        std::optional<uint32_t> refno;
    } cases[] = {
        {"70000", 70000u},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"12a", std::nullopt},
        {" 5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(ParseMessageId(c.text), c.refno);
    }
}

TEST(Results, OnlySimpleMapiCodesReachTheCaller) {
    EXPECT_EQ(CallerResult(0), SuccessSuccess);
    EXPECT_EQ(CallerResult(MapiENoMessages), MapiENoMessages);
    EXPECT_EQ(CallerResult(MapiENotSupported), MapiENotSupported);
    EXPECT_EQ(CallerResult(27), MapiEFailure);
    EXPECT_EQ(CallerResult(UaErrEndOfList), MapiEFailure);
    EXPECT_EQ(CallerResult(0xCDBB0001u), MapiEFailure);
}

TEST(ReadPlan, NoteAndFilesByFlags) {
    using Parts = std::vector<std::pair<int32_t, int32_t>>;
    const Parts text_bin = {{0, 100}, {14, 5000}};
    const Parts bin_text = {{14, 5000}, {0, 100}};
    const Parts big_text = {{0, 40000}, {14, 10}};
    struct Case {
        const char* what;
        Parts parts;
        Ulong flags;
        bool note;
        size_t first, count;
        MapiResult result;
    } cases[] = {
        {"text then file", text_bin, 0, true, 1, 1, SuccessSuccess},
        {"binary first: no note, two files", bin_text, 0, false, 0, 2, SuccessSuccess},
        {"a large text is a file", big_text, 0, false, 0, 2, SuccessSuccess},
        {"no parts", {}, 0, false, 0, 0, SuccessSuccess},
        {"envelope only", text_bin, MapiEnvelopeOnly, false, 0, 0, SuccessSuccess},
        {"envelope wins", text_bin, MapiEnvelopeOnly | MapiBodyAsFile, false, 0, 0, SuccessSuccess},
        {"body as file", text_bin, MapiBodyAsFile, false, 0, 2, SuccessSuccess},
        {"suppress attach", text_bin, MapiSuppressAttach, true, 0, 0, SuccessSuccess},
        {"suppress, binary first", bin_text, MapiSuppressAttach, false, 0, 0, SuccessSuccess},
        {"suppress, text too large", big_text, MapiSuppressAttach, false, 0, 0, MapiETextTooLarge},
        {"suppress and body as file", text_bin, MapiSuppressAttach | MapiBodyAsFile, false, 0, 1,
         SuccessSuccess},
        {"suppress and body as file, none",
         {},
         MapiSuppressAttach | MapiBodyAsFile,
         false,
         0,
         0,
         SuccessSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadPlan p = PlanRead(c.parts, c.flags);
        EXPECT_EQ(p.noteFromFirst, c.note);
        EXPECT_EQ(p.firstFile, c.first);
        EXPECT_EQ(p.fileCount, c.count);
        EXPECT_EQ(p.result, c.result);
        EXPECT_LE(p.firstFile + p.fileCount, c.parts.size());
    }
    EXPECT_TRUE(UsableAsNote(100, 32767));
    EXPECT_FALSE(UsableAsNote(100, 32768));
    EXPECT_FALSE(UsableAsNote(9, 10));
}

TEST(ReadPlan, LoneLineFeedsGetTheirCarriageReturn) {
    EXPECT_EQ(WithCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(WithCrLf("\n\n"), "\r\n\r\n");
    EXPECT_EQ(WithCrLf("x\r"), "x\r");
}

TEST(Attachments, ExtensionsAndNames) {
    EXPECT_EQ(AttachmentExtension(".DOC", 14), "DOC");
    EXPECT_EQ(AttachmentExtension(".txt", 0), "txt");
    EXPECT_EQ(AttachmentExtension("", 0), "TXT");
    EXPECT_EQ(AttachmentExtension("", 100), "TXT");
    EXPECT_EQ(AttachmentExtension("", 14), "BIN");
    EXPECT_EQ(AttachmentExtension(".HTML", 14), "BIN");
    EXPECT_EQ(AttachmentExtension(".D1C", 14), "BIN");
    EXPECT_EQ(WithExtension("C:\\TEMP\\MAPA1B2.tmp", "DOC"), "C:\\TEMP\\MAPA1B2.DOC");
    EXPECT_EQ(FileNameOf("C:\\TEMP\\MAPA1B2.DOC"), "MAPA1B2.DOC");
    EXPECT_EQ(FileNameOf("/tmp/x/MAPA.BIN"), "MAPA.BIN");
    EXPECT_EQ(FileNameOf("name"), "name");
}

TEST(Attachments, BodyTypeByTheDocumentType) {
    struct Case {
        int recognised;
        const char* name;
        int32_t type;
    } cases[] = {
        {mail::kMagicMatched, "BILATERAL", 14},
        {mail::kMagicMatched, "bilateral", 14},
        {mail::kMagicMatched, "IA5", 0},
        {mail::kMagicMatched, "pdf", 0},
        {mail::kMagicMatched, "BILATERALX", 0},
        {mail::kMagicText, "", 0},
        {mail::kMagicBinary, "", 14},
        {-7, "", 14},
        {mail::kMagicNoMagicFile, "", 14},
        {mail::kMagicNoData, "", -1},
        {mail::kMagicNoFile, "", -1},
        {mail::kMagicNoMemory, "", -1},
        {2, "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentBodyType(c.recognised, c.name), c.type)
            << c.recognised << " " << c.name;
}

TEST(TimeZone, NegatedOffsetBehindCet) {
    EXPECT_EQ(TimeZoneText("+2"), "TZ=CET-2");
    EXPECT_EQ(TimeZoneText(""), "TZ=CET-1");
    EXPECT_EQ(TimeZoneText("+1"), "TZ=CET-1");
    EXPECT_EQ(TimeZoneText("-3"), "TZ=CET3");
    EXPECT_EQ(TimeZoneText("0"), "TZ=CET0");
    EXPECT_EQ(TimeZoneText("abc"), "TZ=CET-1");
}

TEST(SendDocuments, PathsAndNamesByDelimiter) {
    std::vector<DocumentPath> d = SplitDocuments(';', "C:\\a.txt;C:\\b.doc", "a.txt;");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].path, "C:\\a.txt");
    EXPECT_EQ(d[0].fileName, "a.txt");
    EXPECT_EQ(d[1].path, "C:\\b.doc");
    EXPECT_EQ(d[1].fileName, "C:\\b.doc");
    d = SplitDocuments(',', "C:\\a,C:\\b,C:\\c", "x");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[2].fileName, "C:\\c");
}

TEST(Details, ThePlainTextNameInEitherForm) {
    EXPECT_EQ(PlainTextNameOf("C=SE;A= ;FREEFORMNAME=Anna Berg"), "Anna Berg");
    EXPECT_EQ(PlainTextNameOf("C=SE;A= ;S=Berg;FREEFORM=Anna Berg;"), "Anna Berg");
    EXPECT_EQ(PlainTextNameOf("C=SE;A= ;freeform=anna;x"), "anna");
    EXPECT_EQ(PlainTextNameOf("C=SE;A= ;S=Berg;"), "");
    EXPECT_EQ(PlainTextNameOf("FREEFORM" + std::string(200, 'a')), "");
    EXPECT_EQ(PlainTextNameOf("FREEFORM=" + std::string(200, 'a')).size(), 127u);
}

} // namespace
} // namespace mapi
