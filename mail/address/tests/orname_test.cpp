/*
 * Checks the conversion between the O/R name fields of a dialog and the address text in both
 * directions, with the display text, the field that gets the focus after a refusal, and the texts
 * of a row. Many cases start from the same filled-in person and change a copy in one point.
 * Decoding and normalising take an optional codec, which the last test replaces by one that
 * refuses.
 */
#include "mail/orname.h"

#include "mail/common.h"

#include <gtest/gtest.h>

namespace {

using namespace mail;

// ADMD stays empty here. With a country given, the encoder writes it as "A= ;", which the expected
// addresses below contain.
OrNameFields anna_berg() {
    OrNameFields f;
    f.given = "Anna";
    f.surname = "Berg";
    f.organisation = "ACME";
    f.prmd = "ACME";
    f.country = "SE";
    return f;
}

TEST(OrNameDialog, FieldsAreEncodedInTableOrder) {
    struct Case {
        const char* name;
        OrNameFields fields;
        std::string address;
        std::string display;
    };
    // Each field gets a text of its own, so a value written under the wrong key or in the wrong
    // place shows in the result.
    OrNameFields all;
    all.given = "G";
    all.initials = "I";
    all.surname = "S";
    all.generation = "Q";
    all.x121 = "121";
    all.terminalId = "T";
    all.numericId = "N";
    for (int i = 0; i < 4; ++i) {
        all.dda[i].type = "T" + std::to_string(i + 1);
        all.dda[i].value = "V" + std::to_string(i + 1);
    }
    all.organisation = "O";
    for (int i = 0; i < 4; ++i)
        all.units[i] = "U" + std::to_string(i + 1);
    all.prmd = "P";
    all.admd = "A";
    all.country = "C";
    all.freeForm = "F F";
    OrNameFields dda = anna_berg();
    dda.dda[0] = {"FAX", "0123"};
    OrNameFields freeForm = anna_berg();
    freeForm.freeForm = "Anna Berg";
    OrNameFields admdGiven = anna_berg();
    admdGiven.admd = "TELIA";
    // Without a country the empty ADMD is left out too: the address is just "S=Berg;".
    OrNameFields noCountry;
    noCountry.surname = "Berg";
    // Texts that are too long are cut, not refused: the surname from 45 to 40 characters, the
    // country from 4 to 3, the free-form name from 70 to 64. The display shows the cut surname.
    OrNameFields tooLong;
    tooLong.surname = std::string(45, 's');
    tooLong.country = "SWED";
    tooLong.freeForm = std::string(70, 'f');
    // Empty pairs before a filled one are skipped, and a single pair is enough for an address.
    OrNameFields lastDda;
    lastDda.dda[3] = {"ID", "7"};
    const Case cases[] = {
        {"empty ADMD", anna_berg(), "G=Anna;S=Berg;O=ACME;P=ACME;A= ;C=SE;", "Anna Berg "},
        {"all", all,
         "G=G;I=I;S=S;GQ=Q;X121=121;T-ID=T;N-ID=N;DD.T1=V1;DD.T2=V2;DD.T3=V3;DD.T4=V4;"
         "O=O;OU1=U1;OU2=U2;OU3=U3;OU4=U4;P=P;A=A;C=C;FREEFORM=F F;",
         "G I S Q 121 T N T1=V1 T2=V2 T3=V3 T4=V4 "},
        {"dda", dda, "G=Anna;S=Berg;DD.FAX=0123;O=ACME;P=ACME;A= ;C=SE;", "Anna Berg FAX=0123 "},
        {"free form", freeForm, "G=Anna;S=Berg;O=ACME;P=ACME;A= ;C=SE;FREEFORM=Anna Berg;",
         "Anna Berg "},
        {"admd given", admdGiven, "G=Anna;S=Berg;O=ACME;P=ACME;A=TELIA;C=SE;", "Anna Berg "},
        {"no country", noCountry, "S=Berg;", "Berg "},
        {"limits", tooLong,
         "S=" + std::string(40, 's') + ";A= ;C=SWE;FREEFORM=" + std::string(64, 'f') + ";",
         std::string(40, 's') + " "},
        {"fourth dda", lastDda, "DD.ID=7;", "ID=7 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrNameText t;
        ASSERT_EQ(EncodeOrNameFields(c.fields, &t), 0u);
        EXPECT_EQ(t.address, c.address);
        EXPECT_EQ(t.display, c.display);
    }
}

TEST(OrNameDialog, IncompleteFieldsAreRefusedWithTheFocus) {
    struct Case {
        const char* name;
        OrNameFields fields;
        ErrCode code;
        OrField focus;
    };
    // A free-form name does not count as an address by itself.
    OrNameFields onlyFreeForm;
    onlyFreeForm.freeForm = "Anna";
    // For a half-filled pair the focus goes to the missing half. Array indexes start at 0 and the
    // field names at 1, so dda[2] without a type gives DdaType3.
    OrNameFields typeOnly = anna_berg();
    typeOnly.dda[0].type = "FAX";
    OrNameFields valueOnly = anna_berg();
    valueOnly.dda[2].value = "0123";
    const Case cases[] = {
        {"nothing", OrNameFields{}, ProgErrNoAddress, OrField::Given},
        {"only a free-form name", onlyFreeForm, ProgErrNoAddress, OrField::Given},
        {"type without value", typeOnly, ProgErrEntryMissing, OrField::DdaValue1},
        {"value without type", valueOnly, ProgErrEntryMissing, OrField::DdaType3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrNameText t{"old", "old"};
        // Starts at a field that no case expects, so a call that leaves the focus untouched fails
        // the test.
        OrField focus = OrField::FreeForm;
        EXPECT_EQ(EncodeOrNameFields(c.fields, &t, &focus), c.code);
        EXPECT_EQ(focus, c.focus);
    }
    // Literal numbers catch a changed code, which the table above would miss because it uses the
    // constants on both sides.
    EXPECT_EQ(ProgErrNoAddress, 0x4DBB0002u);
    EXPECT_EQ(ProgErrEntryMissing, 0x4DBB0003u);
}

TEST(OrNameDialog, AnAddressComesBackIntoItsFields) {
    OrNameFields f = anna_berg();
    f.initials = "K";
    f.generation = "JR";
    f.x121 = "2402";
    f.terminalId = "TT";
    f.numericId = "77";
    f.dda[0] = {"FAX", "0123"};
    f.dda[1] = {"TLX", "9"};
    f.units[0] = "Sales";
    f.units[1] = "North";
    f.freeForm = "Anna Berg";
    OrNameText t;
    ASSERT_EQ(EncodeOrNameFields(f, &t), 0u);
    OrNameFields back;
    ASSERT_EQ(DecodeOrNameFields(t.address, &back), 0);
    // The empty ADMD was encoded as "A= ;" and comes back as one blank, so the expected value is
    // adjusted before comparing.
    f.admd = " ";
    // Walking the field table means that a field added there is compared as well.
    for (const OrFieldSpec& spec : kOrFieldTable)
        EXPECT_EQ(OrFieldText(back, spec.field), OrFieldText(f, spec.field)) << spec.control;
}

TEST(OrNameDialog, SlashAddressesAndPlainTextsDecode) {
    OrNameFields f;
    ASSERT_EQ(DecodeOrNameFields("/C=SE/ADMD=TELIA/PRMD=ACME/S=Berg/G=Anna/", &f), 0);
    EXPECT_EQ(f.country, "SE");
    EXPECT_EQ(f.admd, "TELIA");
    EXPECT_EQ(f.prmd, "ACME");
    EXPECT_EQ(f.surname, "Berg");
    EXPECT_EQ(f.given, "Anna");
    ASSERT_EQ(DecodeOrNameFields("just a name", &f), 0);
    EXPECT_EQ(f.freeForm, "just a name");
    // f still held "Berg" from the decode before, so an empty surname shows that decoding clears
    // old values.
    EXPECT_EQ(f.surname, "");
}

// Given name, surname, organisation, first unit, PRMD, ADMD and country fit the short form. A
// second unit, a domain-defined attribute, a generation, or an X.121, terminal or numeric
// identifier needs the full one, and keys match in either case.
TEST(OrNameDialog, TheFullFormIsShownForItsOwnFields) {
    struct {
        const char* address;
        bool full;
    } cases[] = {
        {"G=Anna;S=Berg;O=ACME;OU1=X;P=ACME;A= ;C=SE;", false},
        {"S=Berg;OU2=North;", true},
        {"S=Berg;dd.fax=1;", true},
        {"S=Berg;GQ=JR;", true},
        {"x121=1;", true},
        {"T-ID=1;", true},
        {"n-id=1;", true},
        {"", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(NeedsFullOrForm(c.address), c.full) << c.address;
}

TEST(OrNameDialog, RowTextsAndNormalisationGoThroughTheCodec) {
    // Normalising reorders the parts and ends the last one with ";". It adds no "A= ;" for the
    // missing ADMD, unlike encoding from the dialog's fields.
    EXPECT_EQ(NormaliseOrAddress("C=SE;S=Berg;G=Anna"), "G=Anna;S=Berg;C=SE;");
    OrRowTexts t = OrRowTextsOf("C=SE;A= ;S=Berg;G=Anna;");
    // The row text has no blank at its end, while EncodeOrNameFields gives "Anna Berg ".
    EXPECT_EQ(t.display, "Anna Berg");
    EXPECT_EQ(t.address, "G=Anna;S=Berg;A= ;C=SE;");
    // A codec that refuses: the texts as given.
    static OrCodec refusing{[](const char*, UaOrName*) -> int32_t { return 12; },
                            [](const UaOrName*, int16_t) -> const char* { return ""; },
                            [](UaOrName*) -> int32_t { return 0; }};
    EXPECT_EQ(NormaliseOrAddress("S=Berg", refusing), "S=Berg");
    OrNameFields f;
    // The codec's own code, 12, is passed on to the caller.
    EXPECT_EQ(DecodeOrNameFields("S=Berg", &f, refusing), 12);
    EXPECT_EQ(f.surname, "");
}

} // namespace
