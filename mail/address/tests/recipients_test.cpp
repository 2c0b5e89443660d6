/*
 * Checks how typed text becomes recipient rows, and how a row is turned into table text, data
 * words, receipt flags and send settings. Parsing appends to the caller's rows, resolves names and
 * lists through the address file and form prefixes through the forms file, and reports the first
 * name it cannot resolve. The context is both input and output, since a kind prefix changes its
 * kind for later items and later calls. The fixture writes both files for each of its tests; the
 * row tests at the end need none.
 */
#include "mail/recipients.h"

#include "mail/address_book.h"
#include "mail/common.h"
#include "platform_testing/scratch_dir.h"

#include <gtest/gtest.h>

using plat::testing::ScratchDir;

namespace {

using namespace mail;

// The fax form has the prefix FAX in one language and FAXEN in the other, so reading the wrong
// language's section shows up. Brev has no Prefix and cannot be reached by typing its name.
const char kForms[] =
    "[SE.Content]\r\nFAX=\r\nTelex=\r\nBrev=\r\n"
    "[SE.FAX]\r\nHeading=Fax\r\nPrefix=FAX\r\nAddressString=C=SE;A= ;P=ACME;DD.FAX=%1;S=%2;\r\n"
    "[SE.Telex]\r\nPrefix=TLX\r\nAddressString=C=SE;A= ;P=TELEX;DD.TLX=%1;\r\n"
    "[SE.Brev]\r\nAddressString=C=SE;A= ;P=POST;S=%1;\r\n"
    "[EN.Content]\r\nFAX=\r\n"
    "[EN.FAX]\r\nPrefix=FAXEN\r\nAddressString=C=GB;A= ;DD.FAX=%1;\r\n";

// Lists (a) and (b) name each other, (self) names itself, and (broken) names an entry that is not
// in the book. Members may name a list with or without its parentheses, as "(b)" and "a" do.
const char kBook[] = "[Addresses]\r\n"
                     "anna=C=SE;A= ;P=ACME;S=Anna;\r\n"
                     "bertil=C=SE;A= ;P=ACME;S=Bertil;\r\n"
                     "(team)=anna,bertil\r\n"
                     "(a)=anna,(b)\r\n"
                     "(b)=bertil,a\r\n"
                     "(self)=anna,(self)\r\n"
                     "(broken)=anna,nobody\r\n";

// These two must stay identical to the values in kBook, because the rows are compared with the
// exact text.
const std::string kAnna = "C=SE;A= ;P=ACME;S=Anna;";
const std::string kBertil = "C=SE;A= ;P=ACME;S=Bertil;";

struct Row {
    int kind;
    // In the case table -1 is OriginTyped and -2 is OriginAddressBook.
    int origin;
    std::string display;
    std::string address;
};

struct Case {
    const char* text;
    std::vector<Row> rows;
    ErrCode result;
    // The first name that could not be resolved, spelled as it was typed or as it stands in the
    // list; empty when there is none.
    const char* unknown;
};

class Recipients : public ::testing::Test {
  protected:
    ScratchDir dir{"mail_address_test"};
    // The language is left at its default, which reads the SE sections.
    RecipientContext context;
    void SetUp() override {
        context.formsFile = dir.write("FORMS.INI", kForms);
        context.addressFile = dir.write("ADDRESS.INI", kBook);
    }
};

// A list that is reached again while it is still being expanded is reported as unknown. For "a",
// the list (a) gives anna and opens (b), which gives bertil and then names a again: two rows
// remain and "a" is reported. Only lists still open count, so "team, team" expands twice and gives
// four rows, duplicates included.
TEST_F(Recipients, TypedTextBecomesRowsInTheSpecifiedOrder) {
    // The text has 79 characters. A cut at 64 would end right after the Jones address and lose the
    // fax item.
    const std::string longText =
        "anna, bertil, C=SE;A= ;P=ACME;S=Smith;, C=SE;A= ;P=ACME;S=Jones;, FAX:0123/Berg";
    ASSERT_GT(longText.size(), 64u);
    // A form's fields are the parts between slashes. "FAX:0123" fills the second field with an
    // empty text, giving "S=;" and a display that ends in a blank; "FAX:1/2/3" drops the third
    // part, since the form has two fields. A typed "%2" stays in the address as text, because
    // inserted text is not searched for placeholders.
    const Case cases[] = {
        {"anna", {{KindTo, OriginAddressBook, "anna", kAnna}}, 0, ""},
        {"  anna,\tbertil", {{KindTo, -2, "anna", kAnna}, {KindTo, -2, "bertil", kBertil}}, 0, ""},
        {"ANNA", {{KindTo, -2, "ANNA", kAnna}}, 0, ""},
        {"", {}, 0, ""},
        {" , ,,", {}, 0, ""},
        // Kinds: exactly "CC:"/"cc:" and "BCC:"/"bcc:"; the kind holds for the items after.
        {"cc:anna, bertil",
         {{KindCopy, -2, "anna", kAnna}, {KindCopy, -2, "bertil", kBertil}},
         0,
         ""},
        {"CC:anna", {{KindCopy, -2, "anna", kAnna}}, 0, ""},
        {"BCC:anna", {{KindBlindCopy, -2, "anna", kAnna}}, 0, ""},
        {"bcc:team",
         {{KindBlindCopy, -2, "anna", kAnna}, {KindBlindCopy, -2, "bertil", kBertil}},
         0,
         ""},
        {"Cc:anna", {}, ProgErrUnknownRecipient, "Cc:anna"},
        {"cc:anna, X400:C=SE;A= ;S=X;",
         {{KindCopy, -2, "anna", kAnna}, {KindCopy, -1, "C=SE;A= ;S=X;", "C=SE;A= ;S=X;"}},
         0,
         ""},
        // "X400:" and "X.400:" texts, any case.
        {"X.400:C=SE;A= ;P=ACME;S=Smith;",
         {{KindTo, OriginTyped, "C=SE;A= ;P=ACME;S=Smith;", "C=SE;A= ;P=ACME;S=Smith;"}},
         0,
         ""},
        {"x400:/C=SE/A= /S=Smith/",
         {{KindTo, -1, "/C=SE/A= /S=Smith/", "/C=SE/A= /S=Smith/"}},
         0,
         ""},
        // Forms: the prefix without regard to case, the fields split at "/".
        {"FAX:0123/Smith",
         {{KindTo, OriginTyped, "FAX:0123 Smith", "C=SE;A= ;P=ACME;DD.FAX=0123;S=Smith;"}},
         0,
         ""},
        {"fax:0123", {{KindTo, -1, "FAX:0123 ", "C=SE;A= ;P=ACME;DD.FAX=0123;S=;"}}, 0, ""},
        {"FAX:1/2/3", {{KindTo, -1, "FAX:1 2", "C=SE;A= ;P=ACME;DD.FAX=1;S=2;"}}, 0, ""},
        {"TLX:%1/x", {{KindTo, -1, "TLX:%1", "C=SE;A= ;P=TELEX;DD.TLX=%1;"}}, 0, ""},
        {"FAX:%2/Smith",
         {{KindTo, -1, "FAX:%2 Smith", "C=SE;A= ;P=ACME;DD.FAX=%2;S=Smith;"}},
         0,
         ""},
        // A form without "Prefix" is never typed: the item is an O/R text.
        {"Brev:x/y", {{KindTo, -1, "Brev:x/y", "Brev:x/y"}}, 0, ""},
        // O/R texts.
        {"C=SE;A= ;P=ACME;S=Smith;",
         {{KindTo, -1, "C=SE;A= ;P=ACME;S=Smith;", "C=SE;A= ;P=ACME;S=Smith;"}},
         0,
         ""},
        {"/C=SE/A= /S=Smith/", {{KindTo, -1, "/C=SE/A= /S=Smith/", "/C=SE/A= /S=Smith/"}}, 0, ""},
        // Unknown names: the first is the one shown; the other rows are added.
        {"garbage", {}, ProgErrUnknownRecipient, "garbage"},
        {"anna, nobody, bertil, other",
         {{KindTo, -2, "anna", kAnna}, {KindTo, -2, "bertil", kBertil}},
         ProgErrUnknownRecipient,
         "nobody"},
        {"broken", {{KindTo, -2, "anna", kAnna}}, ProgErrUnknownRecipient, "nobody"},
        // Lists, by name or by key, and lists naming each other.
        {"team", {{KindTo, -2, "anna", kAnna}, {KindTo, -2, "bertil", kBertil}}, 0, ""},
        {"(team)", {{KindTo, -2, "anna", kAnna}, {KindTo, -2, "bertil", kBertil}}, 0, ""},
        {"a",
         {{KindTo, -2, "anna", kAnna}, {KindTo, -2, "bertil", kBertil}},
         ProgErrUnknownRecipient,
         "a"},
        {"self", {{KindTo, -2, "anna", kAnna}}, ProgErrUnknownRecipient, "(self)"},
        {"team, team",
         {{KindTo, -2, "anna", kAnna},
          {KindTo, -2, "bertil", kBertil},
          {KindTo, -2, "anna", kAnna},
          {KindTo, -2, "bertil", kBertil}},
         0,
         ""},
        // The whole typed text, however long.
        {longText.c_str(),
         {{KindTo, -2, "anna", kAnna},
          {KindTo, -2, "bertil", kBertil},
          {KindTo, -1, "C=SE;A= ;P=ACME;S=Smith;", "C=SE;A= ;P=ACME;S=Smith;"},
          {KindTo, -1, "C=SE;A= ;P=ACME;S=Jones;", "C=SE;A= ;P=ACME;S=Jones;"},
          {KindTo, -1, "FAX:0123 Berg", "C=SE;A= ;P=ACME;DD.FAX=0123;S=Berg;"}},
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set anew for each case, because a "cc:" or "bcc:" in the case before has changed the
        // context.
        context.kind = KindTo;
        // The receipt level and reply request of the context must reach each new row, also those
        // that come from a list.
        context.receiptLevel = ReceiptDelivery;
        context.replyRequested = true;
        std::vector<RecipientRow> rows;
        RecipientParse p = ParseRecipientText(c.text, context, &rows);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.firstUnknown, c.unknown);
        // Stops here on a different count, since the loop indexes both vectors with the same i.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].kind, c.rows[i].kind) << i;
            EXPECT_EQ(rows[i].origin, c.rows[i].origin) << i;
            EXPECT_EQ(rows[i].display, c.rows[i].display) << i;
            EXPECT_EQ(rows[i].address, c.rows[i].address) << i;
            EXPECT_EQ(rows[i].receiptLevel, ReceiptDelivery) << i;
            EXPECT_TRUE(rows[i].replyRequested) << i;
        }
    }
}

TEST_F(Recipients, GarbageIsUnknownRecipient) {
    std::vector<RecipientRow> rows;
    RecipientParse p = ParseRecipientText("nobody at all", context, &rows);
    EXPECT_EQ(p.result, 0x4DBB0008u);
    // Blanks inside an item do not split it, so the three words are reported as one name.
    EXPECT_EQ(p.firstUnknown, "nobody at all");
    EXPECT_TRUE(rows.empty());
}

TEST_F(Recipients, TheKindOfAPrefixStaysForTheCallerAndTheNextParse) {
    std::vector<RecipientRow> rows;
    ParseRecipientText("bcc:anna", context, &rows);
    EXPECT_EQ(context.kind, KindBlindCopy);
    // This text has no prefix and takes the kind left by the call before; its row is appended
    // after anna's.
    ParseRecipientText("bertil", context, &rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].kind, KindBlindCopy);
}

TEST_F(Recipients, TheProviderReadsTheEnglishForms) {
    context.language = "EN";
    std::vector<RecipientRow> rows;
    EXPECT_EQ(ParseRecipientText("FAXEN:99", context, &rows).result, 0u);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].address, "C=GB;A= ;DD.FAX=99;");
    rows.clear();
    // The Swedish prefix is no form here.
    EXPECT_EQ(ParseRecipientText("FAX:0123", context, &rows).result, ProgErrUnknownRecipient);
    // Unlike "Brev:x/y" in the table above, this text is not taken for an O/R address either.
    EXPECT_TRUE(rows.empty());
}

// Two separate limits are tested: how deep lists may nest, and how much one name may expand to.
// Going over either ends in ProgErrUnknownRecipient.
TEST_F(Recipients, ListsNestedWithoutEndAreCutOff) {
    // A chain deeper than the nesting limit, and lists that double at
    // every level (2^40 rows if expanded in full).
    std::string book = "[Addresses]\r\nanna=C=SE;A= ;S=Anna;\r\n";
    // Each list holds only the name of the next one, so no row can come out of the chain. Lists 0
    // to kListDepthLimit - 1 are opened, and the one numbered kListDepthLimit is the name
    // reported.
    for (int i = 0; i < kListDepthLimit + 50; ++i)
        book += "(chain" + std::to_string(i) + ")=chain" + std::to_string(i + 1) + "\r\n";
    for (int i = 0; i < 40; ++i)
        book += "(twice" + std::to_string(i) + ")=twice" + std::to_string(i + 1) + ",twice" +
                std::to_string(i + 1) + "\r\n";
    book += "(twice40)=anna\r\n";
    context.addressFile = dir.write("BIG.INI", book);
    std::vector<RecipientRow> rows;
    RecipientParse p = ParseRecipientText("chain0", context, &rows);
    EXPECT_EQ(p.result, ProgErrUnknownRecipient);
    EXPECT_EQ(p.firstUnknown, "chain" + std::to_string(kListDepthLimit));
    EXPECT_TRUE(rows.empty());
    rows.clear();
    p = ParseRecipientText("twice0", context, &rows);
    EXPECT_EQ(p.result, ProgErrUnknownRecipient);
    // Rows added before the cut-off may remain, so only their upper bound is checked.
    EXPECT_LT(rows.size(), static_cast<size_t>(kListExpansionLimit));
}

TEST_F(Recipients, AddressBookLookUp) {
    std::vector<RecipientRow> rows;
    RecipientParse p;
    EXPECT_TRUE(LookUpAddressBookName("team", context, &rows, &p));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(p.result, 0u);
    // A name that is not in the book gives false and leaves the two rows from the call before in
    // place.
    EXPECT_FALSE(LookUpAddressBookName("nobody", context, &rows, &p));
    EXPECT_EQ(rows.size(), 2u);
    // A name deleted from the book stays in its list and is reported there.
    ASSERT_EQ(DeleteAddressBookEntry(context.addressFile, "bertil"), 0);
    rows.clear();
    // The return value only says that the name itself is in the book; the missing member is
    // reported through p, and the members that were found still become rows.
    EXPECT_TRUE(LookUpAddressBookName("team", context, &rows, &p));
    EXPECT_EQ(p.result, ProgErrUnknownRecipient);
    EXPECT_EQ(p.firstUnknown, "bertil");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].display, "anna");
}

TEST(RecipientRows, TextAndDataWords) {
    RecipientRow r;
    r.kind = KindBlindCopy;
    r.origin = OriginAddressBook;
    r.receiptLevel = ReceiptAll;
    r.replyRequested = true;
    r.display = "anna";
    r.address = "C=SE;A= ;S=Anna;";
    EXPECT_EQ(r.Text(), "Dold kopia\tanna\tC=SE;A= ;S=Anna;");
    // The high half holds the kind, 2, and the low half the origin, -2, as the 16-bit value
    // 0xFFFE.
    EXPECT_EQ(r.DataWord1(), 0x0002FFFEu);
    // The high half holds the receipt level, 3, and the low half the reply request, 1.
    EXPECT_EQ(r.DataWord2(), 0x00030001u);
    // Reading back has to restore the sign of the low half, or the origin would return as 65534
    // instead of -2.
    EXPECT_EQ(RowFromTable(r.Text(), r.DataWord1(), r.DataWord2()), r);
    r.shortName = "ann";
    r.origin = OriginTyped;
    // The short name is a fourth column, present only when it is not empty.
    EXPECT_EQ(r.Text(), "Dold kopia\tanna\tC=SE;A= ;S=Anna;\tann");
    EXPECT_EQ(RowFromTable(r.Text(), r.DataWord1(), r.DataWord2()), r);
}

TEST(RecipientRows, KindAndReceiptWords) {
    const char* kinds[] = {
        "Till", "Kopia", "Dold kopia", "Svar till", "Auktoriserad användare", "P1-mottagare"};
    // The index is the kind value that the data word carries, so the order of these texts is
    // fixed.
    for (int k = 0; k < kRecipientKinds; ++k)
        EXPECT_STREQ(RecipientKindText(k), kinds[k]);
    // A value outside the range gives an empty string, not a null pointer.
    EXPECT_STREQ(RecipientKindText(6), "");
    EXPECT_STREQ(RecipientKindText(-1), "");
    const char* levels[] = {"Inga", "Fel", "Levererat", "Alla"};
    for (int l = 0; l < kReceiptLevels; ++l)
        EXPECT_STREQ(ReceiptLevelText(l), levels[l]);
    EXPECT_STREQ(ReceiptLevelText(4), "");
}

// Levels 1, 2 and 3 are written as 0x12, 0x0A and 0x0B, and a reply request adds 0x04: level 3
// with reply is 0x0B + 0x04 = 0x0F. A level outside 0 to 3 is written as no receipt but keeps the
// reply bit, so -1 with reply gives 0x04.
TEST(RecipientRows, FlagsAndLevels) {
    struct {
        int level;
        bool reply;
        uint16_t flags;
    } cases[] = {
        {0, false, 0x00}, {1, false, 0x12}, {2, false, 0x0A}, {3, false, 0x0B},
        {0, true, 0x04},  {3, true, 0x0F},  {4, false, 0x00}, {-1, true, 0x04},
    };
    for (auto& c : cases) {
        EXPECT_EQ(RecipientFlags(c.level, c.reply), c.flags) << c.level;
        int level = c.level >= 0 && c.level <= 3 ? c.level : 0;
        EXPECT_EQ(ReceiptLevelOf(c.flags), level) << c.level;
        EXPECT_EQ(ReplyRequestedOf(c.flags), c.reply) << c.level;
    }
    // The written values share bits, so the order of tests in decoding matters: 0x01 means level 3
    // before 0x08 means 2, and 0x02 means 1 only after both. With 0x02 tested first, 0x0A would be
    // read as level 1. The bit 0x10 alone means no receipt.
    EXPECT_EQ(ReceiptLevelOf(0x01), 3);
    EXPECT_EQ(ReceiptLevelOf(0x08), 2);
    EXPECT_EQ(ReceiptLevelOf(0x02), 1);
    EXPECT_EQ(ReceiptLevelOf(0x10), 0);
}

TEST(RecipientRows, DialogRowsAndSendParameters) {
    // The short name, when given, is the row's display text; the last argument decides whether it
    // is also kept as the fourth column.
    RecipientRow r = RowFromDialog(KindCopy, 2, true, "S=Berg;", "Anna Berg ", "berg", true);
    EXPECT_EQ(r.Text(), "Kopia\tberg\tS=Berg;\tberg");
    EXPECT_EQ(RowFromDialog(KindTo, 0, false, "S=Berg;", "Anna Berg ", "berg", false).Text(),
              "Till\tberg\tS=Berg;");
    EXPECT_EQ(RowFromDialog(KindTo, 0, false, "S=Berg;", "Anna Berg ", "", true).Text(),
              "Till\tAnna Berg \tS=Berg;");
    // With neither short name nor display text, the address itself is shown.
    EXPECT_EQ(RowFromDialog(KindTo, 0, false, "S=Berg;", "", "", false).display, "S=Berg;");

    std::vector<RecipientRow> rows(3);
    EXPECT_EQ(CommonReceiptLevel(rows), 0);
    EXPECT_EQ(CommonReplyRequested(rows), false);
    rows[1].receiptLevel = ReceiptAll;
    rows[2].replyRequested = true;
    // The rows now have levels 0, 3 and 0, and no value stands for a mixed choice.
    EXPECT_EQ(CommonReceiptLevel(rows), std::nullopt);
    EXPECT_EQ(CommonReplyRequested(rows), std::nullopt);
    // OK with no receipt chosen leaves every row's level as it was.
    ApplySendParameters(&rows, std::nullopt, false);
    EXPECT_EQ(rows[1].receiptLevel, ReceiptAll);
    EXPECT_EQ(rows[0].receiptLevel, ReceiptNone);
    // The reply request was given as false, so it was written to the rows and they agree again.
    EXPECT_EQ(CommonReplyRequested(rows), false);
    ApplySendParameters(&rows, ReceiptDelivery, std::nullopt);
    EXPECT_EQ(CommonReceiptLevel(rows), ReceiptDelivery);
    // No rows means no common level, which differs from a common level of 0.
    EXPECT_EQ(CommonReceiptLevel({}), std::nullopt);
}

TEST(RecipientRows, EditableAddresses) {
    EXPECT_TRUE(IsEditableOrAddress("C=SE;S=X;"));
    EXPECT_TRUE(IsEditableOrAddress("/C=SE/S=X/"));
    // An address with "@" passes without "=" or "/", while the bare name below does not.
    EXPECT_TRUE(IsEditableOrAddress("anna@acme"));
    EXPECT_FALSE(IsEditableOrAddress("anna"));
}

} // namespace
