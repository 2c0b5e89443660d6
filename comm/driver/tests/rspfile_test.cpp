/*
 * Calls the response-file writers directly and compares the bytes they leave on disk with golden
 * files or with lines spelled out here. Open response files form a stack: opening one makes it
 * current, and some errors close it and return to the one outside. The writers share that stack,
 * the session's user and the exit code, so the order of calls decides what each file holds. Files
 * are closed before they are read back.
 */
#include "driver_fixture.h"

#include <vector>

#include "users/users.h"

using drv_test::DriverTest;
using drv_test::golden;
using drv_test::readFile;

namespace {

class RspFileTest : public DriverTest {};

// The golden files hold the lines in exactly this order, so a call added, moved or removed here
// needs the same change there.
TEST_F(RspFileTest, EveryLineKindMatchesTheHandWrittenFiles) {
    RspFile_open("outer.rsp", err);
    RspFile_logon("anna", 0, 0, err);
    RspFile_open("inner.rsp", err);
    RspFile_included("sub.cmd", "inner.rsp", false, err);
    RspFile_errorAt("sub.cmd", 3, 1, "FOO", 0, 0, 100, err);
    RspFile_logon("anna", 1, 2, err);
    RspFile_submitting("L1", "say \"hi\"", err);
    RspFile_submittedText("L1", "X400-17", "261226104500Z", err);
    RspFile_submitFailed("L2", 3, "dornwork\\abcdefga.hdr", err);
    RspFile_submitFailed("L3", 19, "ignored.hdr", err);
    RspFile_fetching(12, err);
    RspFile_fetchedLine(12, "abcdefga.hdr", err);
    RspFile_fetchedLine(RSP_NONE, "", err);
    RspFile_fetchError("", "", 0, 13, 13, err);
    RspFile_receiptLine(14, "L1", "C=SE;ADMD= ;S=Berg", "261226104500Z", err);
    RspFile_nonReceiptLine(15, "L1", "S=Berg", 1, err);
    RspFile_reportLine(16, "X400-17", "L1", "S=Berg", "261226104600Z", 0, -1, nullptr, err);
    // Null stands for an absent local id, delivery time or text, so the writer has to accept it in
    // these places.
    RspFile_reportLine(16, "X400-17", nullptr, "S=Lund", nullptr, 1, 5, "no such user", err);
    RspFile_changePasswordError(9, err);
    RspFile_listedLine(20, "abcdefgb.hdr", err);
    RspFile_listedLine(RSP_NONE, "", err);
    RspFile_listError("", "", 0, 21, 12, err);
    RspFile_deleted("", 22, err);
    RspFile_deleted("", RSP_NONE, err);
    RspFile_deleteError("", 23, 8, err);
    RspFile_created("bo", 2, err);
    RspFile_modified("anna", 1, err);
    RspFile_readUser("bo", "C=SE;S=Bo", "sv", 0, err);
    RspFile_readUser("bo", "C=SE;S=Bo", "sv", 4, err);
    // Depth counts from 0 for a single open file, so outer and inner together give 1. The error
    // with message 100 above left the inner file open.
    EXPECT_EQ(RspFile_depth(), 1);
    // Message 208 ends the inner file, and the lines that follow go to outer.rsp.
    RspFile_errorAt("sub.cmd", 7, 9, "c:\\nodir\\", 3, 0, 208, err);
    EXPECT_EQ(RspFile_depth(), 0);
    RspFile_included("x.cmd", "", true, err);
    RspFile_aborted(3023, 200, "(P7) The peer aborted", err);
    RspFile_aborted(3023, 201, "A second abort", err);
    RspFile_fatalError(11, "boom", err);
    // The new password cannot be stored without the user's record; then it is.
    Sess_setUserName("anna");
    Sess_setPassword("Hemlig42");
    Sess_setNewPassword("nytt");
    // The same call runs twice, first with no record for anna and then after users.dat has been
    // written with the session's name and current password, so both outcomes reach the golden
    // file.
    RspFile_changePassword(err);
    users::UsersDatRecord r;
    ASSERT_EQ(users::set_user_name(r, "anna"), 0);
    ASSERT_EQ(users::set_local_password(r, "Hemlig42", 1), 0);
    int16_t index = users::kNoSuchUser;
    ASSERT_EQ(users::write_user((dir / "users.dat").string(), r, &index), 0);
    RspFile_changePassword(err);
    RspFile_closeAll(err);

    EXPECT_EQ(readFile("outer.rsp"), golden("outer.rsp"));
    EXPECT_EQ(readFile("inner.rsp"), golden("inner.rsp"));
    // Later failures, the fatal error included, do not replace the code set first.
    EXPECT_EQ(Exit_code(), 1); // the refused logon came first
}

// Each writer has its own mapping from error index to status: index 16 gives 8 for a fetch but 6
// for a password change. An index that a writer does not map ends as 255, as 20 does for a submit
// and 9 for a fetch.
TEST_F(RspFileTest, StatusByErrorIndex) {
    struct Case {
        // A plain function pointer, so the lambdas in the table can capture nothing and get err
        // passed in.
        void (*write)(short index, ErrWord& err);
        short index;
        const char* line;
    };
    const std::vector<Case> cases = {
        {[](short i, ErrWord& e) { RspFile_submitFailed("L", i, "", e); }, 0,
         "Submitted : \"L\" 2 (Submission control violated)"},
        {[](short i, ErrWord& e) { RspFile_submitFailed("L", i, "", e); }, 7,
         "Submitted : \"L\" 9 (Remote bind error)"},
        {[](short i, ErrWord& e) { RspFile_submitFailed("L", i, "", e); }, 20,
         "Submitted : \"L\" 255 (Other failure)"},
        {[](short i, ErrWord& e) { RspFile_fetchError("", "", 0, 1, i, e); }, 16,
         "Fetched : 1 8 (Message-store error)"},
        {[](short i, ErrWord& e) { RspFile_fetchError("", "", 0, 1, i, e); }, 9,
         "Fetched : 1 255 (Other failure)"},
        {[](short i, ErrWord& e) { RspFile_listError("", "", 0, 1, i, e); }, 14,
         "Listed : 1 3 (Service error)"},
        {[](short i, ErrWord& e) { RspFile_listError("", "", 0, 1, i, e); }, 11,
         "Listed : 1 255 (Other failure)"},
        {[](short i, ErrWord& e) { RspFile_deleteError("", 1, i, e); }, 10,
         "Deleted : 1 2 (Delete error)"},
        {[](short i, ErrWord& e) { RspFile_deleteError("", 1, i, e); }, 13,
         "Deleted : 1 6 (Sequence number error)"},
        {[](short i, ErrWord& e) { RspFile_changePasswordError(i, e); }, 16,
         "Change-password : 6 (Message-store error)"},
        {[](short i, ErrWord& e) { RspFile_logon("u", 1, i, e); }, 0,
         "Logon : \"u\" 1 (Authentication error)"},
        {[](short i, ErrWord& e) { RspFile_logon("u", 1, i, e); }, 4,
         "Logon : \"u\" 255 (Other failure)"},
        {[](short i, ErrWord& e) { RspFile_created("u", i, e); }, 3,
         "Created : \"u\" 255 (Other failure)"},
        {[](short i, ErrWord& e) { RspFile_readUser("u", "S=U", "en", i, e); }, 3,
         "ReadUser : \"u\" 1 (The user is not in the users file)"},
    };
    std::string expected;
    RspFile_open("status.rsp", err);
    for (const auto& c : cases) {
        c.write(c.index, err);
        // The expected text grows in step with the file and is compared whole, so an extra or
        // missing line fails as well as a wrong one.
        expected += std::string(c.line) + "\r\n";
    }
    RspFile_closeAll(err);
    EXPECT_EQ(readFile("status.rsp"), expected);
}

TEST_F(RspFileTest, HostileTextsNeverAddALine) {
    // Holds a line break followed by text shaped like a genuine Fetched line, then a bare line
    // feed and two other control characters. If a writer copied it unchanged, a reader of the file
    // would see a result that never happened.
    const char* hostile = "evil\r\nFetched : 99 0 (OK) x.hdr\n\x1a\x7f";
    RspFile_open("hostile.rsp", err);
    RspFile_errorAt(hostile, 1, 1, hostile, 0, 0, 203, err);
    RspFile_submitting(hostile, hostile, err);
    RspFile_submittedText(hostile, hostile, hostile, err);
    RspFile_receiptLine(1, hostile, hostile, hostile, err);
    RspFile_nonReceiptLine(1, hostile, hostile, 0, err);
    RspFile_reportLine(1, hostile, hostile, hostile, hostile, 0, -1, hostile, err);
    RspFile_reportLine(1, hostile, hostile, hostile, nullptr, 0, 2, hostile, err);
    RspFile_fetchedLine(1, hostile, err);
    RspFile_logon(hostile, 0, 0, err);
    RspFile_created(hostile, 0, err);
    RspFile_readUser(hostile, hostile, hostile, 0, err);
    RspFile_included(hostile, "", true, err);
    RspFile_aborted(1, 1, hostile, err);
    RspFile_closeAll(err);
    const std::string text = readFile("hostile.rsp");
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes from 0x80 up could be negative and fail the range check below.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            ASSERT_LT(i + 1, text.size());
            ASSERT_EQ(text[i + 1], '\n') << "bare CR at " << i;
            ++lines;
            // Steps over the line feed of a proper pair. A line feed without a carriage return is
            // not skipped and fails the control character check.
            ++i;
            continue;
        }
        ASSERT_TRUE(c >= 0x20 && c != 0x7f) << "control character at " << i;
    }
    // One line for each of the 13 writer calls above.
    EXPECT_EQ(lines, 13u);
}

TEST_F(RspFileTest, StackFailuresAndEmptyCatalogueTexts) {
    RspFile_open("a.rsp", err);
    // A response file that cannot be created leaves the outer one current.
    EXPECT_NE(Err_protect([&] { RspFile_open("nodir/b.rsp", err); }), 0);
    EXPECT_EQ(RspFile_depth(), 0);
    // A message number the catalogue lacks gives empty texts.
    RspFile_errorAt("f.cmd", 1, 2, "x", 0, 0, 999, err);
    // The empty text still gets its parentheses, and the message number is padded to four digits,
    // 999 becoming 0999.
    RspFile_aborted(3100, 999, "", err);
    RspFile_closeAll(err);
    EXPECT_EQ(readFile("a.rsp"), "WARNING : 3100:0999 f.cmd 1 2 x (filename: f.cmd, line: 1, col: "
                                 "2, )\r\nAborted : 3100:0999 ()\r\n");
    // An Aborted text whose parenthesis never closes stays whole; a
    // second run may write its own.
    RspFile_reset();
    RspFile_open("c.rsp", err);
    // With no closing parenthesis to split at, the whole text goes inside the writer's own pair,
    // giving "((half)".
    RspFile_aborted(3023, 200, "(half", err);
    RspFile_closeAll(err);
    EXPECT_EQ(readFile("c.rsp"), "Aborted : 3023:0200 ((half)\r\n");
    // No file open: a writer fails with the file-state error.
    EXPECT_EQ(Err_protect([&] { RspFile_fetching(1, err); }), ERR_FILE_STATE);
}

} // namespace
