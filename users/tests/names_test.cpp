/*
 * Checks which user names are accepted and how a name turns into a store directory. The first test
 * puts names to check_user_name alone. The second fills a users file and compares the answer of
 * check_new_user_name, asked before a write, with what write_user does with the same name. Its
 * cases share one file, so a name accepted by one case is there for the next.
 */
#include "users/users.h"

#include "scratch.h"

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/time.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>

using users::NameCheck;

namespace {

int append(const std::string& file, const std::string& name) {
    users::UsersDatRecord r;
    // A name with nothing left to store stops here with EINVAL, before the file is touched. Other
    // refusals come from write_user.
    if (users::set_user_name(r, name) != 0) return EINVAL;
    if (users::set_local_password(r, "pw", 1) != 0) return EIO;
    // This index asks write_user for a new record at the end.
    int16_t index = users::kNoSuchUser;
    return users::write_user(file, r, &index);
}

TEST(UserNames, WhatANameMayBe) {
    struct Case {
        std::string name;
        NameCheck want;
    } cases[] = {
        {"bo", NameCheck::Ok},
        {"Anna-Lena Öberg", NameCheck::Ok},
        {"Åsa", NameCheck::Ok}, // stored as "sa"
        {std::string(35, 'a'), NameCheck::Ok},
        {std::string(36, 'a'), NameCheck::TooLong},
        {"", NameCheck::Empty},
        {"   ", NameCheck::Empty},
        {"åäö", NameCheck::Empty},
        {"bo\tek", NameCheck::ControlCharacter},
        {"bo\nek", NameCheck::ControlCharacter},
        {std::string("bo\x7f", 3), NameCheck::ControlCharacter},
        {"bo\"ek", NameCheck::ForbiddenCharacter},
        {"[Setup]", NameCheck::ForbiddenCharacter},
        {"bo]", NameCheck::ForbiddenCharacter},
        {"bo (ek)", NameCheck::ForbiddenCharacter},
        {"-.-", NameCheck::NoDirectory},
        {"..", NameCheck::NoDirectory},
        {"CON", NameCheck::DeviceName},
        {"nul", NameCheck::DeviceName},
        {"Com1", NameCheck::DeviceName},
        {"L.P.T.9", NameCheck::DeviceName},
        {"Con Ny", NameCheck::Ok}, // CONNY
        {"COM10", NameCheck::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(users::check_user_name(c.name), c.want) << c.name;
    // The hyphen, the space and the Ö drop out, and the ANNALENABERG that remains is cut to eight
    // characters.
    EXPECT_EQ(users::store_directory_name("Anna-Lena Öberg"), "ANNALENA");
    EXPECT_EQ(users::store_directory_name("a.b/c\\d:e"), "ABCDE");
    EXPECT_STRNE(users::name_check_text(NameCheck::DeviceName), "");
}

TEST(UserNames, StoreDirectoriesMayNotCollide) {
    Scratch s{"names"};
    const std::string file = s / "USERS.DAT";
    NameCheck c = NameCheck::Ok;
    ASSERT_EQ(users::check_new_user_name(file, "Andersson1", &c), 0); // no file: no users
    EXPECT_EQ(c, NameCheck::Ok);
    ASSERT_EQ(append(file, "Andersson1"), 0);
    ASSERT_EQ(append(file, "bo"), 0);

    struct Case {
        const char* name;
        NameCheck check;
        int write;
    } cases[] = {
        {"Andersson2", NameCheck::DirectoryTaken, users::kDirectoryTaken},
        {"anders son", NameCheck::DirectoryTaken, users::kDirectoryTaken},
        {"B-O", NameCheck::DirectoryTaken, users::kDirectoryTaken},
        {"BO", NameCheck::Exists, users::kDuplicateName},
        {"Andersson", NameCheck::DirectoryTaken, users::kDirectoryTaken},
        {"Anderss", NameCheck::Ok, 0},
        {"aux", NameCheck::DeviceName, users::kNameRefused},
        {"(bo)", NameCheck::ForbiddenCharacter, users::kNameRefused},
        {"åäö", NameCheck::Empty, EINVAL}, // nothing left to store
    };
    // "Andersson1" holds the directory ANDERSSO, so "Andersson2", "anders son" and "Andersson" all
    // collide with it, while "Anderss" gives the seven letters ANDERSS and is free.
    for (const Case& k : cases) {
        // The call returns 0 for a refused name too; the verdict is in c.
        ASSERT_EQ(users::check_new_user_name(file, k.name, &c), 0);
        EXPECT_EQ(c, k.check) << k.name;
        EXPECT_EQ(append(file, k.name), k.write) << k.name;
    }
    std::vector<std::string> names;
    ASSERT_EQ(users::list_users(file, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Andersson1", "bo", "Anderss"}));

    // The record of an existing user is still rewritten in place.
    users::UsersDatRecord r;
    int16_t index = -1;
    ASSERT_EQ(users::find_user_by_name(file, "bo", &r, &index), 0);
    ASSERT_EQ(index, 1);
    ASSERT_EQ(users::set_language(r, "SE"), 0);
    // The name and directory are already in the file, but at index 1 itself, so neither counts as
    // taken.
    EXPECT_EQ(users::write_user(file, r, &index), 0);
}

} // namespace
