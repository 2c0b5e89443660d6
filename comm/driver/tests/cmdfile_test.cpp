#include "driver_fixture.h"

#include <string>
#include <vector>

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

class CmdFileTest : public DriverTest {
  protected:
    // The codes of the second pass up to the end of the file.
    std::vector<short> secondPass() {
        std::vector<short> codes;
        for (int i = 0; i < 40; ++i) {
            short op = CmdFile_nextOperation(err);
            codes.push_back(op);
            if (op == OP_END) break;
        }
        return codes;
    }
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
    writeFile("main.cmd", "DISPLAY : anything at all\n"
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
    writeFile("sub.cmd", "READUSER : \"bo\" \"Hemlig-1\"\nDELETE : 7\n");
    RspFile_open("main.rsp", err);
    EXPECT_EQ(CmdFile_firstPass("main.cmd", err), 1);
    EXPECT_EQ(CmdFile_depth(), 1); // the first pass stopped inside sub.cmd
    EXPECT_EQ(secondPass(), (std::vector<short>{OP_LOGON, OP_DELETE, OP_INCLUDE, OP_FETCH,
                                                 OP_LIST, OP_END}));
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
    EXPECT_EQ(readFile("sub.rsp"), crlf("ReadUser : \"bo\" 0 (OK) \"bo\" \"C=SE;ADMD= ;S=Bo\" \"sv\"\n"));
    const std::string all = readFile("main.rsp") + readFile("sub.rsp");
    EXPECT_EQ(all.find("Hemlig"), std::string::npos);
    EXPECT_EQ(all.find("Lagret"), std::string::npos);
}

TEST_F(CmdFileTest, ChangeOfPasswordComesSecondWhenOneWasGiven) {
    writeFile("c.cmd", "FETCH : NEW\n");
    Sess_setNewPassword("Nytt-4");
    RspFile_open("c.rsp", err);
    EXPECT_EQ(CmdFile_firstPass("c.cmd", err), 1);
    EXPECT_EQ(secondPass(), (std::vector<short>{OP_LOGON, OP_CHANGE_PASSWORD, OP_FETCH, OP_END}));
}

TEST_F(CmdFileTest, ErrorsAbortTheCommandFile) {
    const std::string longMs(63, 'a');
    std::string nested;
    for (int i = 0; i < 16; ++i) nested += "Included : e.cmd NONE 0 (OK)\r\n";
    nested += "ERROR : 3100:0200 3 e.cmd 1 16 e.cmd (filename: e.cmd, line: 1, col: 16, Cannot "
              "open the file e.cmd)";
    struct Case {
        const char* name;
        std::string text;
        std::string line;
        short exitCode;
    };
    const std::vector<Case> cases = {
        {"colon", "READUSER \"bo\" \"x\"\n",
         "ERROR : 3100:0202 2 e.cmd 1 10 \"bo\" (filename: e.cmd, line: 1, col: 10, A colon or "
         "equals sign is missing after the keyword)",
         2},
        {"unquoted", "READUSER : bo \"x\"\n",
         "ERROR : 3100:0203 2 e.cmd 1 12 bo (filename: e.cmd, line: 1, col: 12, The value bo "
         "is wrong or missing)",
         2},
        {"long secret",
         "CREATEUSER : \"bo\" \"pw\" \"S=Bo\" \"" + longMs + "\" \"sv\"\n",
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
        {"include response file", "INCLUDE : e.cmd nodir/x.rsp\n",
         "ERROR : 3100:0200 3 e.cmd 1 17 nodir/x.rsp (filename: e.cmd, line: 1, col: 17, "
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
        {"include of itself", "INCLUDE : e.cmd\n", nested, 3},
        {"token too long", "READUSER : \"" + std::string(300, 'x') + "\" \"x\"\n", "", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exit_reset();
        RspFile_reset();
        CmdFile_reset();
        Sess_setUserName("ghost");
        Sess_setPassword("nope");
        writeFile("e.cmd", c.text);
        RspFile_open("e.rsp", err);
        EXPECT_EQ(Err_protect([&] { CmdFile_firstPass("e.cmd", err); }), CMD_ABORT);
        RspFile_closeAll(err);
        std::string text = readFile("e.rsp");
        if (!c.line.empty()) EXPECT_EQ(text, c.line + "\r\n");
        else EXPECT_EQ(text.rfind("ERROR : 3100:0201 8 e.cmd 1 12 \"", 0), 0u) << text;
        EXPECT_EQ(Exit_code(), c.exitCode);
    }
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
    char buffer[67];
    bool exists = false;
    std::string here = dir.string();
    ASSERT_LT(here.size(), 60u);
    EXPECT_TRUE(CmdFile_checkDirectory(buffer, sizeof buffer, &exists, (here + "\\").c_str()));
    EXPECT_TRUE(exists);
    EXPECT_EQ(std::string(buffer), here + "\\");
    EXPECT_TRUE(CmdFile_checkDirectory(buffer, sizeof buffer, &exists, "no-such-dir"));
    EXPECT_FALSE(exists);
    EXPECT_EQ(std::string(buffer), "no-such-dir\\");
    EXPECT_FALSE(CmdFile_checkDirectory(buffer, sizeof buffer, &exists, std::string(66, 'd').c_str()));
    EXPECT_TRUE(CmdFile_checkDirectory(buffer, sizeof buffer, &exists, std::string(65, 'd').c_str()));
}

} // namespace
