/*
 * Runs the helpers of mail/common.h on worked inputs and compares whole results. The error box is
 * reached by two paths: with the catalogue text handed in, and through a MsgRec that is opened
 * from a text in memory and closed with MsQuitMsg. One test reads the message files of the source
 * tree and so needs TBX_SOURCE_DIR in the environment. The string and font tests go through tables
 * of inputs, including limits and refused values. The tests share no state and can run in any
 * order.
 */
#include "mail/common.h"

#include "msgsys/msgsys.h"
#include "platform/file.h"
#include "platform/path.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace mail;

// One code for each branch of set_look. The text is handed in, so no catalogue is involved, and
// the failing code is printed in hex.
TEST(ReportError, IconAndModalityFollowTheSeverity) {
    struct Case {
        ErrCode code;
        BoxIcon icon;
        bool systemModal;
    } cases[] = {
        {ProgMsgStoreCreated, BoxIcon::Information, false},
        {ProgErrEntryMissing, BoxIcon::Exclamation, false},
        {ProgErrUnknownUser, BoxIcon::Error, false},
        {ProgErrOutOfMemory, BoxIcon::Error, true},
    };
    for (const Case& c : cases) {
        ErrorBox b = ReportErrorBox(c.code, 0, 0, nullptr, "text");
        EXPECT_EQ(b.icon, c.icon) << std::hex << c.code;
        EXPECT_EQ(b.systemModal, c.systemModal) << std::hex << c.code;
        EXPECT_EQ(b.text, "text");
    }
}

// Pins the numeric values, since the catalogues are keyed by them. 0x8DBB0014 shows the layout:
// the low half is number 20, 0x0DBB is class 3515 and the top bits hold the severity.
TEST(ReportError, CodesOfTheClientAreNamed) {
    EXPECT_EQ(ProgErrOutOfMemory, 0xCDBB0001u);
    EXPECT_EQ(ProgErrNoWindowData, 0x8DBB000Au);
    EXPECT_EQ(ProgErrFileOpen, 0x8DBB0013u);
    EXPECT_EQ(ProgErrUnknownUser, 0x8DBB0014u);
    EXPECT_EQ(ProgErrPasswordsDiffer, 0x4DBB0020u);
    EXPECT_EQ(ProgErrUserExists, 0x8DBB0031u);
    EXPECT_EQ(ProgMsgStoreCreated, 0x0DBB0037u);
    EXPECT_EQ(ProgErrNoTimer, 0x8DBB001Eu);
    EXPECT_EQ(ErrProgramNotStarted, 0x87D20064u);
}

// Covers both forms of a missing text, nullptr and "". With no text argument the fallback keeps
// its last blank.
TEST(ReportError, MissingTextNamesTheCodeAndItsNumbers) {
    ErrorBox b = ReportErrorBox(ProgErrUnknownUser, 7, -1, "bo", nullptr);
    EXPECT_EQ(b.text, "No such error. Errcode = 3515:20 (7/-1) bo");
    b = ReportErrorBox(ProgErrNoTimer, 0, 0, nullptr, "");
    EXPECT_EQ(b.text, "No such error. Errcode = 3515:30 (0/0) ");
}

// Goes from the bare translation to a full lookup. 100 is the first value outside the range, and a
// code with a class must come through untouched.
TEST(ReportError, BareSystemErrorWithASessionIsClass2000) {
    EXPECT_EQ(ReportedCode(2, true), err_make(ErrError, ClassSystemError, 2));
    EXPECT_EQ(ReportedCode(2, true), 0x87D00002u);
    EXPECT_EQ(ReportedCode(static_cast<ErrCode>(-5), true), 0x87D00005u);
    EXPECT_EQ(ReportedCode(2, false), 2u);
    EXPECT_EQ(ReportedCode(100, true), 100u);
    EXPECT_EQ(ReportedCode(ProgErrUnknownUser, true), ProgErrUnknownUser);

    // This catalogue leaves out 3515:20, so ProgErrUnknownUser takes the fallback although the
    // record is open.
    MsgRec m{};
    ASSERT_EQ(ms_open_buffer(&m,
                             "2000:0 DOS\n2000:2 Filen finns inte\n"
                             "3515:0 Klient\n3515:19 Filen kunde inte öppnas (fel \\d1)\n",
                             "se"),
              0u);
    ErrorBox b = ReportErrorBox(&m, 2, 0, 0, nullptr, true);
    EXPECT_EQ(b.text, "Filen finns inte");
    EXPECT_EQ(b.icon, BoxIcon::Error);
    // ProgErrFileOpen is number 0x13, the entry 3515:19, where \d1 is replaced by value1.
    b = ReportErrorBox(&m, ProgErrFileOpen, 32, 0, nullptr, true);
    EXPECT_EQ(b.text, "Filen kunde inte öppnas (fel 32)");
    b = ReportErrorBox(&m, ProgErrUnknownUser, 1, 2, nullptr, true);
    EXPECT_EQ(b.text, "No such error. Errcode = 3515:20 (1/2) ");
    MsQuitMsg(&m);
    // Without a session code 2 stays in class 0, and a null record goes straight to the fallback.
    b = ReportErrorBox(nullptr, 2, 0, 0, nullptr, false);
    EXPECT_EQ(b.text, "No such error. Errcode = 0:2 (0/0) ");
}

// Looks for the fallback's wording in the box: finding it means that a language's file lacks the
// code. A new code is covered once it is added to the list here.
TEST(ReportError, CataloguesHoldEveryCodeOfTheClient) {
    const char* src = std::getenv("TBX_SOURCE_DIR");
    // Stops the test before the null pointer would be made into a path.
    ASSERT_NE(src, nullptr);
    const ErrCode codes[] = {ProgErrOutOfMemory,      ProgErrNoAddress,         ProgErrEntryMissing,
                             ProgErrNothingSelected,  ProgErrNoProgramInfo,     ProgErrNoWindow,
                             ProgErrUnknownRecipient, ProgErrNoRecipients,      ProgErrNoWindowData,
                             ProgErrNoPicture,        ProgErrFileOpen,          ProgErrUnknownUser,
                             ProgErrReplyToOwn,       ProgErrForwardOwn,        ProgErrNotLetter,
                             ProgErrNotOrAddress,     ProgErrNoTextToQuote,     ProgErrNoTimer,
                             ProgErrPasswordsDiffer,  ProgErrUserExists,        ProgMsgStoreCreated,
                             ProgErrUserNameRefused,  ProgErrUserDirectoryTaken};
    for (const char* lang : {"se", "en"}) {
        std::string data;
        ASSERT_EQ(plat::read_file(plat::path_join(plat::path_join(src, "resources"),
                                                  std::string("tbx") + lang + ".msg"),
                                  &data),
                  0)
            << lang;
        MsgRec m{};
        ASSERT_EQ(ms_open_buffer(&m, data, lang), 0u);
        for (ErrCode c : codes) {
            ErrorBox b = ReportErrorBox(&m, c, 0, 0, "x", false);
            EXPECT_EQ(b.text.find("No such error"), std::string::npos)
                << lang << " " << std::hex << c;
        }
        MsQuitMsg(&m);
    }
}

// The box is built without a catalogue, from the file name and the open error alone, here class
// 4000 and number 1.
TEST(ReportError, CatalogueThatCannotBeOpened) {
    ErrorBox b = CatalogueFailureBox("C:\\TELBRIX\\TBXSE.MSG", MsgErrNoFile);
    EXPECT_EQ(
        b.text,
        "Unable to open the message file C:\\TELBRIX\\TBXSE.MSG Errcode=4000:1 Creating dumpfile.");
    EXPECT_TRUE(b.systemModal);
    EXPECT_EQ(b.icon, BoxIcon::Error);
}

TEST(Strings, FilterStringBecomesZeroSeparatedList) {
    const std::string text = "Textfiler|*.txt|Alla filer|*.*|";
    std::vector<char> f = BuildFilterString(text, 256);
    const char want[] = "Textfiler\0*.txt\0Alla filer\0*.*\0"; // and the array's NUL
    // sizeof counts the literal's own NUL, which stands for the second of the two that end the
    // list.
    ASSERT_EQ(f.size(), sizeof want);
    EXPECT_EQ(std::string(f.data(), f.size()), std::string(want, sizeof want));
    // Another last character does the same.
    f = BuildFilterString("Alla#*.*#", 64);
    // The length is given because the string would otherwise stop at its first NUL: 4 + 1 + 3 + 1
    // + 1 is 10.
    EXPECT_EQ(std::string(f.data(), f.size()), std::string("Alla\0*.*\0\0", 10));
    // Cut short by the buffer it would lose its end: refused.
    EXPECT_TRUE(BuildFilterString(text, text.size()).empty());
    // The smallest size that is accepted: the text and one more NUL.
    EXPECT_EQ(BuildFilterString(text, text.size() + 1).size(), text.size() + 1);
    EXPECT_TRUE(BuildFilterString("", 10).empty());
}

// The rows cover a path with and without an ending separator, names that shrink to the same eight
// characters, and names with nothing usable in them, which give "" and not the bare path. Dots and
// backslashes in a name are dropped, so "..\\..\\x" stays below the store as X.
TEST(Strings, UserDirectoryIsTheFirstEightLettersAndDigits) {
    struct Case {
        const char* path;
        const char* user;
        const char* want;
    } cases[] = {
        {"C:\\TELBRIX\\LMS", "bo", "C:\\TELBRIX\\LMS\\BO"},
        {"C:\\TELBRIX\\LMS\\", "bo", "C:\\TELBRIX\\LMS\\BO"},
        {"C:/lms/", "bo", "C:/lms/BO"},
        {"C:\\LMS", "Anna-Lena Öberg", "C:\\LMS\\ANNALENA"},
        {"C:\\LMS", "Andersson1", "C:\\LMS\\ANDERSSO"},
        {"C:\\LMS", "Andersson2", "C:\\LMS\\ANDERSSO"}, // collides: refused when defined
        {"C:\\LMS", "..\\..\\x", "C:\\LMS\\X"},
        {"C:\\LMS", "åäö", ""},
        {"C:\\LMS", "", ""},
        {"C:\\LMS", "-- --", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendUserDirectory(c.path, c.user), c.want) << c.user;
}

// Each helper gets an ordinary input and its edge: the 255 limit, a cut that ends on a blank, a
// text without slashes, adjacent separators, and a number too big for a long.
TEST(Strings, SmallTextHelpers) {
    EXPECT_EQ(KeepAlphanumeric("a-b c_9ö!"), "abc9");
    EXPECT_EQ(KeepAlphanumeric(std::string(300, 'x')).size(), 255u);
    EXPECT_EQ(TrimTrailingBlanks("abc   ", 10), "abc");
    EXPECT_EQ(TrimTrailingBlanks("ab cdef", 3), "ab");
    EXPECT_EQ(SlashesToSemicolons("/C=SE/ADMD=TELIA/"), "C=SE;ADMD=TELIA;");
    EXPECT_EQ(SlashesToSemicolons("S=Bo"), "S=Bo");
    EXPECT_EQ(ParseNumbers("1, 2\t-3,,4", 10), (std::vector<long>{1, 2, -3, 4}));
    EXPECT_EQ(ParseNumbers("1 2 3", 2), (std::vector<long>{1, 2}));
    // The bad word ends the list; the 3 after it is not read.
    EXPECT_EQ(ParseNumbers("1 x 3", 5), (std::vector<long>{1}));
    EXPECT_TRUE(ParseNumbers("", 5).empty());
    EXPECT_TRUE(ParseNumbers("99999999999999999999999", 5).empty());
}

// The colon of a drive ends the directory part as a slash does. A path that ends in a separator
// has neither name nor extension, while a name's final dot is an extension of its own.
TEST(Strings, FileNameAndExtensionOfAPath) {
    struct Case {
        const char *path, *name, *extension;
    } cases[] = {
        {"C:\\DOC\\brev.txt", "brev.txt", ".txt"},
        {"/tmp/a.b/c", "c", ""}, // a dot in a directory is no extension
        {"A:rapport.tar.gz", "rapport.tar.gz", ".gz"},
        {"name", "name", ""},
        {"file.", "file.", "."},
        {"C:\\dir\\", "", ""},
        {"C:\\LMS\\00000012.003\\brev.EXE", "brev.EXE", ".EXE"},
        {"C:\\dir.d\\file", "file", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
    }
}

// Reads a description, writes it back unchanged, then does the same with altered fields. The bad
// texts each break one rule, and the last one is empty.
TEST(Fonts, DescriptionReadsBackAndBadOnesFallBack) {
    FontSpec f;
    ASSERT_EQ(ParseFontSpec("-13,0,0,0,600,0,0,0,0,1,2,2,34,MS Sans serif", &f), 0);
    EXPECT_EQ(f.height, -13);
    EXPECT_EQ(f.weight, 600);
    EXPECT_EQ(f.pitchAndFamily, 34);
    EXPECT_EQ(f.faceName, "MS Sans serif");
    EXPECT_EQ(WriteFontSpec(f), "-13,0,0,0,600,0,0,0,0,1,2,2,34,MS Sans serif");
    // A negative height and a face name with blanks must survive the round trip.
    f.italic = 1, f.height = -20, f.faceName = "Times New Roman";
    FontSpec back;
    ASSERT_EQ(ParseFontSpec(WriteFontSpec(f), &back), 0);
    EXPECT_EQ(WriteFontSpec(back), WriteFontSpec(f));

    for (const char* bad : {"-13,0,0,0,600,0,0,0,0,1,2,2,MS Sans serif", // a field missing
                            "-13,0,0,0,600,0,0,0,0,1,2,2,34,",           // no face
                            "-13,0,0,0,600,0,0,0,300,1,2,2,34,Arial",    // not a byte
                            "70000,0,0,0,600,0,0,0,0,1,2,2,34,Arial", ""}) {
        FontSpec out;
        // A value that is not the default, so the checks below prove that the failed parse reset
        // it.
        out.height = 5;
        EXPECT_EQ(ParseFontSpec(bad, &out), -1) << bad;
        EXPECT_EQ(out.height, -13);
        EXPECT_EQ(out.weight, 400);
    }
}

} // namespace
