/*
 * Checks the notation and BER conversions against each other and against octets written out by
 * hand. Tables of cases cover encoding and the wording of mistakes. The sample PDUs are decoded
 * and encoded again, which must give the same octets except where passwords were masked. Broken
 * encodings must throw.
 */
#include "value_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sample_pdus.h"

namespace {

std::string hex(const std::string& b) {
    std::string out;
    // Room for a space, two digits and the terminator.
    char h[4];
    for (unsigned char c : b) {
        std::snprintf(h, sizeof h, out.empty() ? "%02X" : " %02X", c);
        out += h;
    }
    return out;
}

TEST(ValueText, EncodesTheNotation) {
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"INTEGER 5", "02 01 05"},
        {"INTEGER -129", "02 02 FF 7F"},
        {"ENUMERATED 2", "0A 01 02"},
        {"BOOLEAN TRUE NULL", "01 01 FF 05 00"},
        {"OID 2.6.4.3.6", "06 04 56 04 03 06"},
        {"BITSTRING '10010'B", "03 02 03 90"},
        {"BITSTRING ''B", "03 01 00"},
        {"OCTETSTRING 'DEAD BEEF'H", "04 04 DE AD BE EF"},
        {"IA5String \"a\\\"b\"", "16 03 61 22 62"},
        {"SET { [2] { IA5String \"pw\" } [0] INTEGER 5 }", "31 09 A2 04 16 02 70 77 80 01 05"},
        {"[APPLICATION 6] INTEGER 22 [1] SEQUENCE { }", "46 01 16 A1 00"},
        {"[PRIVATE 200] NULL", "DF 81 48 00"},
        {"OCTETSTRING { OCTETSTRING \"A\" }", "24 03 04 01 41"},
        {"HEX '0500'H -- a comment\n NULL", "05 00 05 00"},
        {"ORNAME \"G=Anna;S=Berg;C=SE\"",
         "60 1B 30 19 61 04 13 02 53 45 62 03 13 01 20 A5 0C 80 04 42 65 72 67 81 04 41 6E 6E 61"},
        {"", ""},
    };
    // The octets can be worked out by hand: '10010' is padded to 1001 0000, hence 03 unused bits
    // and 90, and tag number 200 is 1 * 128 + 72, hence 81 48 after the DF.
    for (const auto& c : cases)
        EXPECT_EQ(hex(encodeValueText(c.text)), c.hex) << c.text;
}

TEST(ValueText, MistakesNameTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"SET {\n INTEGER x }", "line 2"},
        {"SET {", "'}' missing"},
        {"}", "without"},
        {"FOO 1", "not a type"},
        {"OID 3.1", "error 230"},
        {"OID 1.2.99999", "object identifier"},
        {"BITSTRING '12'B", "0 or 1"},
        {"OCTETSTRING 'ABC'H", "odd"},
        {"IA5String \"open", "not closed"},
        {"ORNAME \"=x\"", "error 250"},
        {"[WHAT 1] NULL", "tag class"},
    };
    for (const auto& c : cases) {
        try {
            encodeValueText(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.text << ": " << e.what();
        }
    }
}

TEST(ValueText, DecodedTextEncodesToTheSameBytes) {
    for (const auto& p : samplePdus()) {
        SCOPED_TRACE(p.name);
        std::string text = decodeToValueText(p.apdu);
        std::string again = encodeValueText(text);
        if (p.name == "aarq" || p.name == "roiv_register_ms") {
            // Same shape; the masked passwords come back as asterisks.
            EXPECT_EQ(again.size(), p.apdu.size());
            EXPECT_EQ(text.find(kSamplePassword), std::string::npos) << text;
            EXPECT_NE(text.find("-- masked"), std::string::npos) << text;
            continue;
        }
        EXPECT_EQ(again, p.apdu) << text;
    }
    std::string text = decodeToValueText(samplePdus().front().argument);
    EXPECT_NE(text.find("-- G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE"), std::string::npos) << text;
    // Indefinite lengths come back in definite form.
    std::string indefinite("\x24\x80\x04\x01\x41\x00\x00", 7);
    // The end marker 00 00 disappears and the three content octets get the length 03. The size 7
    // is given apart because the literal contains zero octets.
    EXPECT_EQ(hex(encodeValueText(decodeToValueText(indefinite))), "24 03 04 01 41");
}

TEST(ValueText, BrokenBerIsRefused) {
    // In turn: a length of 5 with one octet present, an indefinite length without its end marker,
    // and a tag that stops before its number.
    for (const std::string& bad :
         {std::string("\x04\x05\x41", 3), std::string("\x30\x80\x02\x01\x05", 5),
          std::string("\x1F", 1)}) {
        EXPECT_THROW(decodeToValueText(bad), std::runtime_error) << hex(bad);
    }
}

} // namespace
