#include "driver_fixture.h"

#include "ber/scratch.h"
#include "driver/oplines.h"
#include "runtime/mbufio.h"

#include <string>
#include <vector>

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

class OpLinesTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        CmdArgs_init(&args);
    }
    void TearDown() override {
        CmdArgs_free(&args);
        DriverTest::TearDown();
    }
    // Starts the passes over a file of one line; answers the code of its
    // operation.
    short start(const std::string& line) {
        writeFile("o.cmd", line + "\n");
        RspFile_open("o.rsp", err);
        EXPECT_EQ(CmdFile_firstPass("o.cmd", err), 1);
        EXPECT_EQ(CmdFile_nextOperation(err), OP_LOGON);
        return CmdFile_nextOperation(err);
    }
    short parse(short op) {
        switch (op) {
        case OP_DELETE:
            return CmdFile_parseDelete(&args, err);
        case OP_FETCH:
            return CmdFile_parseFetch(&args, err);
        case OP_WAITANDFETCH:
            return CmdFile_parseWaitAndFetch(&args, err);
        case OP_LIST:
            return CmdFile_parseList(&args, err);
        }
        return -1;
    }
    std::string selector() {
        std::string s(Mbuf_length(&args.selector), '\0');
        uint32_t n = static_cast<uint32_t>(s.size());
        if (n) Mbuf_read(&args.selector, s.data(), n, false, err);
        return s;
    }
    // ENUMERATED items of the IPM entry type in the selector.
    int enumeratedItems() {
        std::string s = selector();
        int n = 0;
        for (size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i] == 0x0a && s[i + 1] == 0x01) ++n;
        return n;
    }
    CmdOperationArgs args;
};

TEST_F(OpLinesTest, ListsOfSequenceNumbersAreWorkedOffOneByOne) {
    std::filesystem::create_directory("in");
    ASSERT_EQ(start("FETCH : 12, 15-18 DELETE in"), OP_FETCH);
    ASSERT_EQ(parse(OP_FETCH), 0);
    EXPECT_EQ(args.sequence, 12);
    EXPECT_EQ(Mbuf_length(&args.selector), 0u);
    EXPECT_TRUE(args.deleteAfter);
    EXPECT_EQ(std::string(args.argument), "in\\");
    ASSERT_EQ(CmdFile_nextOperation(err), OP_FETCH);
    ASSERT_EQ(parse(OP_FETCH), 0);
    EXPECT_EQ(args.sequence, -1);
    EXPECT_GT(Mbuf_length(&args.selector), 0u);
    EXPECT_TRUE(args.deleteAfter);
    EXPECT_EQ(std::string(args.argument), "in\\");
    EXPECT_EQ(CmdFile_nextOperation(err), OP_END);
}

TEST_F(OpLinesTest, SelectionsAndPolls) {
    ASSERT_EQ(start("WAITANDFETCH : new ipn POLL = 30 , 600 DELETE"), OP_WAITANDFETCH);
    ASSERT_EQ(parse(OP_WAITANDFETCH), 0);
    EXPECT_EQ(args.pollInterval, 30);
    EXPECT_EQ(args.pollDuration, 600);
    EXPECT_TRUE(args.deleteAfter);
    EXPECT_EQ(args.sequence, -1);
    EXPECT_EQ(enumeratedItems(), 2); // IPN: receipt or non-receipt
    CmdFile_reset();
    RspFile_closeAll(err);

    ASSERT_EQ(start("FETCH : NEW IPM"), OP_FETCH);
    ASSERT_EQ(parse(OP_FETCH), 0);
    EXPECT_EQ(enumeratedItems(), 1);
    const std::string newIpm = selector();
    CmdFile_reset();
    RspFile_closeAll(err);

    ASSERT_EQ(start("LIST : 5"), OP_LIST);
    ASSERT_EQ(parse(OP_LIST), 0);
    EXPECT_EQ(args.sequence, -1); // a filter on the number, not a range
    EXPECT_GT(Mbuf_length(&args.selector), 0u);
    EXPECT_NE(selector(), newIpm);
    EXPECT_EQ(CmdFile_nextOperation(err), OP_END);
}

// Several items of a group are an or-filter, several groups an and-filter,
// each [n] { SET OF Filter } with its tag explicit.
TEST_F(OpLinesTest, CombinedFiltersHoldASetOfFilters) {
    auto bytes = [&](std::initializer_list<int> set) {
        bool flags[8] = {};
        for (int i : set)
            flags[i] = true;
        MbufScratch selector;
        CmdFile_buildSelector(flags, nullptr, selector.get(), err);
        std::string s(Mbuf_length(selector.get()), '\0');
        uint32_t n = static_cast<uint32_t>(s.size());
        Mbuf_read(selector.get(), s.data(), n, false, err);
        return s;
    };
    auto holds = [](const std::string& s, unsigned char tag) {
        for (size_t i = 0; i + 2 < s.size(); ++i)
            if (static_cast<unsigned char>(s[i]) == tag && s[i + 2] == '\x31') return true;
        return false;
    };
    std::string orFilter = bytes({0, 1});
    EXPECT_TRUE(holds(orFilter, 0xA2));
    EXPECT_FALSE(holds(orFilter, 0xA1));
    std::string andFilter = bytes({0, 5});
    EXPECT_TRUE(holds(andFilter, 0xA1));
    EXPECT_FALSE(holds(andFilter, 0xA2));
    std::string both = bytes({0, 6});
    EXPECT_TRUE(holds(both, 0xA1));
    EXPECT_TRUE(holds(both, 0xA2));
}

TEST_F(OpLinesTest, ErrorsOfTheLines) {
    struct Case {
        const char* line;
        short exitCode;
        short number;
    };
    const std::vector<Case> cases = {
        {"DELETE : 7 x", 2, 203},
        {"DELETE 7", 2, 202},
        {"DELETE : BOGUS", 2, 203},
        {"FETCH : 99999999999", 2, 203},
        {"FETCH : 3 -", 2, 203},
        {"FETCH : NEW nodir", 3, 208},
        {"LIST : NEW dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd", 2, 205},
        {"WAITANDFETCH : 5 POLL = 30 , 600", 3, 203},
        {"WAITANDFETCH : NEW POLL = 0 , 600", 3, 203},
        {"WAITANDFETCH : NEW POLL 30 , 600", 3, 203},
        {"WAITANDFETCH : NEW POLL = x , 600", 2, 203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Exit_reset();
        RspFile_reset();
        CmdFile_reset();
        short op = start(c.line);
        EXPECT_EQ(parse(op), 1);
        EXPECT_EQ(Exit_code(), c.exitCode);
        EXPECT_EQ(CmdFile_pendingListCode(), OP_END);
        RspFile_closeAll(err);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "ERROR : 3100:%.4u %u ",
                      static_cast<unsigned>(c.number), static_cast<unsigned>(c.exitCode));
        EXPECT_EQ(readFile("o.rsp").rfind(prefix, 0), 0u) << readFile("o.rsp");
    }
}

} // namespace

#include "platform/path.h"
#include "users/users.h"

namespace {

class LogonTest : public OpLinesTest {
  protected:
    void addUser(const char* name, const char* password, const char* ms, const char* address) {
        users::UsersDatRecord r;
        users::set_user_name(r, name);
        users::set_local_password(r, password, 1);
        users::set_ms_password(r, ms);
        users::set_or_address(r, address);
        users::set_language(r, "SE");
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::Users_write(plat::path_native((dir / "users.dat").string()), r, &index),
                  0);
    }
};

TEST_F(LogonTest, TheImplicitLogonAndLogonLines) {
    addUser("bo", "Hemlig-1", "Lagret-2", "S=Bo;A= ;C=SE");
    Sess_setUserName("anna");
    Sess_setOwnAddress("S=Anna;A= ;C=SE");
    struct Case {
        const char* line;
        short result;
        const char* rsp;
    };
    const std::vector<Case> cases = {
        {"LOGON : bo Hemlig-1", 0, ""},
        {"LOGON : \"bo\" Fel-3", 1,
         "ERROR : 3100:0211 5 o.cmd 1 14 bo (filename: o.cmd, line: 1, col: 14, Wrong password "
         "for user bo)\r\n"},
        {"LOGON : ghost x", 1,
         "ERROR : 3100:0210 4 o.cmd 1 15 ghost (filename: o.cmd, line: 1, col: 15, User ghost is "
         "not in the users file)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Exit_reset();
        RspFile_reset();
        CmdFile_reset();
        Sess_setUserName("anna");
        Sess_setNewPassword("Nytt-9");
        writeFile("o.cmd", std::string(c.line) + "\n");
        RspFile_open("o.rsp", err);
        ASSERT_EQ(CmdFile_firstPass("o.cmd", err), 1);
        ASSERT_EQ(CmdFile_nextOperation(err), OP_LOGON);
        MbufScratch initiator, password;
        ASSERT_EQ(CmdFile_parseLogon(&args, true, initiator.get(), password.get(), err), 0);
        EXPECT_EQ(std::string(args.label), "anna");
        ASSERT_EQ(CmdFile_nextOperation(err), OP_CHANGE_PASSWORD);
        ASSERT_EQ(CmdFile_nextOperation(err), OP_LOGON);
        Mbuf_free(initiator.get(), err);
        Mbuf_free(password.get(), err);
        EXPECT_EQ(CmdFile_parseLogon(&args, false, initiator.get(), password.get(), err), c.result);
        RspFile_closeAll(err);
        EXPECT_EQ(readFile("o.rsp"), c.rsp);
        if (c.result == 0) {
            EXPECT_EQ(std::string(args.label), "bo");
            EXPECT_STREQ(Sess_userName(), "bo");
            EXPECT_STREQ(Sess_newPassword(), "");
            EXPECT_EQ(Mbuf_length(password.get()), 8u); // "Lagret-2"
        }
    }
}

} // namespace
