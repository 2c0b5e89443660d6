/*
 * Checks how forms in an INI file become input fields, letter texts and O/R addresses. A
 * language's Content section lists the form names, each form is read from the section named after
 * language and form, and the field texts then replace %1, %2 and so on in its templates. The
 * fixture writes the same file for each of its tests; the placeholder test works on strings alone.
 */
#include "mail/forms.h"

#include "mail/common.h"
#include "platform/profile.h"
#include "platform_testing/scratch_dir.h"

#include <gtest/gtest.h>

using plat::testing::ScratchDir;

namespace {

using namespace mail;

// The tests depend on the gaps in this text: FAX has Query4 but no Query3, Brev lacks Line3, Line5
// and Line6, Tom has no queries, and Saknas is listed without a section.
const char kForms[] =
    "[SE.Content]\r\nFAX=\r\nBrev=\r\nTom=\r\nSaknas=\r\n"
    "[SE.FAX]\r\nHeading=Fax via ACME\r\nQuery1.Prompt=&Faxnummer:\r\nQuery1.Length=20\r\n"
    "Query2.Prompt=&Namn:\r\nQuery2.Default=Kund\r\nQuery4.Prompt=ignored\r\n"
    "AddressString=C=SE;A= ;P=ACME;DD.FAX=%1;S=%2;\r\nPrefix=FAX\r\nHelpText=Skriv numret.\r\n"
    "[SE.Brev]\r\nMailButton=1\r\nQuery1.Prompt=Ort\r\nQuery2.Prompt=Datum\r\n"
    "AddressString=C=SE;A= ;P=POST;S=%1;\r\nSubject=Brev till %1\r\n"
    "Line1=Hej %1!\r\nLine2=Den %2.\r\nLine4=Slut\r\nLine7=never\r\n"
    "[SE.Tom]\r\nAddressString=C=SE;A= ;P=X;\r\n"
    "[SE.DefineUser]\r\nAddressString=C=SE;A= ;P=ACME;S=%1;\r\nQuery1.Prompt=Namn\r\n"
    "[EN.Content]\r\nFax=\r\n[EN.Fax]\r\nPrefix=FAX\r\nAddressString=C=GB;DD.FAX=%1;\r\nQuery1."
    "Prompt=Number\r\n";

class Forms : public ::testing::Test {
  protected:
    ScratchDir dir{"mail_address_test"};
    std::string file;
    void SetUp() override { file = dir.write("FORMS.INI", kForms); }
};

TEST_F(Forms, ContentSectionsNameTheFormsInOrder) {
    EXPECT_EQ(FormNames(file, "SE"), (std::vector<std::string>{"FAX", "Brev", "Tom", "Saknas"}));
    EXPECT_EQ(FormNames(file, "EN"), (std::vector<std::string>{"Fax"}));
    // With true, Brev is left out, the one form here with MailButton=1; Saknas stays although it
    // has no section.
    EXPECT_EQ(OfferedFormNames(file, "SE", true),
              (std::vector<std::string>{"FAX", "Tom", "Saknas"}));
    EXPECT_EQ(OfferedFormNames(file, "SE", false).size(), 4u);
    EXPECT_EQ(FormSection("SE", "FAX"), "SE.FAX");
    EXPECT_TRUE(FormNames(dir.path("NONE.INI"), "SE").empty());
}

TEST_F(Forms, AFormIsReadWithItsFieldsUpToTheFirstGap) {
    AddressForm f = ReadAddressForm(file, "SE.FAX");
    EXPECT_EQ(f.heading, "Fax via ACME");
    ASSERT_EQ(f.queries.size(), 2u);
    EXPECT_EQ(f.queries[0].prompt, "&Faxnummer:");
    EXPECT_EQ(f.queries[0].length, 20);
    // Query2 gives no Length, so it gets the default; the DefineUser form below passes a default
    // of its own.
    EXPECT_EQ(f.queries[1].length, kFormQueryLength);
    EXPECT_EQ(f.queries[1].defaultText, "Kund");
    EXPECT_EQ(f.prefix, "FAX");
    EXPECT_FALSE(f.mailButton);
    EXPECT_FALSE(f.hasLines);
    EXPECT_EQ(f.helpText, "Skriv numret.");
    EXPECT_EQ(FormBody(f, {"1"}), "");
    AddressForm user = ReadAddressForm(file, "SE.DefineUser", kDefineUserQueryLength);
    ASSERT_EQ(user.queries.size(), 1u);
    EXPECT_EQ(user.queries[0].length, 1025);
    EXPECT_TRUE(ReadAddressForm(file, "SE.Tom").queries.empty());
}

TEST_F(Forms, LetterFormsWriteSubjectAndBody) {
    AddressForm f = ReadAddressForm(file, "SE.Brev");
    EXPECT_TRUE(f.mailButton);
    EXPECT_TRUE(f.hasSubject);
    EXPECT_EQ(FormSubject(f, {"Lund", "1 maj"}), "Brev till Lund");
    // Line1, Line2 and Line4: two lines, an empty one, the fourth and a last empty line.
    EXPECT_EQ(FormBody(f, {"Lund", "1 maj"}), "Hej Lund!\r\nDen 1 maj.\r\n\r\nSlut\r\n\r\n");
}

TEST_F(Forms, AcceptingAFormBuildsTheNormalisedAddress) {
    AddressForm fax = ReadAddressForm(file, "SE.FAX");
    OrNameText t;
    ASSERT_EQ(FormAddress(fax, {"0123", "Smith"}, {true, true}, &t), 0u);
    EXPECT_EQ(t.address, NormaliseOrAddress("C=SE;A= ;P=ACME;DD.FAX=0123;S=Smith;"));
    // Normalising respells the template's DD.FAX as DDA:FAX.
    EXPECT_NE(t.address.find("DDA:FAX=0123;"), std::string::npos) << t.address;
    // The display is the prefix, a colon, and each field text followed by a blank.
    EXPECT_EQ(t.display, "FAX:0123 Smith ");
    // A default counts as typed.
    ASSERT_EQ(FormAddress(fax, {"", "Kund"}, {false, false}, &t), 0u);
    // The empty first field still brings its blank, hence the one between the colon and "Kund".
    EXPECT_EQ(t.display, "FAX: Kund ");
    // A form without fields, or with nothing typed.
    AddressForm empty = ReadAddressForm(file, "SE.Tom");
    EXPECT_EQ(FormAddress(empty, {}, {}, &t), ProgErrNoAddress);
    AddressForm brev = ReadAddressForm(file, "SE.Brev");
    EXPECT_EQ(FormAddress(brev, {"", ""}, {false, false}, &t), ProgErrNoAddress);
    // Field 2 has no placeholder in the address: left out of the display.
    ASSERT_EQ(FormAddress(brev, {"Lund", "1 maj"}, {true, true}, &t), 0u);
    // Brev has no Prefix, so the display begins with the bare colon.
    EXPECT_EQ(t.display, ":Lund ");
    EXPECT_EQ(t.address, NormaliseOrAddress("C=SE;A= ;P=POST;S=Lund;"));
}

TEST(Placeholders, FirstOccurrenceOnly) {
    struct {
        const char* templ;
        const char* text;
        int n;
        // Tells whether %n occurs in the template; when it does not, the result is the template
        // unchanged.
        bool found;
        const char* result;
    } cases[] = {
        {"S=%1;G=%1;", "Anna", 1, true, "S=Anna;G=%1;"},
        {"S=%1;", "", 1, true, "S=;"},
        {"S=%1;", "x", 2, false, "S=%1;"},
        {"", "x", 1, false, ""},
    };
    for (auto& c : cases) {
        std::string r;
        EXPECT_EQ(SubstitutePlaceholder(c.templ, c.text, c.n, &r), c.found) << c.templ;
        EXPECT_EQ(r, c.result) << c.templ;
    }
    // Inserted text is not searched again. Replacing %1 and then %2 in the whole string would give
    // "A=b;B=%2;" here.
    EXPECT_EQ(FillPlaceholders("A=%1;B=%2;", {"%2", "b"}), "A=%2;B=b;");
    EXPECT_EQ(FillPlaceholders("A=%2;B=%1;C=%1;", {"a", "b"}), "A=b;B=a;C=%1;");
    EXPECT_EQ(FillPlaceholders("A=%3;", {"a"}), "A=%3;");
    // Counting starts at %1 and stops at the first missing number, so %4 is not counted after %2.
    EXPECT_EQ(PlaceholderCount("%1 %2 %4"), 2);
    EXPECT_EQ(PlaceholderCount("%2"), 0);
}

} // namespace
