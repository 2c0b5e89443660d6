// The catalogue reader, the logger and their containers, and the shipped
// catalogue files read line by line.
#include "runtime/logger.h"

#include "runtime/logfile.h"
#include "runtime_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

// The catalogue, log file and error queue are process-wide, so a test starts with a fresh queue
// and closes both files again.
class Catalogue : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = rt_test::scratchDir("catalogue");
        Log_initErrorQueue();
    }
    void TearDown() override {
        Msg_closeCatalogue();
        LogFile_close();
    }
    void open(const std::string& text) {
        rt_test::writeFile(dir / "tbxen.msg", text);
        Msg_openCatalogue((dir / "tbxen.msg").string().c_str());
    }
    std::string lookup(short module, short number) {
        Msg_select(module, number);
        return Msg_text();
    }
    std::filesystem::path dir;
};

// Covers the line forms: number 0 names the module, the first blank ends the key, a backslash at
// the end joins the next line, and an unescaped semicolon starts a comment. Module 3101 lacks its
// 0 line.
const char* fixture = "; comment line\n"
                      "3010:0 Kernel\n"
                      "3010:100 Error \\s1 in \\s2: \\d1 of entity \\d2\n"
                      "3018:0 Profile\n"
                      "3018:201 Cannot push\n"
                      "3018:202  two blanks\n"
                      "3018:205 First \\s1\\\n"
                      "S2 joined ; trailing comment\n"
                      "3100:0 Main\n"
                      "3100:5:2 Error line\n"
                      "3100:7 Semi\\;colon and back\\\\slash\n"
                      "3101:5 No module name\n";

TEST_F(Catalogue, FindsTextsByModuleAndNumber) {
    open(fixture);
    // The order jumps forward and back between modules and repeats 3018:201, so a lookup mustn't
    // depend on the one before. An unknown number and a module without its 0 line both give an
    // empty text.
    const struct {
        short module, number;
        const char* text;
    } cases[] = {
        {3018, 201, "Cannot push"},
        {3018, 202, " two blanks"},
        {3100, 5, "Error line"},
        {3018, 205, "First \\s1\\S2 joined "},
        {3010, 100, "Error \\s1 in \\s2: \\d1 of entity \\d2"},
        {3018, 203, ""},
        {3101, 5, ""},
        {3010, 0, "Kernel"},
        {3018, 201, "Cannot push"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.module) + ":" + std::to_string(c.number));
        EXPECT_EQ(lookup(c.module, c.number), c.text);
    }
    // The escape \S2 is split over the two joined lines and still takes the second string; upper
    // and lower case letters act alike.
    Msg_select(3018, 205);
    char out[257];
    Msg_format(out, "one", "two", 0, 0);
    EXPECT_STREQ(out, "First onetwo joined ");
    EXPECT_EQ(std::string(Msg_moduleName()), "Profile");
    Msg_select(3100, 7);
    Msg_format(out, "", "", 0, 0);
    EXPECT_STREQ(out, "Semi;colon and back\\slash");
}

TEST_F(Catalogue, FormatEscapes) {
    open("1:0 M\n1:1 \\D1/\\d2/\\H1/\\h2/\\S1/\\s2/\\N/\\D3/end\n");
    Msg_select(1, 1);
    char out[257];
    // -12 in hexadecimal is its 32-bit pattern FFFFFFF4. An unknown escape such as \N leaves its
    // letter, and \D3 gives nothing, as there are two numbers.
    Msg_format(out, "a", "b", -12, 255);
    EXPECT_STREQ(out, "-12/255/FFFFFFF4/FF/a/b/N//end");
    Msg_closeCatalogue();
    Msg_select(1, 1);
    EXPECT_STREQ(Msg_text(), "");
    // open wrote just tbxen.msg, so this file is missing and the call raises 12.
    EXPECT_EQ(rt_test::raised([&] { Msg_openCatalogue((dir / "tbxsv.msg").string().c_str()); }),
              12);
    EXPECT_STREQ(Msg_catalogueFileName("SE"), "tbxse.msg");
    EXPECT_STREQ(Msg_catalogueFileName(nullptr), "tbxen.msg");
}

TEST_F(Catalogue, LogLineAndErrorQueueKeepsFirstThree) {
    open(fixture);
    LogFile_open((dir / "dorn.log").string().c_str(), 0);
    // This report reaches the log with its texts filled in, but isn't among the errors taken
    // below.
    Log_report(&Log_moduleCtl, 3010, 100, "IDLE", "T-DATA", 14, 4);
    for (short n : {201, 202, 205, 201})
        Log_reportPlain(&Log_moduleCtl, 3018, n);
    LogFile_close();
    std::string log = rt_test::readFile(dir / "dorn.log");
    EXPECT_NE(log.find(" 3010:0100 Kernel Error IDLE in T-DATA: 14 of entity 4"),
              std::string::npos);
    EXPECT_NE(log.find(" 3018:0205 Profile First \\s1\\S2 joined "), std::string::npos);
    // Four plain reports leave three entries; the last, a repeat of 201, isn't there. Taking
    // empties the queue, so 202 can enter again below.
    EXPECT_EQ(rt_test::takeErrors(), "3018:201 3018:202 3018:205");
    Log_reportPlain(&Log_moduleCtl, 3018, 202);
    EXPECT_EQ(rt_test::takeErrors(), "3018:202");
}

TEST(KeyCacheFifo, Containers) {
    KeyCache c{};
    KeyCache_init(4, 4, 128, &c);
    // 129 keys go into room for 128, so key 0 is pushed out and key 128 is kept. A second insert
    // of a key raises 22. Lookup of a missing key raises 21, while find returns -1.
    for (int k = 0; k < 129; ++k)
        KeyCache_insert(&k, &k, &c);
    short slot;
    int zero = 0, last = 128, value = -1;
    EXPECT_EQ(KeyCache_find(&zero, &c, &slot), -1);
    KeyCache_lookup(&last, &value, &c);
    EXPECT_EQ(value, 128);
    EXPECT_EQ(rt_test::raised([&] { KeyCache_insert(&last, &last, &c); }), 22);
    EXPECT_EQ(rt_test::raised([&] { KeyCache_lookup(&zero, &value, &c); }), 21);
    KeyCache_free(&c);

    // Room for two ints: a third put raises 30. Fifo_first leaves the element in place, so
    // Fifo_removeFirst does the taking; reading an empty queue raises 31.
    Fifo f{};
    Fifo_init(&f, 2, sizeof(int));
    int a = 1, b = 2;
    Fifo_put(&a, &f);
    Fifo_put(&b, &f);
    EXPECT_EQ(rt_test::raised([&] { Fifo_put(&a, &f); }), 30);
    Fifo_removeFirst(&f);
    Fifo_first(&f, &value);
    EXPECT_EQ(value, 2);
    Fifo_removeFirst(&f);
    EXPECT_TRUE(Fifo_isEmpty(&f));
    EXPECT_EQ(rt_test::raised([&] { Fifo_first(&f, &value); }), 31);
    Fifo_free(&f);
}

// Every message line of the shipped catalogues is found with its text.
TEST(ShippedCatalogues, EveryLineIsFound) {
    const char* source = std::getenv("TBX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* name : {"tbxen.msg", "tbxse.msg"}) {
        SCOPED_TRACE(name);
        std::filesystem::path path = std::filesystem::path(source) / "resources" / name;
        std::string content = rt_test::readFile(path);
        ASSERT_FALSE(content.empty());
        Msg_openCatalogue(path.string().c_str());
        std::istringstream lines(content);
        std::string line;
        long lastModule = -1, lastNumber = -1;
        int checked = 0;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] < '0' || line[0] > '9') continue;
            long module = 0, number = 0;
            char sep = 0;
            std::istringstream key(line);
            key >> module >> sep >> number;
            ASSERT_EQ(sep, ':') << line;
            if (module == lastModule && number == lastNumber) continue; // severity variants
            if (number > 32767) continue; // beyond the program's 16-bit message numbers
            EXPECT_TRUE(module > lastModule || (module == lastModule && number > lastNumber))
                << "not sorted: " << line;
            lastModule = module;
            lastNumber = number;
            Msg_select(static_cast<short>(module), static_cast<short>(number));
            // The text starts behind the first blank. A semicolon there is a comment, and a
            // carriage return is the end of a CRLF line, so neither counts as text.
            size_t blank = line.find(' ');
            bool hasText = blank != std::string::npos && blank + 1 < line.size() &&
                           line[blank + 1] != ';' && line[blank + 1] != '\r';
            if (hasText) {
                EXPECT_STRNE(Msg_text(), "") << line;
            }
            ++checked;
        }
        // Keeps the test from passing on a file in which hardly a key was found.
        EXPECT_GT(checked, 10);
        Msg_closeCatalogue();
    }
}

} // namespace
