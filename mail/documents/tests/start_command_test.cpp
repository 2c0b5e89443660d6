/*
 * Checks how command lines become a program with arguments, and that a start which fails reports
 * its error code. Word splitting is tested first, since the other functions build on it. The last
 * test names programs that are not there, so it expects ENOENT and no running process.
 */
#include "mail/start_command.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using namespace mail;

TEST(StartCommands, CommandLineWords) {
    // The quoted parts touch, so c d and e join into one word with the quotes dropped.
    EXPECT_EQ(SplitCommandLine("  a  b\t\"c d\"\"e\" "),
              (std::vector<std::string>{"a", "b", "c de"}));
    EXPECT_EQ(SplitCommandLine("\"\""), (std::vector<std::string>{""}));
    EXPECT_TRUE(SplitCommandLine("   ").empty());
}

TEST(StartCommands, ViewersConvertersAndProgramFiles) {
    struct Case {
        const char* commandLine;
        const char* file;
        const char* program;
        std::vector<std::string> args;
    };
    // The file stays one argument even with blanks in it, and & or * are plain words here, not
    // shell signs. An empty command line gives no program and drops the file as well.
    const Case cases[] = {
        {"WRITE.EXE %s", "C:\\Temp dir\\a b.txt", "WRITE.EXE", {"C:\\Temp dir\\a b.txt"}},
        {"viewer.exe", "f.txt", "viewer.exe", {"f.txt"}},
        {"\"C:\\Program Files\\v.exe\" /p %s", "f", "C:\\Program Files\\v.exe", {"/p", "f"}},
        {"v.exe -f=%s", "x y", "v.exe", {"-f=x y"}},
        {"v.exe %s & del *", "f", "v.exe", {"f", "&", "del", "*"}},
        {"v.exe %s", "%s.txt", "v.exe", {"%s.txt"}},
        {"", "f", "", {}},
    };
    for (const Case& c : cases) {
        StartCommand s = CommandForFile(c.commandLine, c.file);
        EXPECT_EQ(s.program, c.program) << c.commandLine;
        EXPECT_EQ(s.args, c.args) << c.commandLine;
    }
    StartCommand conv = ConverterCommand("conv.exe -q", "C:\\t\\a b.doc", "C:\\t\\c.doc");
    EXPECT_EQ(conv.program, "conv.exe");
    EXPECT_EQ(conv.args, (std::vector<std::string>{"-q", "C:\\t\\a b.doc", "C:\\t\\c.doc"}));

    const std::pair<const char*, bool> converters[] = {
        {"", false}, {"none", false}, {"NONE", false}, {"CopyToTemp", false}, {"conv.exe", true}};
    for (const auto& [c, uses] : converters)
        EXPECT_EQ(UsesConverter(c), uses) << c;

    EXPECT_EQ(ProgramFileOf("write %s"), "WRITE.EXE");
    EXPECT_EQ(ProgramFileOf("c:\\x\\View.exe /p"), "C:\\X\\VIEW.EXE");
    EXPECT_EQ(ProgramFileOf("\"C:\\Program Files\\v.exe\" %s"), "C:\\PROGRAM FILES\\V.EXE");
    EXPECT_EQ(ProgramFileOf(""), "");
    // An empty first word names no program, so no .EXE is added to it.
    EXPECT_EQ(ProgramFileOf("\"\" %s"), "");
}

TEST(StartCommands, AProgramThatIsNotThereIsNotStarted) {
    EXPECT_EQ(StartCommandLine("", "f.txt"), ENOENT);
    EXPECT_EQ(StartCommandLine("no-such-viewer-here.exe %s", "f.txt"), ENOENT);
    plat::Process converter;
    EXPECT_EQ(StartConverter("no-such-converter-here.exe -q", "a", "b", &converter), ENOENT);
    // The process passed in is filled after a successful start, so here it stays unstarted.
    EXPECT_FALSE(converter.started());
}

} // namespace
