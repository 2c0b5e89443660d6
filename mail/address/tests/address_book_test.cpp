/*
 * Exercises the address book kept in the [Addresses] section of an INI file, where a person has a
 * plain key and a list a key in parentheses. The first test builds on the entries it wrote
 * earlier, so the order of its steps matters. The value, key and member-list helpers are checked
 * without a file.
 */
#include "mail/address_book.h"

#include "platform_testing/scratch_dir.h"

#include <gtest/gtest.h>

using plat::testing::ScratchDir;

namespace {

using namespace mail;

TEST(AddressBook, EntriesAreWrittenReadAndDeleted) {
    ScratchDir dir{"mail_address_test"};
    std::string file = dir.path("ADDRESS.INI");
    EXPECT_TRUE(AddressBookKeys(file).empty());
    ASSERT_EQ(WriteAddressBookEntry(file, "anna", "C=SE;A= ;S=Anna;"), 0);
    ASSERT_EQ(WriteAddressBookEntry(file, ListKey("team"), "anna,bertil"), 0);
    EXPECT_EQ(AddressBookKeys(file), (std::vector<std::string>{"anna", "(team)"}));
    EXPECT_EQ(AddressBookValue(file, "ANNA").value_or(""), "C=SE;A= ;S=Anna;");
    // The limit counts characters of the value: 4 leaves "C=SE" of "C=SE;A= ;S=Anna;".
    EXPECT_EQ(AddressBookValue(file, "anna", 4).value_or(""), "C=SE");
    EXPECT_TRUE(AddressBookHas(file, "(TEAM)"));
    EXPECT_FALSE(AddressBookHas(file, "team"));
    ASSERT_EQ(WriteAddressBookEntry(file, "anna", "C=SE;A= ;S=Berg;"), 0);
    EXPECT_EQ(AddressBookValue(file, "anna").value_or(""), "C=SE;A= ;S=Berg;");
    ASSERT_EQ(DeleteAddressBookEntry(file, "anna"), 0);
    EXPECT_FALSE(AddressBookHas(file, "anna"));
    EXPECT_TRUE(AddressBookHas(file, "(team)"));
    // An empty name must fail without touching the rest, so the list is looked up again
    // afterwards.
    EXPECT_NE(DeleteAddressBookEntry(file, ""), 0);
    EXPECT_TRUE(AddressBookHas(file, "(team)"));
    // A name that would become another line is refused.
    EXPECT_NE(WriteAddressBookEntry(file, "eve\r\nx", "C=SE;"), 0);
    // Written as it stands, this value would add a second "(team)" line to the file.
    EXPECT_NE(WriteAddressBookEntry(file, "eve", "C=SE;\r\n(team)=eve"), 0);
    EXPECT_EQ(AddressBookValue(file, "(team)").value_or(""), "anna,bertil");
}

TEST(AddressBook, TheKeyListFitsItsBlock) {
    ScratchDir dir{"mail_address_test"};
    std::string text = "[Addresses]\r\n";
    for (int i = 0; i < 2000; ++i)
        text += "name" + std::string(20, 'x') + std::to_string(i) + "=C=SE;\r\n";
    std::string file = dir.write("ADDRESS.INI", text);
    std::vector<std::string> keys = AddressBookKeys(file);
    // Counts the block's size: each key takes its length plus one, and one more character ends the
    // block. The 2000 keys would need 56,891.
    size_t used = 1;
    for (const std::string& k : keys)
        used += k.size() + 1;
    EXPECT_LE(used, kKeyBlockMax);
    // One more key of the last one's length must not fit, so the list ends only when the block is
    // full.
    EXPECT_GT(used + keys.back().size() + 1, kKeyBlockMax);
    EXPECT_LT(keys.size(), 2000u);
}

TEST(AddressBook, ValuesAndListKeys) {
    EXPECT_TRUE(IsAddressValue("C=SE;A= ;S=Anna;"));
    EXPECT_FALSE(IsAddressValue("anna,bertil"));
    EXPECT_FALSE(IsAddressValue("/C=SE/S=Anna/"));
    EXPECT_EQ(ListKey("team"), "(team)");
    EXPECT_EQ(ListKey("(team)"), "(team)");
    EXPECT_EQ(ListName("(team)"), "team");
    EXPECT_EQ(ListName("team"), "team");
}

TEST(AddressBook, ListMembers) {
    EXPECT_EQ(SplitListMembers("anna,bertil,,(team)"),
              (std::vector<std::string>{"anna", "bertil", "(team)"}));
    EXPECT_TRUE(SplitListMembers("").empty());
    // The list itself is dropped from its members without regard to case, so it cannot contain
    // itself.
    EXPECT_EQ(JoinListMembers({"anna", "(TEAM)", "bertil"}, "(team)"), "anna,bertil");
    // Members past the value's length are left out whole.
    std::vector<std::string> many(300, std::string(9, 'm'));
    std::string joined = JoinListMembers(many, "(big)");
    EXPECT_LT(joined.size(), kListValueMax);
    for (const std::string& m : SplitListMembers(joined))
        EXPECT_EQ(m, std::string(9, 'm'));
    // Nine letters and a comma make 10 characters per member, but the last has no comma: n members
    // take 10n - 1, which may be at most kListValueMax - 1.
    EXPECT_EQ(SplitListMembers(joined).size(), (kListValueMax - 1 + 1) / 10);
    // "Ann" is refused beside "Anna": a member begins with it.
    EXPECT_TRUE(MemberListed({"Anna", "bertil"}, "Ann"));
    EXPECT_TRUE(MemberListed({"anna"}, "ANNA"));
    EXPECT_FALSE(MemberListed({"Ann"}, "Anna"));
}

} // namespace
