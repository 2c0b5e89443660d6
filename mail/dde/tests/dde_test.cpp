// The DDE server's tables and System topic, the execute grammar and the
// vocabulary of the two services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/dde.h"
#include "mail/dde_commands.h"
#include "mail/dde_execute.h"

using namespace mail::dde;

namespace {

using Args = std::vector<std::string>;

// Tests the execute grammar, the two command vocabularies and the server tables without opening a
// DDE conversation: texts go straight to the parsers and transactions straight to
// DdeServer::Handle. Many tests run through a table of cases and print the input of the one that
// fails. The server tests share Fixture, a service table whose handlers record what reaches them,
// and Make, which builds the transactions. Text checks the trailing NUL that TextData adds and
// then drops it, so answers compare as plain strings.
std::string Text(const Bytes& b) {
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(b.back(), 0);
    return b.empty() ? std::string() : std::string(b.begin(), b.end() - 1);
}

// --- Groups -------------------------------------------------------------------

struct SplitCase {
    const char* text;
    std::vector<std::string> commands;
    bool unterminated;
};

// Each case gives the text, the groups expected from it and whether the last group is left open.
TEST(DdeExecuteGrammar, GroupsOfAnExecuteText) {
    const std::string big(8192, 'x');
    // An escaped bracket stays in its group with its backslash, because SplitExecute removes
    // nothing but the outer brackets. In the nested case the first ']' ends the group, which
    // leaves "Echo([nested" and a stray ")]" that is skipped. A backslash as the last character
    // inside a group leaves it open, while one after the group has no effect.
    const SplitCase cases[] = {
        {"Refresh", {"Refresh"}, false},
        {"", {""}, false},
        {"[Tile][Cascade]", {"Tile", "Cascade"}, false},
        {"  [Tile]  junk [Cascade] tail", {"Tile", "Cascade"}, false},
        {"[Echo(\"a]b\")]", {"Echo(\"a]b\")"}, false},
        {"[Echo(a\\]b)][Tile]", {"Echo(a\\]b)", "Tile"}, false},
        {"[Echo(\"x\\\"]\")]", {"Echo(\"x\\\"]\")"}, false},
        {"[Refresh(3)", {}, true},
        {"[Tile][Cascade", {"Tile"}, true},
        {"[Echo([nested])]", {"Echo([nested"}, false},
        {"[Echo(\"[nested]\")]", {"Echo(\"[nested]\")"}, false},
        {"[]", {""}, false},
        {"[Tile]\\", {"Tile"}, false},
        {"[Tile\\", {}, true},
    };
    for (const SplitCase& c : cases) {
        bool open = false;
        // The pointer keeps the flag apart from the list, so a case can expect both a finished
        // group and an open one.
        EXPECT_EQ(SplitExecute(c.text, &open), c.commands) << c.text;
        EXPECT_EQ(open, c.unterminated) << c.text;
    }
    // A long quoted argument must neither be cut nor hide the group after it.
    bool open = false;
    auto commands = SplitExecute("[Echo(\"" + big + "\")][Tile]", &open);
    ASSERT_EQ(commands.size(), 2u);
    // The 8 extra characters are Echo(" in front, which is 6, and ") behind, which is 2, so the
    // group is 8200 long.
    EXPECT_EQ(commands[0].size(), big.size() + 8);
    EXPECT_FALSE(open);
}

// --- Arguments ----------------------------------------------------------------

struct ParseCase {
    const char* text;
    const char* name;
    Args client;  // blanks dropped
    Args spooler; // blanks separate
};

// The same text is parsed under both blank rules; the columns differ just where unquoted blanks
// stand inside an argument.
TEST(DdeExecuteGrammar, CommandsAndTheirArguments) {
    // An empty pair of parentheses gives no argument, but a lone comma gives two empty ones and a
    // pair of quotes gives one. Quoted parts join the bare text around them, so a"b c"d becomes
    // "ab cd". In the case with an unclosed quote the closing parenthesis is read as text, and the
    // argument is never stored.
    const ParseCase cases[] = {
        {"Refresh", "Refresh", {}, {}},
        {"  Tile", "Tile", {}, {}},
        {"Refresh()", "Refresh", {}, {}},
        {"Refresh(3)", "Refresh", {"3"}, {"3"}},
        {"Echo(a,,b)", "Echo", {"a", "", "b"}, {"a", "", "b"}},
        {"Echo(a,)", "Echo", {"a", ""}, {"a", ""}},
        {"Echo(,)", "Echo", {"", ""}, {"", ""}},
        {"Echo(\"\")", "Echo", {""}, {""}},
        {"Echo( a b , c )", "Echo", {"ab", "c"}, {"a", "b", "c"}},
        {"Echo(\t a\t)", "Echo", {"a"}, {"a"}},
        {"CreateMessage(3,\"Hej, du där\",,\"A B\",\"C\")",
         "CreateMessage",
         {"3", "Hej, du där", "", "A B", "C"},
         {"3", "Hej, du där", "", "A B", "C"}},
        {"Echo(\"a\\\"b\")", "Echo", {"a\"b"}, {"a\"b"}},
        {"Echo(\"C:\\dir\\file.doc\")", "Echo", {"C:\\dir\\file.doc"}, {"C:\\dir\\file.doc"}},
        {"Echo(\"a)b\",c)", "Echo", {"a)b", "c"}, {"a)b", "c"}},
        {"Echo(a\"b c\"d)", "Echo", {"ab cd"}, {"ab cd"}},
        {"CreateMessage(1,Subject", "CreateMessage", {"1"}, {"1"}},
        {"Echo(a) trailing, (x)", "Echo", {"a"}, {"a"}},
        {"Echo(\"unclosed)", "Echo", {}, {}},
    };
    for (const ParseCase& c : cases) {
        // The name must come out the same under either rule, because the rule affects the argument
        // list alone.
        ParsedCommand client = ParseCommand(c.text, BlankRule::Drop);
        EXPECT_EQ(client.name, c.name) << c.text;
        EXPECT_EQ(client.args, c.client) << c.text;
        ParsedCommand spooler = ParseCommand(c.text, BlankRule::Separate);
        EXPECT_EQ(spooler.name, c.name) << c.text;
        EXPECT_EQ(spooler.args, c.spooler) << c.text;
    }
    // Once quoted and once bare, since the two go through different branches of ParseCommand.
    const std::string big(8192, 'q');
    ParsedCommand p = ParseCommand("Echo(\"" + big + "\"," + big + ")", BlankRule::Drop);
    EXPECT_EQ(p.args, (Args{big, big}));
}

// The callback accepts exactly "ok", so the text alone decides which commands fail.
TEST(DdeExecuteGrammar, ResultIsAFailureWhenAnyCommandFailed) {
    struct Case {
        const char* text;
        bool ok;
        int run;
        int failed;
    } cases[] = {
        {"[ok][ok]", true, 2, 0},   {"[bad][ok]", false, 2, 1}, // an earlier failure is not hidden
                                                                // by the last command
        {"[ok][bad]", false, 2, 1}, {"ok", true, 1, 0},         {"no bracket here", false, 1, 1},
        {"[ok", false, 0, 0},     // nothing ran: refused
        {"[ok][ok", false, 1, 0}, // a group left open
        {"junk", false, 1, 1},
    };
    // Text without brackets runs as one command. That is why "junk" counts one run and one
    // failure, while "[ok" counts no run at all and is still not ok.
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        ExecuteResult r = RunExecute(c.text, [&](const std::string& cmd) {
            // Recorded so that the counter in the result can be checked against the calls really
            // made.
            seen.push_back(cmd);
            return cmd == "ok";
        });
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.commandsRun, c.run) << c.text;
        EXPECT_EQ(r.commandsFailed, c.failed) << c.text;
        EXPECT_EQ(static_cast<int>(seen.size()), c.run) << c.text;
    }
}

TEST(DdeExecuteGrammar, ExecuteDataWithAndWithoutItsNul) {
    // The byte after the NUL must not appear in the text; the size passed includes it.
    const unsigned char withNul[] = {'[', 'T', ']', 0, 'x'};
    const unsigned char without[] = {'[', 'T', ']'};
    EXPECT_EQ(ExecuteText(withNul, sizeof withNul), "[T]");
    EXPECT_EQ(ExecuteText(without, sizeof without), "[T]");
    // Null data of size 0 is an execute without content and reads as an empty text.
    EXPECT_EQ(ExecuteText(nullptr, 0), "");
}

TEST(DdeExecuteGrammar, KeywordsMatchOverTheirOwnLength) {
    EXPECT_TRUE(MatchesKeyword("refresh", "Refresh"));
    // Longer names still match, since only the length of the keyword is compared.
    EXPECT_TRUE(MatchesKeyword("Refreshing", "Refresh"));
    EXPECT_FALSE(MatchesKeyword("Refr", "Refresh"));
    // The match starts at the first character; a keyword further inside does not count.
    EXPECT_FALSE(MatchesKeyword("XRefresh", "Refresh"));
}

// Quotes an argument, puts it into an execute text and takes it apart again, which ties
// QuotedArgument to both SplitExecute and ParseCommand.
TEST(DdeExecuteGrammar, QuotedArgumentsComeBackUnchanged) {
    // Covers the characters that steer the parsers: comma, both brackets, quote and backslash, and
    // the empty text, which has to come back as one empty argument and not as none.
    const char* carried[] = {"Anna Svensson", "a,b",        "O'Brien", "x]y[z",
                             "C:\\dir\\f",    "say \"hi\"", ""};
    for (const char* text : carried) {
        std::optional<std::string> q = QuotedArgument(text);
        ASSERT_TRUE(q) << text;
        // The second group reveals an argument that leaks: if its quoting ended too early or too
        // late, the count of two groups or the argument would change.
        std::string execute = "[Logon(" + *q + ")][Tile]";
        // Starts as true to show that SplitExecute itself clears the flag.
        bool open = true;
        auto groups = SplitExecute(execute, &open);
        ASSERT_EQ(groups.size(), 2u) << execute;
        EXPECT_FALSE(open);
        EXPECT_EQ(ParseCommand(groups[0], BlankRule::Drop).args, Args{text}) << execute;
        // Both rules must agree, because blanks inside quotes are kept under either.
        EXPECT_EQ(ParseCommand(groups[0], BlankRule::Separate).args, Args{text}) << execute;
    }
    // These are refused, not altered. A backslash at the end would escape the closing quote, one
    // before a quote is read differently by the two parsers, and line breaks and tabs are control
    // characters below 32.
    for (const char* text : {"ends in \\", "a\\\"b", "line\nbreak", "tab\there"})
        EXPECT_FALSE(QuotedArgument(text)) << text;
}

// --- The client's commands ----------------------------------------------------

TEST(TelbrixCommands, NamesRunTheirKeyword) {
    // Matching ignores case and accepts longer names, so "createmessagex" is still found. "Til" is
    // one character short of its keyword and stays unknown, as does the empty name.
    struct Case {
        const char* name;
        TelbrixCommand command;
    } cases[] = {
        {"CreateMessage", TelbrixCommand::CreateMessage},
        {"createmessagex", TelbrixCommand::CreateMessage},
        {"SendAndReceive", TelbrixCommand::SendAndReceive},
        {"DornResume", TelbrixCommand::DornResume},
        {"refresh", TelbrixCommand::Refresh},
        {"Refreshing", TelbrixCommand::Refresh},
        {"ABOUT", TelbrixCommand::About},
        {"Quit", TelbrixCommand::Quit},
        {"Tile", TelbrixCommand::Tile},
        {"Cascade", TelbrixCommand::Cascade},
        {"Echo", TelbrixCommand::Echo},
        {"Help", TelbrixCommand::Help},
        {"Logon", TelbrixCommand::Unknown},
        {"", TelbrixCommand::Unknown},
        {"Til", TelbrixCommand::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTelbrixCommand(c.name), c.command) << c.name;
    // The prefix rule holds here as well: "tiled" counts as Tile.
    EXPECT_TRUE(RestoresFrame("tiled"));
    EXPECT_TRUE(RestoresFrame("Cascade"));
    EXPECT_FALSE(RestoresFrame("Quit"));
}

// The selector runs from -1 to 127, and a missing argument means -1. Anything else has to give no
// value, so that it is not mistaken for a row.
TEST(TelbrixCommands, RefreshTakesOnlyARowOfTheFolderTable) {
    // 4294967299 is 2 to the power of 32 plus 3 and would turn into 3 if it were cut to 32 bits,
    // so it must be refused by its full value. "3x" and "+3" show that the argument has to be a
    // plain number from end to end.
    struct Case {
        Args args;
        std::optional<int32_t> selector;
    } cases[] = {
        {{}, -1},
        {{"-1"}, -1},
        {{"0"}, 0},
        {{"3"}, 3},
        {{"3", "1"}, 3}, // Erase is taken and not used
        {{"127"}, 127},
        {{"128"}, std::nullopt},
        {{"99999"}, std::nullopt},
        {{"-2"}, std::nullopt},
        {{"4294967299"}, std::nullopt},
        {{"3x"}, std::nullopt},
        {{""}, std::nullopt},
        {{"+3"}, std::nullopt},
    };
    // Prints "-" for the case without arguments, where there is no first one to show.
    for (const Case& c : cases)
        EXPECT_EQ(RefreshSelector(c.args), c.selector) << (c.args.empty() ? "-" : c.args[0]);
}

// The arguments are, in order, the flags, the subject, the document and then the recipients.
TEST(TelbrixCommands, CreateMessageArguments) {
    // The comma inside the quotes belongs to the subject, and the empty third argument keeps its
    // place, so "A B" is read as a recipient and not as the document.
    auto r = ParseCreateMessage(
        ParseCommand("CreateMessage(3,\"Hej, du\",,\"A B\",\"C\")", BlankRule::Drop).args);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->flags, 3u);
    EXPECT_TRUE(r->send());
    EXPECT_EQ(r->subject, "Hej, du");
    EXPECT_EQ(r->document, "");
    EXPECT_EQ(r->recipients, (Args{"A B", "C"}));

    r = ParseCreateMessage(ParseCommand("CreateMessage(1,a,d.txt,x,,y)", BlankRule::Drop).args);
    ASSERT_TRUE(r);
    // With flags of 1 the message is to be stored or sent, but send() stays false; the value 3
    // above makes send() true.
    EXPECT_TRUE(r->storeOrSend());
    EXPECT_FALSE(r->send());
    EXPECT_EQ(r->document, "d.txt");
    EXPECT_EQ(r->recipients, Args{"x"}); // up to the first empty one

    // The list is not closed, so ParseCommand drops "Subject" and passes on just the "1". The
    // result is a message without subject or recipients, not a failure.
    r = ParseCreateMessage(ParseCommand("CreateMessage(1,Subject", BlankRule::Drop).args);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->subject, "");
    EXPECT_TRUE(r->recipients.empty());

    // Flags that are no number or are negative refuse the whole command, while a command without
    // arguments is accepted.
    EXPECT_FALSE(ParseCreateMessage(Args{"x"}));
    EXPECT_FALSE(ParseCreateMessage(Args{"-1"}));
    EXPECT_TRUE(ParseCreateMessage(Args{}));
}

TEST(TelbrixCommands, EchoAndTheHelpTexts) {
    // Each argument is followed by a line break, so the empty one in the middle shows as a blank
    // line.
    EXPECT_EQ(EchoOutput(ParseCommand("Echo(a,,b)", BlankRule::Drop).args), "a\n\nb\n");
    EXPECT_EQ(EchoOutput(ParseCommand("Echo", BlankRule::Drop).args), "");
    // Pins the length without the terminating NUL; a change to the help text has to change this
    // number too.
    EXPECT_EQ(std::string(TelbrixHelpText).size(), 192u);
}

// --- The link to the spooler --------------------------------------------------

TEST(SpoolerLink, ExecuteTextsCarryTheNameUnchanged) {
    EXPECT_EQ(SpoolerLogOnText("Anna"), "[Logon(\"Anna\")]");
    EXPECT_EQ(SpoolerConnectText("Anna Svensson", "2"),
              "[Logon(\"Anna Svensson\")][Connect(\"2\")]");
    // A name that would end the argument, the group or the list early.
    std::optional<std::string> t = SpoolerConnectText("a\")][Quit(\"", "Hämta]");
    // The name contains a quote, a parenthesis and both brackets. If it were pasted in without
    // escaping, its own text would close the argument and begin another command.
    ASSERT_TRUE(t);
    bool open = true;
    auto groups = SplitExecute(*t, &open);
    // Two groups, Logon and Connect: the bracketed text inside the name must not count as a third.
    ASSERT_EQ(groups.size(), 2u) << *t;
    EXPECT_EQ(ParseCommand(groups[0], BlankRule::Separate).args, Args{"a\")][Quit(\""});
    // The second argument ends in ']', which has to stay inside its quotes too.
    EXPECT_EQ(ParseCommand(groups[1], BlankRule::Separate).args, Args{"Hämta]"});
    // A final backslash cannot be quoted so that both parsers read it back, so no text is
    // produced.
    EXPECT_FALSE(SpoolerLogOnText("trailing\\"));
}

TEST(SpoolerLink, CommandLine) {
    // The folder may come with or without its final backslash; both must give the same path.
    EXPECT_EQ(SpoolerProgram("C:\\TELBRIX\\"), "C:\\TELBRIX\\tbxspool.exe");
    EXPECT_EQ(SpoolerProgram("C:\\TELBRIX"), "C:\\TELBRIX\\tbxspool.exe");
    EXPECT_EQ(SpoolerArguments("Anna Svensson", "2"), "\"Anna Svensson\",\"2\"");
    // On the command line a quote inside a value is refused and not escaped, unlike in an execute
    // text.
    EXPECT_FALSE(SpoolerArguments("a\"b", "2"));
    EXPECT_FALSE(SpoolerArguments("a", "x\ny"));
    EXPECT_TRUE(SpoolerIdle("Idle"));
    EXPECT_TRUE(SpoolerIdle("IDLE"));
    // Case is ignored but the whole text must match, so a trailing blank already makes it differ
    // from the idle state.
    EXPECT_FALSE(SpoolerIdle("Idle "));
    EXPECT_FALSE(SpoolerIdle("Communicating"));
}

// --- The server ---------------------------------------------------------------

// The client's table shape, with recording handlers.
struct Fixture {
    // The execute texts in the order in which the handler received them, including those it
    // refused.
    std::vector<std::string> executes;
    std::string poked;
    DdeServiceRecord table;
    // The handlers capture this, so a fixture has to stay where it was built for as long as a
    // server uses its table.
    Fixture() {
        // The text decides the answer: "[fail]" is not processed, "[busy]" is busy, and anything
        // else is acknowledged.
        auto exec = [this](const uint8_t* d, size_t n) {
            executes.push_back(ExecuteText(d, n));
            return executes.back() == "[fail]"   ? ExecuteAnswer::NotProcessed
                   : executes.back() == "[busy]" ? ExecuteAnswer::Busy
                                                 : ExecuteAnswer::Acknowledged;
        };
        auto text = [](const char* t) {
            // Captures the pointer and not a copy, which works because the callers pass string
            // literals.
            return [t](Bytes& d) {
                d = TextData(t);
                return true;
            };
        };
        table.name = "Telbrix";
        // The format numbers are 0 here and get their real values from NumberFormats. In both
        // topics the item with the empty name carries the execute handler, since an execute names
        // no item.
        table.topics = {
            {"Mail",
             {{"Mailcount", nullptr, {{"TEXT", 0, nullptr, text("7")}}},
              {"Level",
               nullptr,
               {{"TEXT", 0,
                 [this](const uint8_t* d, size_t n) {
                     // Refuses an empty text, which gives the tests a poke that reaches its
                     // handler and still fails.
                     poked = ExecuteText(d, n);
                     return !poked.empty();
                 },
                 nullptr},
                {"Custom", 0, nullptr, text("custom")}}},
              {"", exec, {{"TEXT", 0, nullptr, text("help")}}}}},
            {"System",
             {{"Help", nullptr, {{"TEXT", 0, nullptr, text("help")}}},
              {"", exec, {{"TEXT", 0, nullptr, text("help")}}}}},
        };
    }
};

// With the default item a transaction addresses the item with the empty name, which is what an
// execute needs. The service stays unset and is filled in by the tests that use it.
Transaction Make(TransactionType type, const char* topic, const char* item = "",
                 uint16_t format = CfText) {
    Transaction t;
    t.type = type;
    t.topic = topic;
    t.item = item;
    t.format = format;
    return t;
}

TEST(DdeServer, RequestsAndTheSystemTopic) {
    Fixture f;
    DdeServer server(&f.table);
    // Stands in for the clipboard registration and knows one name; standard names get their
    // numbers without it.
    server.NumberFormats([](const std::string& name) { return name == "Custom" ? 0xC001 : 0; });
    // The lists show their order: System comes last among the topics, and on System the built-in
    // items come before the program's Help. The execute item has no name and therefore appears in
    // none of them.
    struct Case {
        const char* topic;
        const char* item;
        const char* text; // null: no answer
    } cases[] = {
        {"System", "Topics", "Mail\tSystem"},
        {"system", "topics", "Mail\tSystem"},
        {"System", "SysItems", "Topics\tSysItems\tFormats\tTopicItemList\tHelp"},
        {"System", "TopicItemList", "Topics\tSysItems\tFormats\tTopicItemList\tHelp"},
        {"System", "Formats", "TEXT\tCustom"},
        {"System", "Help", "help"},
        {"Mail", "Mailcount", "7"},
        {"Mail", "SysItems", "Mailcount\tLevel\tSysItems\tTopicItemList\tFormats"},
        {"Mail", "TopicItemList", "Mailcount\tLevel\tSysItems\tTopicItemList\tFormats"},
        {"Mail", "Formats", "TEXT\tCustom"},
        {"Mail", "Nothing", nullptr},
        {"Other", "Topics", nullptr},
    };
    for (const Case& c : cases) {
        // A request and an advise request take the same path through Lookup and must give the same
        // data.
        for (TransactionType type : {TransactionType::Request, TransactionType::AdviseRequest}) {
            Answer a = server.Handle(Make(type, c.topic, c.item));
            if (c.text) {
                ASSERT_EQ(a.kind, Answer::Kind::Data) << c.topic << "/" << c.item;
                EXPECT_EQ(Text(a.data), c.text) << c.topic << "/" << c.item;
            } else {
                // Either refusal will do here, False or Unhandled; what matters is that no data is
                // returned.
                EXPECT_NE(a.kind, Answer::Kind::Data) << c.topic << "/" << c.item;
            }
        }
    }
    // Another format of an item; a format that item lacks.
    Answer custom = server.Handle(Make(TransactionType::Request, "Mail", "Level", 0xC001));
    // Level has two formats, and the number alone selects the second one and its handler.
    ASSERT_EQ(custom.kind, Answer::Kind::Data);
    EXPECT_EQ(Text(custom.data), "custom");
    // Mailcount offers TEXT alone, and the server does not convert it to another text format.
    EXPECT_NE(server.Handle(Make(TransactionType::Request, "Mail", "Mailcount", CfOemText)).kind,
              Answer::Kind::Data);
    // A request on an item with that format but no handler answers 0.
    EXPECT_EQ(server.Handle(Make(TransactionType::Request, "Mail", "Level")).kind,
              Answer::Kind::False);
}

// Follows the remaining transaction types through one table, including how a refusal differs from
// a transaction that nobody handles.
TEST(DdeServer, ConnectsAdvisePokeAndExecute) {
    Fixture f;
    DdeServer server(&f.table);
    // Without a registering function TEXT still gets its standard number, which is enough for this
    // test.
    server.NumberFormats(nullptr);
    EXPECT_EQ(server.Handle(Make(TransactionType::Connect, "Mail")).kind, Answer::Kind::True);
    EXPECT_EQ(server.Handle(Make(TransactionType::Connect, "SYSTEM")).kind, Answer::Kind::True);
    // Unhandled and not False, because the callback passes an unhandled connect on to the chained
    // callback.
    EXPECT_EQ(server.Handle(Make(TransactionType::Connect, "Nope")).kind, Answer::Kind::Unhandled);
    EXPECT_EQ(server.Handle(Make(TransactionType::AdviseStart, "Mail", "Mailcount")).kind,
              Answer::Kind::True);
    EXPECT_EQ(server.Handle(Make(TransactionType::AdviseStart, "Mail", "Nope")).kind,
              Answer::Kind::Unhandled);
    EXPECT_EQ(server.Handle(Make(TransactionType::Other, "Mail")).kind, Answer::Kind::Unhandled);

    const std::string level = "5";
    Transaction poke = Make(TransactionType::Poke, "Mail", "Level");
    // Points into level, which has to live until the last poke below.
    poke.data = reinterpret_cast<const uint8_t*>(level.data());
    poke.size = level.size();
    Answer a = server.Handle(poke);
    EXPECT_EQ(a.kind, Answer::Kind::Ack);
    // A successful poke has changed the item, so the callback is told to notify the advise loops.
    EXPECT_TRUE(a.postAdvise);
    EXPECT_EQ(f.poked, "5");
    // With size 0 the handler reads an empty text and returns false. The answer turns to False,
    // and no advise may be posted for a value that was not accepted.
    poke.size = 0;
    a = server.Handle(poke);
    EXPECT_EQ(a.kind, Answer::Kind::False);
    EXPECT_FALSE(a.postAdvise);
    // Mailcount has the TEXT format but no data handler: the format is found, so the answer is
    // False and not Unhandled.
    EXPECT_EQ(server.Handle(Make(TransactionType::Poke, "Mail", "Mailcount")).kind,
              Answer::Kind::False);

    // Runs the three answers of the handler through Lookup, on both topics. The System cases show
    // that an execute gets past the built-in topic to the program's own.
    struct Case {
        const char* topic;
        std::string text;
        Answer::Kind kind;
    } cases[] = {
        {"System", "[Tile]", Answer::Kind::Ack},
        {"Mail", "[Tile]", Answer::Kind::Ack},
        {"Mail", "[fail]", Answer::Kind::False},
        {"System", "[busy]", Answer::Kind::Busy},
    };
    for (const Case& c : cases) {
        Transaction t = Make(TransactionType::Execute, c.topic);
        t.data = reinterpret_cast<const uint8_t*>(c.text.data());
        t.size = c.text.size();
        EXPECT_EQ(server.Handle(t).kind, c.kind) << c.topic << " " << c.text;
    }
    // Every execute reached the handler once and in order, the refused ones as well.
    EXPECT_EQ(f.executes, (std::vector<std::string>{"[Tile]", "[Tile]", "[fail]", "[busy]"}));
}

// The pairs carry the names as the table spells them, whatever case the client used to ask.
TEST(DdeServer, WildConnects) {
    Fixture f;
    DdeServer server(&f.table);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // An unknown topic still answers Pairs, with an empty list, while another service answers
    // False. System comes first, although it is the second topic in the table.
    struct Case {
        const char* service;
        const char* topic;
        Answer::Kind kind;
        Pairs pairs;
    } cases[] = {
        {"", "", Answer::Kind::Pairs, {{"Telbrix", "System"}, {"Telbrix", "Mail"}}},
        {"telbrix", "", Answer::Kind::Pairs, {{"Telbrix", "System"}, {"Telbrix", "Mail"}}},
        {"", "Mail", Answer::Kind::Pairs, {{"Telbrix", "Mail"}}},
        {"", "system", Answer::Kind::Pairs, {{"Telbrix", "System"}}},
        {"", "Nope", Answer::Kind::Pairs, {}},
        {"Other", "", Answer::Kind::False, {}},
    };
    for (const Case& c : cases) {
        Transaction t = Make(TransactionType::WildConnect, c.topic);
        // Set by hand, because Make takes no service.
        t.service = c.service;
        Answer a = server.Handle(t);
        EXPECT_EQ(a.kind, c.kind) << c.service << "/" << c.topic;
        EXPECT_EQ(a.pairs, c.pairs) << c.service << "/" << c.topic;
    }
}

TEST(DdeServer, FormatNamesAndLists) {
    EXPECT_EQ(StandardFormatNumber("TEXT"), CfText);
    EXPECT_EQ(StandardFormatNumber("PALETTE"), CfPalette);
    EXPECT_EQ(StandardFormatNumber("OEMTEXT"), CfOemText);
    // Format names are compared with case, so a lower-case "text" is not the standard format.
    EXPECT_EQ(StandardFormatNumber("text"), CfNone);
    EXPECT_EQ(StandardFormatNumber("Rich Text Format"), CfNone);
    std::string list = "TEXT";
    // "EXT" is contained in "TEXT" but is a name of its own and must be added; the second "Custom"
    // must not be.
    for (const char* n : {"EXT", "TEXT", "Custom", "Custom"})
        AddItemNameOnce(list, n);
    EXPECT_EQ(list, "TEXT\tEXT\tCustom");
}

} // namespace
