/*
 * Drives the command-file reader with small files in a scratch directory and compares the response
 * files, exit codes and operation codes that result. CmdFile_firstPass carries out local lines
 * such as CREATEUSER and READUSER at once and stops at the first operation, returning 1;
 * CmdFile_nextOperation then hands out the codes, the logon first and OP_END last. Open command
 * files, response files and the exit code are state outside the tests, so the loops over cases
 * reset all three before each run. A response file is closed before it is read back. The later
 * tests call the checks of file, directory and user names.
 */
#include "driver_fixture.h"

#include <map>
#include <string>
#include <vector>

#include "driver/msgfile.h"
#include "driver/names.h"
#include "driver/oplines.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

class CmdFileTest : public DriverTest {
  protected:
    // The codes of the second pass up to the end of the file.
    std::vector<short> secondPass() {
        // OP_END is stored too, so an expected list has to finish with it. The limit of 40 calls
        // makes a reader that does not come to the end fail in the comparison instead of looping
        // for ever.
        std::vector<short> codes;
        for (int i = 0; i < 40; ++i) {
            short op = CmdFile_nextOperation(err);
            codes.push_back(op);
            if (op == OP_END) break;
        }
        return codes;
    }
    // Response files end their lines with CR LF, while the expected texts are written with LF
    // alone. The input must not contain CR LF already, or it would come out with two CRs.
    static std::string crlf(const std::string& lf) {
        std::string out;
        for (char c : lf) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }
};

TEST_F(CmdFileTest, LocalCommandsIncludesAndTheSecondPass) {
    writeFile("main.cmd",
              "DISPLAY : anything at all\n"
              "BOGUS line\n"
              "\n"
              "createuser : \"bo\" \"Hemlig-1\" \"C=SE;ADMD= ;S=Bo\" \"Lagret-2\" \"sv\"\n"
              "CREATEUSER : \"bo\" \"Hemlig-1\" \"C=SE;ADMD= ;S=Bo\" \"Lagret-2\" \"sv\"\n"
              "READUSER : \"bo\" \"Hemlig-1\"\n"
              "READUSER : \"bo\" \"Fel-3\"\n"
              "READUSER : \"nobody\" \"x\"\n"
              "include : sub.cmd sub.rsp\n"
              "FETCH : NEW\n"
              "READUSER : \"bo\" \"Hemlig-1\"\n"
              "LIST : NEW\n");
    // READUSER is local and is answered during the first pass; DELETE is an operation and ends
    // that pass while sub.cmd is still open.
    writeFile("sub.cmd", "READUSER : \"bo\" \"Hemlig-1\"\nDELETE : 7\n");
    RspFile_open("main.rsp", err);
    EXPECT_EQ(CmdFile_firstPass("main.cmd", err), 1);
    EXPECT_EQ(CmdFile_depth(), 1); // the first pass stopped inside sub.cmd
    EXPECT_EQ(secondPass(),
              (std::vector<short>{OP_LOGON, OP_DELETE, OP_INCLUDE, OP_FETCH, OP_LIST, OP_END}));
    CmdFile_closeAll(err);
    RspFile_closeAll(err);
    EXPECT_EQ(readFile("main.rsp"),
              crlf("WARNING : 3100:0100 main.cmd 2 1 BOGUS (filename: main.cmd, line: 2, col: 1, "
                   "Unknown keyword BOGUS; the line is ignored)\n"
                   "Created : \"bo\" 0 (OK)\n"
                   "Created : \"bo\" 2 (The user already exists)\n"
                   "ReadUser : \"bo\" 0 (OK) \"bo\" \"C=SE;ADMD= ;S=Bo\" \"sv\"\n"
                   "ReadUser : \"bo\" 2 (Wrong password)\n"
                   "ReadUser : \"nobody\" 1 (The user is not in the users file)\n"
                   "Included : sub.cmd sub.rsp 0 (OK)\n"
                   "WARNING : 3100:0100 main.cmd 11 1 READUSER (filename: main.cmd, line: 11, "
                   "col: 1, Unknown keyword READUSER; the line is ignored)\n"));
    EXPECT_EQ(readFile("sub.rsp"),
              crlf("ReadUser : \"bo\" 0 (OK) \"bo\" \"C=SE;ADMD= ;S=Bo\" \"sv\"\n"));
    // The password and the fourth CREATEUSER value must not reach either response file. Only the
    // first part of each word is searched for, so a value that was cut after it is found as well.
    const std::string all = readFile("main.rsp") + readFile("sub.rsp");
    EXPECT_EQ(all.find("Hemlig"), std::string::npos);
    EXPECT_EQ(all.find("Lagret"), std::string::npos);
}

TEST_F(CmdFileTest, ChangeOfPasswordComesSecondWhenOneWasGiven) {
    writeFile("c.cmd", "FETCH : NEW\n");
    // c.cmd has no line for the change of password. The code comes from this setting alone and is
    // placed after the logon, before the first operation of the file.
    Sess_setNewPassword("Nytt-4");
    RspFile_open("c.rsp", err);
    EXPECT_EQ(CmdFile_firstPass("c.cmd", err), 1);
    EXPECT_EQ(secondPass(), (std::vector<short>{OP_LOGON, OP_CHANGE_PASSWORD, OP_FETCH, OP_END}));
}

TEST_F(CmdFileTest, ErrorsAbortTheCommandFile) {
    // 63 characters are over the limit for the fourth value of CREATEUSER.
    const std::string longMs(63, 'a');
    // A file open already is not entered again, by whatever name.
    auto itself = [](const std::string& as, const std::string& col) {
        // The column is the one just after the name: "INCLUDE :" takes columns 1 to 9 and e.cmd 11
        // to 15, which gives 16, and the two characters more in ./E.CMD give 18.
        return "ERROR : 3100:0200 3 e.cmd 1 " + col + " " + as +
               " (filename: e.cmd, line: 1, col: " + col + ", Cannot open the file " + as + ")";
    };
    struct Case {
        const char* name;
        std::string text;
        // Expected line without its CR LF. Empty means that only the start of the response file is
        // compared, as for the token that is too long.
        std::string line;
        // Also the number after the error code in the line: 3100:0202 2 goes with exit code 2,
        // 3100:0200 3 with 3.
        short exitCode;
    };
    // Columns count from 1. Without a colon, READUSER "bo" fails at column 10, where the quote
    // stands. A secret that is wrong or too long is reported as an empty value, hence the two
    // spaces in those texts, while other values are printed. A user name is refused at the column
    // of the last value on the line, 37 for Con and 34 for the empty name, which is three
    // characters shorter.
    const std::vector<Case> cases = {
        {"colon", "READUSER \"bo\" \"x\"\n",
         "ERROR : 3100:0202 2 e.cmd 1 10 \"bo\" (filename: e.cmd, line: 1, col: 10, A colon or "
         "equals sign is missing after the keyword)",
         2},
        {"unquoted", "READUSER : bo \"x\"\n",
         "ERROR : 3100:0203 2 e.cmd 1 12 bo (filename: e.cmd, line: 1, col: 12, The value bo "
         "is wrong or missing)",
         2},
        {"long secret", "CREATEUSER : \"bo\" \"pw\" \"S=Bo\" \"" + longMs + "\" \"sv\"\n",
         "ERROR : 3100:0205 2 e.cmd 1 31  (filename: e.cmd, line: 1, col: 31, The value  is too "
         "long)",
         2},
        {"unquoted secret", "READUSER : \"bo\" Hemlig42\n",
         "ERROR : 3100:0203 2 e.cmd 1 17  (filename: e.cmd, line: 1, col: 17, The value  is "
         "wrong or missing)",
         2},
        {"missing include", "INCLUDE : none.cmd\n",
         "ERROR : 3100:0200 3 e.cmd 1 19 none.cmd (filename: e.cmd, line: 1, col: 19, Cannot "
         "open the file none.cmd)",
         3},
        {"include response file", "INCLUDE : ok.cmd nodir/x.rsp\n",
         "ERROR : 3100:0200 3 e.cmd 1 18 nodir/x.rsp (filename: e.cmd, line: 1, col: 18, "
         "Cannot open the file nodir/x.rsp)",
         3},
        {"modify unknown session user", "MODIFYUSER : \"\" \"\" \"\" \"\"\n",
         "ERROR : 3100:0210 4 e.cmd 1 12 ghost (filename: e.cmd, line: 1, col: 12, User ghost "
         "is not in the users file)",
         4},
        {"empty user name", "CREATEUSER : \"\" \"pw\" \"S=Bo\" \"ms\" \"sv\"\n",
         "ERROR : 3100:0209 2 e.cmd 1 34  (filename: e.cmd, line: 1, col: 34, The user name  is "
         "not allowed)",
         2},
        {"user name without ASCII", "CREATEUSER : \"åäö\" \"pw\" \"S=Bo\" \"ms\" \"sv\"\n",
         "ERROR : 3100:0209 2 e.cmd 1 37 åäö (filename: e.cmd, line: 1, col: 37, The user name "
         "åäö is not allowed)",
         2},
        {"device name", "CREATEUSER : \"Con\" \"pw\" \"S=Bo\" \"ms\" \"sv\"\n",
         "ERROR : 3100:0209 2 e.cmd 1 37 Con (filename: e.cmd, line: 1, col: 37, The user name "
         "Con is not allowed)",
         2},
        {"include of itself", "INCLUDE : e.cmd\n", itself("e.cmd", "16"), 3},
        {"include of itself by another name", "INCLUDE : ./E.CMD\n", itself("./E.CMD", "18"), 3},
        {"include of the response file", "INCLUDE : e.rsp\n", itself("e.rsp", "16"), 3},
        {"include of a file that includes it", "INCLUDE : cyc.cmd\n",
         "Included : cyc.cmd NONE 0 (OK)\r\nERROR : 3100:0200 3 cyc.cmd 1 16 e.cmd (filename: "
         "cyc.cmd, line: 1, col: 16, Cannot open the file e.cmd)",
         3},
        {"token too long", "READUSER : \"" + std::string(300, 'x') + "\" \"x\"\n", "", 8},
    };
    // cyc.cmd is entered before it names e.cmd, which is still open. That case therefore expects
    // an Included line first, with NONE for the response file that was not given, and then an
    // error with cyc.cmd as the file name. ok.cmd only has to exist.
    writeFile("cyc.cmd", "INCLUDE : e.cmd\n");
    writeFile("ok.cmd", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends in an abort partway through a command file, so the open files and the
        // exit code of the case before are dropped first.
        Exit_reset();
        RspFile_reset();
        CmdFile_reset();
        // This name is not in the users file. The MODIFYUSER case depends on that: its empty first
        // value stands for the session user, and the error names ghost.
        Sess_setUserName("ghost");
        Sess_setPassword("nope");
        writeFile("e.cmd", c.text);
        RspFile_open("e.rsp", err);
        // The abort is raised, not returned, so the call needs Err_protect, which gives the code
        // that was raised.
        EXPECT_EQ(Err_protect([&] { CmdFile_firstPass("e.cmd", err); }), CMD_ABORT);
        RspFile_closeAll(err);
        std::string text = readFile("e.rsp");
        // How much of an over-long token is echoed is left open; the comparison stops at its
        // opening quote.
        if (!c.line.empty())
            EXPECT_EQ(text, c.line + "\r\n");
        else
            EXPECT_EQ(text.rfind("ERROR : 3100:0201 8 e.cmd 1 12 \"", 0), 0u) << text;
        EXPECT_EQ(Exit_code(), c.exitCode);
    }
}

// Every file a command file names lies inside the current directory and
// spares the system's own files: INCLUDE response files, included files,
// message description files and the directories of the message files.
TEST_F(CmdFileTest, NamesOfACommandFileStayInsideAndSpareTheSystemsFiles) {
    namespace fs = std::filesystem;
    // A sibling whose path begins with the whole path of dir. A check that merely compared the
    // start of the names would take it for a place inside.
    const fs::path outside = dir.string() + "-out";
    fs::create_directory(outside);
    writeFile(outside / "victim.txt", "outside");
    fs::create_directories(dir / "h-000000");
    fs::create_directories(dir / "in");
    // Files the cases try to name. Their contents are compared after each case, so a file that was
    // opened for writing and emptied is noticed even when the error line is right.
    const std::map<std::string, std::string> own = {{"users.dat", std::string(1024, 'U')},
                                                    {"lms.dta", "store data"},
                                                    {"lms.cnt", "store control"},
                                                    {"quorvat.ini", "[communication]\r\n"},
                                                    {"pending.flg", ""},
                                                    {"dorn.cmd", "FETCH : NEW\r\n"},
                                                    {"h-000000/hdr-01.hdr", "header"},
                                                    {"fld00001.fld", "folder"},
                                                    {"sub.cmd", "LIST : NEW\r\n"}};
    for (const auto& [name, text] : own)
        writeFile(dir / name, text);
    const std::string out = outside.string();
    // fs::relative takes off the leading slash and a backslash goes in its place, giving a path
    // from the root that does not begin with a slash.
    const std::string rooted = "\\" + fs::relative(outside / "new.rsp", "/").string();
#ifndef _WIN32
    // Both links have names inside the directory but lead out of it, so the name alone is not
    // enough to judge them by.
    fs::create_symlink(outside / "victim.txt", dir / "link.rsp");
    fs::create_directory_symlink(outside, dir / "outlink");
    // An ordinary open of a FIFO waits for the other end, so these cases would hang instead of
    // failing if the file were opened before its kind is checked.
    ASSERT_EQ(::mkfifo((dir / "fifo.cmd").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.rsp").c_str(), 0600), 0);
#endif
    struct Case {
        std::string line;
        short number; // 200: a file that cannot be used, 208: a directory
    };
    // The first case pairs a missing command file with users.dat: the response file must be left
    // alone then too. Capitals make no difference, so USERS.DAT is refused like users.dat. In
    // h-000000 a new name is refused as well as a file that is there.
    const std::vector<Case> cases = {
        {"INCLUDE : nosuch.cmd users.dat", 200},
        {"INCLUDE : sub.cmd users.dat", 200},
        {"INCLUDE : sub.cmd USERS.DAT", 200},
        {"INCLUDE : sub.cmd lms.dta", 200},
        {"INCLUDE : sub.cmd quorvat.ini", 200},
        {"INCLUDE : sub.cmd tbxen.msg", 200},
        {"INCLUDE : sub.cmd ansi.chs", 200},
        {"INCLUDE : sub.cmd pending.flg", 200},
        {"INCLUDE : sub.cmd dorn.cmd", 200},
        {"INCLUDE : sub.cmd dorn.rsp", 200},
        {"INCLUDE : sub.cmd e.rsp", 200},
        {"INCLUDE : sub.cmd e.cmd", 200},
        {"INCLUDE : sub.cmd sub.cmd", 200},
        {"INCLUDE : sub.cmd fld00001.fld", 200},
        {"INCLUDE : sub.cmd h-000000\\hdr-01.hdr", 200},
        {"INCLUDE : sub.cmd h-000000\\new.rsp", 200},
        {"INCLUDE : sub.cmd ..\\" + outside.filename().string() + "\\new.rsp", 200},
        {"INCLUDE : sub.cmd \"" + out + "/new.rsp\"", 200},
        {"INCLUDE : sub.cmd \"" + rooted + "\"", 200},
        {"INCLUDE : sub.cmd C:\\new.rsp", 200},
        {"INCLUDE : sub.cmd NUL", 200},
        {"INCLUDE : sub.cmd CON", 200},
        {"INCLUDE : sub.cmd /dev/null", 200},
        {"INCLUDE : sub.cmd in", 200},
        {"INCLUDE : /dev/zero", 200},
        {"INCLUDE : NUL", 200},
        {"INCLUDE : \"" + out + "/victim.txt\"", 200},
        {"INCLUDE : in", 200},
        {"LIST : NEW \"" + out + "\"", 208},
        {"LIST : NEW \"" + rooted + "\"", 208},
        {"FETCH : NEW DELETE ..", 208},
        {"FETCH : NEW h-000000", 208},
        {"WAITANDFETCH : NEW POLL = 1 , 2 \"" + out + "\"", 208},
        {"SUBMIT : /dev/zero", 200},
        {"SUBMIT : \"" + out + "/victim.txt\"", 200},
#ifndef _WIN32
        {"INCLUDE : sub.cmd link.rsp", 200},
        {"INCLUDE : sub.cmd fifo.rsp", 200},
        {"INCLUDE : sub.cmd outlink/new.rsp", 200},
        {"INCLUDE : fifo.cmd", 200},
        {"LIST : NEW outlink", 208},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Exit_reset();
        RspFile_reset();
        CmdFile_reset();
        writeFile("e.cmd", c.line + "\r\n");
        RspFile_open("e.rsp", err);
        // Stays false when an INCLUDE line aborts the first pass, because the assignment is then
        // not reached. LIST, FETCH, WAITANDFETCH and SUBMIT let the pass end normally and are
        // judged by their parsers below.
        bool operations = false;
        Err_protect([&] { operations = CmdFile_firstPass("e.cmd", err); });
        if (operations) {
            // An operation line: its parser gives the verdict.
            EXPECT_EQ(CmdFile_nextOperation(err), OP_LOGON);
            short op = CmdFile_nextOperation(err);
            CmdOperationArgs args;
            CmdArgs_init(&args);
            SubmissionFields fields;
            SubmissionFields_init(&fields);
            // A parser reports a refused name by returning 1, so these calls stand outside
            // Err_protect. A code other than the four gives 0 and fails the check.
            short failed = op == OP_SUBMIT         ? CmdFile_parseSubmit(&args, &fields, err)
                           : op == OP_FETCH        ? CmdFile_parseFetch(&args, err)
                           : op == OP_LIST         ? CmdFile_parseList(&args, err)
                           : op == OP_WAITANDFETCH ? CmdFile_parseWaitAndFetch(&args, err)
                                                   : 0;
            EXPECT_EQ(failed, 1) << op;
            SubmissionFields_free(&fields);
            CmdArgs_free(&args);
        }
        CmdFile_closeAll(err);
        RspFile_closeAll(err);
        const std::string text = readFile("e.rsp");
        char expected[32];
        // The number is padded to four digits, 200 becoming 3100:0200; the 3 after it is the exit
        // code.
        std::snprintf(expected, sizeof expected, "ERROR : 3100:%04d 3 ", c.number);
        EXPECT_EQ(text.find(expected), 0u) << text;
        EXPECT_EQ(Exit_code(), 3);
        for (const auto& [name, content] : own)
            EXPECT_EQ(readFile(dir / name), content) << name;
        // One case names dorn.rsp, which does not exist yet. Refusing it must not create it.
        EXPECT_FALSE(fs::exists(dir / "dorn.rsp"));
        // A new.rsp in this list would mean that a name got out of the directory; changed text in
        // victim.txt would mean a write through link.rsp.
        std::vector<std::string> outsideNames;
        for (const auto& e : fs::directory_iterator(outside))
            outsideNames.push_back(e.path().filename().string());
        EXPECT_EQ(outsideNames, std::vector<std::string>{"victim.txt"});
        EXPECT_EQ(readFile(outside / "victim.txt"), "outside");
    }
    // TearDown removes dir alone, so the sibling goes here. With an error code a failed removal
    // does not throw.
    std::error_code ec;
    fs::remove_all(outside, ec);
}

TEST_F(CmdFileTest, NamesInsideTheCurrentDirectoryAreTaken) {
    std::filesystem::create_directories(dir / "in");
    writeFile("sub.cmd", "LIST : NEW\r\n");
    const std::string here = dir.string();
    // A full path is taken when it leads into the current directory, and a backslash separates
    // names as a slash does. The files to be written do not exist yet. A directory may be given
    // with or without a backslash at its end.
    EXPECT_TRUE(CmdFile_mayRead("sub.cmd"));
    EXPECT_TRUE(CmdFile_mayRead((here + "/sub.cmd").c_str()));
    EXPECT_TRUE(CmdFile_mayWrite("sub.rsp"));
    EXPECT_TRUE(CmdFile_mayWrite("in\\sub.rsp"));
    EXPECT_TRUE(CmdFile_mayWrite((here + "\\in\\x.rsp").c_str()));
    EXPECT_TRUE(CmdFile_mayWriteInto("in\\"));
    EXPECT_TRUE(CmdFile_mayWriteInto("."));
    EXPECT_TRUE(CmdFile_mayWriteInto((here + "\\").c_str()));
    // One byte more than CMD_FILE_SIZE_MAX is enough for a refusal, though the name itself is
    // allowed.
    writeFile("big.cmd", std::string(CMD_FILE_SIZE_MAX + 1, '\n'));
    EXPECT_FALSE(CmdFile_mayRead("big.cmd"));
}

TEST_F(CmdFileTest, UserWhoseStoreDirectoryIsTakenIsRefused) {
    writeFile("u.cmd", "CREATEUSER : \"Andersson1\" \"pw\" \"S=A\" \"ms\" \"sv\"\n"
                       "CREATEUSER : \"Andersson2\" \"pw\" \"S=A\" \"ms\" \"sv\"\n");
    RspFile_open("u.rsp", err);
    EXPECT_EQ(Err_protect([&] { CmdFile_firstPass("u.cmd", err); }), CMD_ABORT);
    RspFile_closeAll(err);
    EXPECT_EQ(readFile("u.rsp"),
              crlf("Created : \"Andersson1\" 0 (OK)\n"
                   "ERROR : 3100:0209 2 u.cmd 2 43 Andersson2 (filename: u.cmd, line: 2, col: 43, "
                   "The user name Andersson2 is not allowed)\n"));
    EXPECT_EQ(Exit_code(), 2);
}

TEST_F(CmdFileTest, DirectoryArgumentsKeepOneBackslashAndAreNeverCut) {
    // Room for 65 characters, one backslash and the closing null: 65 + 1 + 1 = 67. The name of 65
    // letters at the end just fits, while 66 letters would need 68 and are refused.
    char buffer[67];
    bool exists = false;
    std::string here = dir.string();
    // The scratch path has to fit with its backslash, or the next check would fail for the length
    // and say nothing about the backslash.
    ASSERT_LT(here.size(), 60u);
    EXPECT_TRUE(CmdFile_checkDirectory(buffer, sizeof buffer, &exists, (here + "\\").c_str()));
    EXPECT_TRUE(exists);
    EXPECT_EQ(std::string(buffer), here + "\\");
    // A missing directory is not an error: the call returns true, adds the backslash and reports
    // the absence through exists.
    EXPECT_TRUE(CmdFile_checkDirectory(buffer, sizeof buffer, &exists, "no-such-dir"));
    EXPECT_FALSE(exists);
    EXPECT_EQ(std::string(buffer), "no-such-dir\\");
    EXPECT_FALSE(
        CmdFile_checkDirectory(buffer, sizeof buffer, &exists, std::string(66, 'd').c_str()));
    EXPECT_TRUE(
        CmdFile_checkDirectory(buffer, sizeof buffer, &exists, std::string(65, 'd').c_str()));
}

} // namespace
