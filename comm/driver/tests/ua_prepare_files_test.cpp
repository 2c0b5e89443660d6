// The command file and the submit files that the user-agent library writes
// for a session (its golden files) are read by the communication program's
// own readers without an error or a warning.
#include "driver_fixture.h"

#include "../../../uaapi/tests/golden_store.h"
#include "driver/msgfile.h"
#include "driver/oplines.h"

#include <regex>
#include <string>
#include <vector>

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

const char* const kGolden = "uaapi/tests/golden/prepare";

class UaPrepareFilesTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        Sess_setOwnAddress("G=Eva;S=Ek;P=TEST;A= ;C=SE;");
        CmdArgs_init(&args);
        SubmissionFields_init(&fields);
    }
    void TearDown() override {
        CmdArgs_free(&args);
        SubmissionFields_free(&fields);
        DriverTest::TearDown();
    }
    // A golden file with the store directory put in for "$STORE".
    std::string golden(const std::string& name) {
        return golden_with_store(readFile(drv_test::sourceDir() / kGolden / name), dir.string());
    }
    // The native path of a DOS-style name the files hold.
    static std::string native(std::string name) {
        for (char& c : name)
            if (c == '\\') c = '/';
        return name;
    }
    CmdOperationArgs args;
    SubmissionFields fields;
};

TEST_F(UaPrepareFilesTest, EveryLineOfThePreparedSessionIsAccepted) {
    std::filesystem::create_directory(dir / "dornwork");
    std::filesystem::create_directory(dir / "h-000000");
    writeFile(dir / "dorn.cmd", golden("dorn.cmd"));
    // The submit files, and the body-part files and included file they name.
    std::vector<std::string> submits = {"h1.hdr", "h2.hdr", "h4.hdr", "h5.hdr", "h9.hdr"};
    std::regex bodyLine("BODYPART = [a-z0-9_]+ ([^\r]+)\r");
    for (const std::string& name : submits) {
        std::string text = golden(name);
        writeFile(dir / "dornwork" / name, text);
        for (std::sregex_iterator m(text.begin(), text.end(), bodyLine), end; m != end; ++m)
            if (!std::filesystem::exists(native((*m)[1]))) writeFile(native((*m)[1]), "Hej!\r\n");
    }
    writeFile(dir / "extra.cmd", "LIST : NEW\n");

    RspFile_open("dorn.rsp", err);
    ASSERT_EQ(CmdFile_firstPass("dorn.cmd", err), 1) << readFile(dir / "dorn.rsp");
    ASSERT_EQ(CmdFile_nextOperation(err), OP_LOGON);
    std::vector<short> ops;
    for (short op = CmdFile_nextOperation(err); op != OP_END; op = CmdFile_nextOperation(err)) {
        ops.push_back(op);
        short aborted = 0;
        switch (op) {
        case OP_SUBMIT:
            SubmissionFields_free(&fields);
            SubmissionFields_init(&fields);
            aborted = CmdFile_parseSubmit(&args, &fields, err);
            break;
        case OP_DELETE:
            aborted = CmdFile_parseDelete(&args, err);
            break;
        case OP_FETCH:
            aborted = CmdFile_parseFetch(&args, err);
            break;
        case OP_WAITANDFETCH:
            aborted = CmdFile_parseWaitAndFetch(&args, err);
            break;
        case OP_LIST:
            aborted = CmdFile_parseList(&args, err);
            break;
        case OP_INCLUDE:
            break;
        default:
            ADD_FAILURE() << "operation " << op;
        }
        ASSERT_EQ(aborted, 0) << readFile(dir / "dorn.rsp");
        if (op == OP_FETCH || op == OP_LIST || op == OP_WAITANDFETCH) {
            // Fetched files go to the work directory (the included LIST names none).
            std::string expected = CmdFile_depth() ? "" : dir.string() + "\\dornwork\\";
            EXPECT_EQ(std::string(args.argument), expected) << op;
        }
    }
    RspFile_closeAll(err);
    EXPECT_EQ(ops, (std::vector<short>{OP_SUBMIT, OP_SUBMIT, OP_SUBMIT, OP_SUBMIT, OP_DELETE,
                                       OP_FETCH, OP_FETCH, OP_FETCH, OP_LIST, OP_WAITANDFETCH,
                                       OP_INCLUDE, OP_LIST, OP_INCLUDE}));
    EXPECT_EQ(Exit_code(), 0);
    std::string rsp = readFile(dir / "dorn.rsp");
    EXPECT_EQ(rsp.find("ERROR"), std::string::npos) << rsp;
    EXPECT_EQ(rsp.find("WARNING"), std::string::npos) << rsp;
    // The Submitting lines carry the local ids and the subjects as written.
    EXPECT_NE(rsp.find("Submitting : \"2 26/03/04\" (\"M\xf6te \"\"fredag\"\"\")"),
              std::string::npos)
        << rsp;
    EXPECT_NE(rsp.find("Submitting : \"4 26/03/04\" "), std::string::npos) << rsp;
    EXPECT_NE(rsp.find("Submitting : \"5 26/03/04\" "), std::string::npos) << rsp;
    EXPECT_NE(rsp.find("Submitting : \"9 26/03/04\" (\"L\xe5ngt \xe4mne "), std::string::npos)
        << rsp;
}

} // namespace
