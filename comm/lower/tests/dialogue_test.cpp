/*
 * Checks the parsers of the modem dialogue script and the PHLC state table. Phlc_parseInteraction
 * splits a script line into fields but leaves the send and answer texts in script notation.
 * Phlc_nextElement decodes send text element by element, Phlc_parsePattern turns answer text into
 * plain bytes, and Phlc_findPattern looks for such bytes in received text. Faulty fields raise an
 * error that Err_protect returns, while faulty elements and patterns are reported in the result.
 */
#include "lower/dialogue.h"

#include <gtest/gtest.h>

#include "lower/lower_log.h"
#include "lower/phlc.h"

namespace {

TEST(DialogueFields, InteractionFields) {
    Interaction in;
    ErrWord err = 0;
    Phlc_parseInteraction("Reset,\"ATZ\"^M,5,\"OK\",\"ERROR\",2,0", "Interaction1", &in, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(in.name, "Reset");
    EXPECT_EQ(in.send, "\"ATZ\"^M");
    EXPECT_EQ(in.timeout, 5);
    EXPECT_EQ(in.success, "\"OK\"");
    EXPECT_EQ(in.failure, "\"ERROR\"");
    EXPECT_EQ(in.repeats, 2);
    EXPECT_FALSE(in.restart);

    // Parsing into the same Interaction shows that empty fields reset it: timeout to 0, repeats to
    // 3, restart to true. The comma inside the quotes does not split the field.
    Phlc_parseInteraction("Wait,,,\"a,b\",,,", "Interaction2", &in, err);
    EXPECT_EQ(in.timeout, 0);
    EXPECT_EQ(in.success, "\"a,b\"");
    EXPECT_EQ(in.repeats, 3);
    EXPECT_TRUE(in.restart);
}

// A line needs all seven fields, so six commas, even when fields are empty. Each fault is logged
// under its own number and also under 204.
TEST(DialogueFields, FaultyInteractions) {
    struct Case {
        const char* what;
        std::string value;
        int16_t logged;
    } cases[] = {
        {"restart field and its comma missing", "Reset,\"ATZ\"^M,5,\"OK\",\"ERROR\",2", 219},
        {"letter in the timeout", "Reset,\"ATZ\",5s,\"OK\",,2,0", 221},
        {"restart field 2", "Reset,\"ATZ\",5,\"OK\",,2,2", 220},
        {"name of 80 characters", std::string(80, 'n') + ",,,,,,", 219},
        {"timeout of six digits", "R,,123456,,,,", 219},
    };
    for (const auto& c : cases) {
        Lower_logTapClear();
        Interaction in;
        ErrWord err = 0;
        const std::string& value = c.value;
        EXPECT_EQ(
            Err_protect([&] { Phlc_parseInteraction(value.c_str(), "Interaction1", &in, err); }),
            ERR_SCRIPT_SYNTAX)
            << c.what;
        EXPECT_EQ(Lower_loggedCount(LOG_PHLC, c.logged), 1) << c.what;
        EXPECT_EQ(Lower_loggedCount(LOG_PHLC, 204), 1) << c.what;
    }
}

// H takes two hex digits; ^ sends the character's code less 0x40, so ^M is 0x4D - 0x40 = 0x0D, the
// same byte as H0D. P and U count from 1, so P3 with two parameters and U2 with one prompt are
// faults.
TEST(DialogueLanguage, SendElements) {
    Script s;
    s.parameters = {{"Phone", "0123"}, {"Secret", "hunter2"}};
    s.prompts = {"Lift the receiver"};
    struct Case {
        const char* text;
        SendElement::Kind kind;
        std::string bytes, log;
        int16_t fault;
    } cases[] = {
        {"\"ATZ\"", SendElement::BYTES, "ATZ", "ATZ", 0},
        {"H0D", SendElement::BYTES, "\r", "H0D", 0},
        {"^M", SendElement::BYTES, "\r", "^M", 0},
        {"^@", SendElement::BYTES, std::string(1, '\0'), "^@", 0},
        {"P1", SendElement::BYTES, "0123", "P1 (Phone)", 0},
        {"P2", SendElement::BYTES, "hunter2", "P2 (Secret)", 0},
        {"D1", SendElement::DTR_ON, "", "", 0},
        {"D0", SendElement::DTR_OFF, "", "", 0},
        {"T3", SendElement::PAUSE, "", "", 0},
        {"U1", SendElement::PROMPT, "", "", 0},
        {"\"ATZ", SendElement::FAULT, "", "", 205},
        {"D2", SendElement::FAULT, "", "", 206},
        {"H0G", SendElement::FAULT, "", "", 207},
        {"P3", SendElement::FAULT, "", "", 208},
        {"U2", SendElement::FAULT, "", "", 209},
        {"Tx", SendElement::FAULT, "", "", 210},
        {" \"ATZ\"", SendElement::FAULT, "", "", 211},
        {"^a", SendElement::FAULT, "", "", 214},
    };
    for (const auto& c : cases) {
        size_t pos = 0;
        SendElement e = Phlc_nextElement(c.text, pos, s);
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.bytes, c.bytes) << c.text;
        EXPECT_EQ(e.logText, c.log) << c.text;
        EXPECT_EQ(e.fault, c.fault) << c.text;
        // A parameter's value never appears in the log text.
        EXPECT_EQ(e.logText.find("hunter2"), std::string::npos);
    }
    size_t pos = 0;
    EXPECT_EQ(Phlc_nextElement("T120", pos, s).seconds, 120);
}

// The parser answers '-' on success, else the character that marks the faulty element, or '.'
// where no element starts. Quoted bytes lose their top bit (0xC1 becomes 0x41, 'A') and the
// pattern is cut to 79 characters.
TEST(DialogueLanguage, PatternsAndMatching) {
    std::vector<ScriptParameter> params{{"Net", "NET1"}};
    struct Case {
        std::string in;
        char result;
        std::string out;
    } cases[] = {
        {"\"CONNECT\"", '-', "CONNECT"},
        {"\"OK\"H0D", '-', "OK\r"},
        {"P1\">\"", '-', "NET1>"},
        {"\"\xC1\"", '-', "A"},
        {"\"open", '"', ""},
        {"HZZ", 'H', ""},
        {"P2", 'P', ""},
        {"^z", '^', ""},
        {"OK", '.', ""},
        {"\"" + std::string(100, 'x') + "\"", '-', std::string(79, 'x')},
    };
    for (const auto& c : cases) {
        // A copy, because the pattern is rewritten in place.
        std::string p = c.in;
        EXPECT_EQ(Phlc_parsePattern(p, params), c.result) << c.in;
        if (c.result == '-') {
            EXPECT_EQ(p, c.out) << c.in;
        }
    }
    // The result is the position just past the match: CONNECT starts at 10 and has 7 characters,
    // giving 17. That leaves 0 free to mean no match or an empty pattern.
    EXPECT_EQ(Phlc_findPattern("RING RING CONNECT 9600", "CONNECT"), 17u);
    EXPECT_EQ(Phlc_findPattern("RING", "CONNECT"), 0u);
    EXPECT_EQ(Phlc_findPattern("RING", ""), 0u);
}

TEST(PhlcTable, NamesAndMendedCells) {
    ErrWord err = 0;
    short e = 15, s = 3;
    EXPECT_STREQ(Phlc_eventName(&e, err), "X25-RESET indication");
    EXPECT_STREQ(Phlc_stateName(&s, err), "Data");
    e = 16;
    EXPECT_EQ(Err_protect([&] { Phlc_eventName(&e, err); }), ERR_INVALID);
    // A stray Succeeded in Data stays in Data: the line-lost event it posts
    // must still reach the disconnect path.
    EXPECT_EQ(Phlc_actionTable[PH_DATA][PEV_SUCCEEDED].action, 18);
    EXPECT_EQ(Phlc_actionTable[PH_DATA][PEV_SUCCEEDED].next, PH_DATA);
    EXPECT_EQ(Phlc_actionTable[PH_DATA][PEV_DEACTIVATE_IND].action, 1);
    EXPECT_EQ(Phlc_actionTable[PH_IDLE][PEV_SUCCEEDED].next, PH_IDLE);
}

} // namespace
