// The DDE framework between two processes under Wine: a stand-in server
// and the probe as its client (System topic, wild connects, requests,
// executes, advise links, the end on LogOff).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

// A file that cannot be opened reads as an empty string, which the comparisons in the test then
// report.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final line feed adds no empty element: "a\nb\n" gives two lines, so the count equals the
// number of result lines the probe wrote.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The unsigned difference of tick counts stays right when GetTickCount wraps to 0 during the wait.
bool WaitForFile(const std::string& path, DWORD ms) {
    DWORD start = GetTickCount();
    while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > ms) return false;
        Sleep(20);
    }
    return true;
}

TEST(DdeFramework, TwoProcesses) {
    std::string bin = winharness::ProgramDir();
    std::string dir = bin + "ddeprobe-scratch";
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string log = dir + "\\server.log", script = dir + "\\script.txt", out = dir + "\\out.txt";
    // The server appends to its log, and the test takes the log's existence as the sign that the
    // server is ready. A log left by an earlier run would end the wait too early and add old lines
    // to the final comparison.
    DeleteFileA(log.c_str());
    DeleteFileA(out.c_str());

    winharness::Program server;
    ASSERT_TRUE(server.Start(bin + "ddeprobe.exe", "serve TbxProbe \"" + log + "\" Idle 60", dir));
    // The server creates the log only after its service name is registered, so the client's first
    // request cannot come too soon.
    ASSERT_TRUE(WaitForFile(log, 20000));

    // The steps share one client process and one server, so their order matters. The advise link
    // must stand before SetState changes the state, the second request for State sees what
    // SetState left, and LogOff(1) comes last because it ends the server.
    struct Step {
        const char* line;
        const char* expect;
    } steps[] = {
        {"request\tTbxProbe\tSystem\tTopics", "data System"},
        {"request\tTbxProbe\tsystem\tSysItems",
         "data Topics\\tSysItems\\tFormats\\tTopicItemList\\tState"},
        {"request\tTbxProbe\tSystem\tTopicItemList",
         "data Topics\\tSysItems\\tFormats\\tTopicItemList\\tState"},
        {"request\tTbxProbe\tSystem\tFormats", "data TEXT"},
        {"request\tTbxProbe\tSystem\tState", "data Idle"},
        {"request\tTbxProbe\tSystem\tNothing", "none"},
        {"request\tTbxProbe\tNoTopic\tState", "none"},
        {"request\tNoService\tSystem\tState", "none"},
        {"wild\tTbxProbe\t*", "pairs TbxProbe/System"},
        {"wild\t*\tSystem", "pairs TbxProbe/System"},
        {"wild\tTbxProbe\tMail", "pairs"},
        {"advise\tTbxProbe\tSystem\tState", "linked"},
        {"execute\tTbxProbe\tSystem\t[SetState(Communicating)]", "ack"},
        {"expect-advise\tState\tCommunicating\t5000", "advised Communicating"},
        {"request\tTbxProbe\tSystem\tState", "data Communicating"},
        {"execute\tTbxProbe\tSystem\t[Logon(\"Anna \\\"A\\\" Svensson\")][Connect(\"2\")]", "ack"},
        {"execute\tTbxProbe\tNoTopic\t[OuttrayChanged]", "noconnect"},
        {"execute\tTbxProbe\tSystem\t[LogOff(1)]", "ack"},
    };
    {
        std::ofstream s(script, std::ios::binary);
        for (const Step& step : steps)
            s << step.line << "\n";
    }
    winharness::Program client;
    ASSERT_TRUE(
        client.Start(bin + "ddeprobe.exe", "client \"" + script + "\" \"" + out + "\"", dir));
    // 99 is no exit code of the probe, so it shows that none was stored.
    DWORD code = 99;
    ASSERT_TRUE(client.Wait(60000, &code));
    EXPECT_EQ(code, 0u);
    std::vector<std::string> lines = Lines(ReadFile(out));
    // Stops here on a different count, because the loop indexes steps by the line number of the
    // output.
    ASSERT_EQ(lines.size(), std::size(steps));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], steps[i].expect) << steps[i].line;

    // LogOff(1) ended the server; it logged every execute it took.
    DWORD serverCode = 99;
    EXPECT_TRUE(server.Wait(10000, &serverCode));
    // The server returns 0 only when LogOff(1) ended it; running out its 60 seconds gives 1.
    EXPECT_EQ(serverCode, 0u);
    // The execute to NoTopic is absent: its connect failed, so the server never received it.
    EXPECT_EQ(ReadFile(log), "[SetState(Communicating)]\n"
                             "[Logon(\"Anna \\\"A\\\" Svensson\")][Connect(\"2\")]\n"
                             "[LogOff(1)]\n");
}

} // namespace
