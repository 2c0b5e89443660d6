// Recipient texts resolved through the EN forms and the address book.
#include "mapi/resolve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

namespace mapi {
namespace {

const char kForms[] = "[EN.Content]\r\nFax=\r\nTelex=\r\n"
                      "[EN.Fax]\r\nPrefix=FAX\r\nAddressString=C=SE;A= ;P=ACME;DD.FAX=%1;S=%2;\r\n"
                      "[EN.Telex]\r\nPrefix=TLX\r\nAddressString=C=SE;A= ;P=TELEX;DD.TLX=%1;\r\n"
                      "[SE.Content]\r\nBrev=\r\n"
                      "[SE.Brev]\r\nPrefix=BREV\r\nAddressString=C=SE;A= ;P=POST;S=%1;\r\n";

const char kBook[] = "[Addresses]\r\n"
                     "anna=C=SE;A= ;P=ACME;S=Berg;G=Anna;\r\n"
                     "bo=C=SE;A= ;P=ACME;S=Ek;\r\n"
                     "web=bo@example.se\r\n"
                     "(team)=anna,bo\r\n"
                     "(all)=team,web\r\n"
                     "(loop1)=anna,loop2\r\n"
                     "(loop2)=loop1\r\n"
                     "(self)=self\r\n"
                     "(broken)=anna,nobody,bo\r\n";

class Resolve : public ::testing::Test {
  protected:
    void SetUp() override {
        static std::atomic<int> n{0};
        dir_ =
            std::filesystem::temp_directory_path() /
            ("mapi_resolve_" + std::to_string(std::random_device{}()) + "_" + std::to_string(n++));
        std::filesystem::create_directory(dir_);
        context_.formsFile = write("FORMS.INI", kForms);
        context_.addressFile = write("ADDRESS.INI", kBook);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }

    std::filesystem::path dir_;
    ResolveContext context_;
};

void PrintTo(const ResolvedAddress& a, std::ostream* os) {
    *os << "{" << a.address << " | " << a.name << "}";
}

const std::string kAnna = "C=SE;A= ;P=ACME;S=Berg;G=Anna;";
const std::string kBo = "C=SE;A= ;P=ACME;S=Ek;";

TEST_F(Resolve, EachKindOfItem) {
    struct Case {
        const char* what;
        std::string text, givenName;
        std::vector<ResolvedAddress> addresses;
        MapiResult result;
        std::string firstUnknown;
    } cases[] = {
        {"short name", "anna", "", {{kAnna, "anna"}}, SuccessSuccess, ""},
        {"list name without parentheses",
         "team",
         "",
         {{kAnna, "anna"}, {kBo, "bo"}},
         SuccessSuccess,
         ""},
        {"a short name and a list",
         "bo, team",
         "",
         {{kBo, "bo"}, {kAnna, "anna"}, {kBo, "bo"}},
         SuccessSuccess,
         ""},
        {"a list inside a list",
         "all",
         "",
         {{kAnna, "anna"}, {kBo, "bo"}, {"bo@example.se", "web"}},
         SuccessSuccess,
         ""},
        {"an O/R address keeps the caller's name",
         "C=SE;A=ADMD;S=Berg",
         "Berg",
         {{"C=SE;A=ADMD;S=Berg", "Berg"}},
         SuccessSuccess,
         ""},
        {"X.400: prefix",
         "X.400:C=SE;A=ADMD;S=Berg",
         "",
         {{"C=SE;A=ADMD;S=Berg", ""}},
         SuccessSuccess,
         ""},
        {"X400: prefix, any case",
         "x400:C=SE;A=ADMD;S=Berg",
         "",
         {{"C=SE;A=ADMD;S=Berg", ""}},
         SuccessSuccess,
         ""},
        {"mail address", "kalle@example.se", "", {{"kalle@example.se", ""}}, SuccessSuccess, ""},
        {"slash address", "S=Berg/C=SE", "", {{"S=Berg/C=SE", ""}}, SuccessSuccess, ""},
        {"form with two fields",
         "FAX:0123/Smith",
         "",
         {{"C=SE;A= ;P=ACME;DD.FAX=0123;S=Smith;", "FAX:0123 Smith"}},
         SuccessSuccess,
         ""},
        {"form prefix in other case",
         "tlx:4711",
         "",
         {{"C=SE;A= ;P=TELEX;DD.TLX=4711;", "TLX:4711"}},
         SuccessSuccess,
         ""},
        {"CC: is skipped, the class stays the caller's",
         "CC:anna",
         "",
         {{kAnna, "anna"}},
         SuccessSuccess,
         ""},
        {"BCC: too", "X400:bcc:C=SE;A= ;S=X;", "", {{"C=SE;A= ;S=X;", ""}}, SuccessSuccess, ""},
        {"blanks and empty items",
         "  anna,, \tbo",
         "",
         {{kAnna, "anna"}, {kBo, "bo"}},
         SuccessSuccess,
         ""},
        {"unknown short name keeps the rest",
         "anna, nobody, bo",
         "",
         {{kAnna, "anna"}, {kBo, "bo"}},
         MapiEUnknownRecipient,
         "nobody"},
        {"unmatched form prefix keeps the rest",
         "ZZZ:1, bo",
         "",
         {{kBo, "bo"}},
         MapiEUnknownRecipient,
         "ZZZ:1"},
        {"an unmatched form prefix is no O/R address",
         "ZZZ:1/Smith",
         "",
         {},
         MapiEUnknownRecipient,
         "ZZZ:1/Smith"},
        {"a form of another language is unknown",
         "BREV:Ek",
         "",
         {},
         MapiEUnknownRecipient,
         "BREV:Ek"},
        {"an unknown member of a list",
         "broken",
         "",
         {{kAnna, "anna"}, {kBo, "bo"}},
         MapiEUnknownRecipient,
         "nobody"},
        {"a cycle through two lists",
         "loop1",
         "",
         {{kAnna, "anna"}},
         MapiEUnknownRecipient,
         "loop1"},
        {"a list naming itself", "self", "", {}, MapiEUnknownRecipient, "self"},
        {"the first unknown is reported", "x1, x2", "", {}, MapiEUnknownRecipient, "x1"},
        {"nothing", " , ", "", {}, SuccessSuccess, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ResolvedAddress> out;
        Resolution r = ResolveRecipientText(c.text, c.givenName, context_, &out);
        EXPECT_EQ(out, c.addresses);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.firstUnknown, c.firstUnknown);
    }
}

TEST_F(Resolve, AListWideAndDeepEndsBounded) {
    // 40 lists, each naming the next twice: the expansion stops at its
    // limits and reports an unknown name instead of running on.
    std::string book = "[Addresses]\r\nleaf=C=SE;A= ;S=Leaf;\r\n";
    for (int i = 0; i < 40; ++i)
        book += "(l" + std::to_string(i) + ")=l" + std::to_string(i + 1) + ",l" +
                std::to_string(i + 1) + "\r\n";
    book += "(l40)=leaf\r\n";
    context_.addressFile = write("DEEP.INI", book);
    std::vector<ResolvedAddress> out;
    Resolution r = ResolveRecipientText("l0", "", context_, &out);
    EXPECT_EQ(r.result, MapiEUnknownRecipient);
    EXPECT_LE(out.size(), 1001u);
}

TEST(RecipientTexts, FreeFormIsCutFromTheAddress) {
    struct Case {
        std::string address, name, storedAddress, display;
    } cases[] = {
        {"C=SE;A= ;S=Berg;", "Anna", "C=SE;A= ;S=Berg;", "Anna"},
        {"C=SE;A= ;S=Berg;FREEFORM=Anna Berg;", "Anna", "C=SE;A= ;S=Berg;", "Anna"},
        {"freeform=x", "Anna", "Anna", "Anna"},
        {std::string(300, 'a') + ";", "", std::string(255, 'a'), ""},
        {"C=SE;", std::string(80, 'n'), "C=SE;", std::string(63, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RecipientTexts t = StoredRecipientTexts(c.address, c.name);
        EXPECT_EQ(t.address, c.storedAddress);
        EXPECT_EQ(t.display, c.display);
    }
}

} // namespace
} // namespace mapi
