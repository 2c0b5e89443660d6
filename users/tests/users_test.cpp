/*
 * Tests the users file from the inside out: the scrambler, the fields of one record, then
 * searching and writing whole files. The golden record and hand-built legacy records stand for
 * older data, while make_user builds records through the setters and append stores them. The file
 * tests depend on the order of their writes, since a record is known by its index and sits at
 * index x 1024. The last test runs four copies of the probe program on one file at once.
 */
#include "users/users.h"

#include "scratch.h"

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/time.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

using users::UsersDatRecord;

namespace {

// Builds the record from a text file of lines "offset: bytes". Bytes that no line names keep the
// value a new record gives them.
UsersDatRecord golden() {
    std::string text;
    std::string src = plat::env_get("TBX_SOURCE_DIR").value_or("..");
    EXPECT_EQ(plat::read_file(plat::path_join(src, "users/tests/data/golden.hex"), &text), 0);
    UsersDatRecord r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A stream for each line keeps the offset decimal, because the switch to hex below stays
        // in force for the rest of a stream. A line "44: 0d 01" would set byte 44 to 13 and byte
        // 45 to 1.
        std::istringstream l(line);
        size_t off;
        char colon;
        l >> off >> colon;
        unsigned b;
        while (l >> std::hex >> b)
            r.bytes.at(off++) = static_cast<uint8_t>(b);
    }
    return r;
}

// The expectations report a failed setter but do not stop, so the caller still gets a record. The
// last argument of set_local_password may not be 0.
UsersDatRecord make_user(const std::string& name, const std::string& password) {
    UsersDatRecord r;
    EXPECT_EQ(users::set_user_name(r, name), 0);
    EXPECT_EQ(users::set_local_password(r, password, 1), 0);
    EXPECT_EQ(users::set_language(r, "SE"), 0);
    return r;
}

int16_t append(const std::string& file, UsersDatRecord r) {
    // kNoSuchUser asks for a new record; write_user replaces it with the index the record got.
    int16_t index = users::kNoSuchUser;
    EXPECT_EQ(users::write_user(file, r, &index), 0);
    return index;
}

// Reads the raw bytes past the users functions, so that a test can prove a record untouched. An
// index beyond the end of the file makes substr throw.
std::string record_bytes(const std::string& file, size_t index) {
    std::string data;
    plat::read_file(file, &data);
    return data.substr(index * users::kRecordSize, users::kRecordSize);
}

// The helper program must lie in the same directory as the test program.
std::string probe() {
    return plat::path_join(plat::path_program_dir(), "users_probe") +
           (plat::path_separator() == '\\' ? ".exe" : "");
}

} // namespace

TEST(Scrambler, KeyStreamAndRoundTrip) {
    // The key stream from its start, as golden.hex was made.
    uint8_t zeros[8] = {}, ks[8];
    users::Scr_scramble(zeros, ks, 8);
    const uint8_t want[8] = {0x26, 0xa6, 0x46, 0xa9, 0xe8, 0xcd, 0x84, 0xf0};
    EXPECT_EQ(0, memcmp(ks, want, 8));
    uint8_t plain[62], coded[62], back[62];
    // The values wrap at 256 (200, 237, 18, ...), so bytes above and below 128 both pass through
    // the scrambler.
    for (int i = 0; i < 62; ++i)
        plain[i] = static_cast<uint8_t>(i * 37 + 200);
    // The lengths cover an empty field, a single byte, the longest name (41) and the whole buffer.
    for (uint16_t n : {0, 1, 41, 62}) {
        EXPECT_EQ(users::ScrambleField(plain, coded, n), 1);
        EXPECT_EQ(users::UnscrambleField(coded, back, n), 1);
        EXPECT_EQ(0, memcmp(plain, back, n)) << n;
    }
    EXPECT_FALSE(users::set_scrambler_seed("short", 1));
    EXPECT_FALSE(users::set_scrambler_seed("bad\nseed", 1));
}

TEST(Scrambler, StripAndTrim) {
    // Bytes above 127 are dropped, not replaced by a plain letter.
    EXPECT_EQ(users::StripHighBitChars("Bj\xf6rn \xc5str\xf6m"), "Bjrn strm");
    EXPECT_EQ(users::StripHighBitChars(std::string(300, 'x')).size(), 255u);
    // The explicit lengths keep the zero bytes in the strings. A field ends at its first zero byte
    // or at the given length, and trailing spaces are then cut.
    EXPECT_EQ(users::TrimField(std::string("name  \0\0", 8), 8), "name");
    EXPECT_EQ(users::TrimField("abcdef", 3), "abc");
    EXPECT_EQ(users::TrimField(std::string("ab\0cd", 5), 5), "ab");
    EXPECT_EQ(users::TrimField("   ", 3), "");
}

TEST(UsersRecord, GoldenRecordReadsField) {
    Scratch s{"users"};
    UsersDatRecord r = golden();
    EXPECT_EQ(users::user_name(r), "Anna Svensson");
    EXPECT_TRUE(users::check_local_password(r, "hemligt"));
    EXPECT_FALSE(users::check_local_password(r, "HEMLIGT")); // exact, never folded
    EXPECT_FALSE(users::check_local_password(r, "hemligt "));
    EXPECT_EQ(users::or_address(r), "G=Anna;S=Svensson;O=Telbrix;P=Post;A=Ax;C=SE");
    EXPECT_EQ(users::language(r), "SE");
    std::string msp;
    ASSERT_EQ(users::get_ms_password(r, &msp), 0); // an older file's scrambled field
    // The literal is split because "d" and "a" are hex digits and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(msp, "brevl\xe5"
                   "da");
}

TEST(UsersRecord, FieldsLandAtTheirOffsets) {
    Scratch s{"users"};
    // The copy keeps the golden password fields; just the three fields set below are written
    // again.
    UsersDatRecord g = golden(), r = g;
    // Rewriting the plain and scrambled fields gives the golden bytes again.
    ASSERT_EQ(users::set_user_name(r, "Anna Svensson"), 0);
    ASSERT_EQ(users::set_or_address(r, "G=Anna;S=Svensson;O=Telbrix;P=Post;A=Ax;C=SE"), 0);
    ASSERT_EQ(users::set_language(r, "SE"), 0);
    EXPECT_EQ(r.bytes, g.bytes);
    // A new record: marks and fields at their offsets, all else zero.
    UsersDatRecord n;
    // The name comes before the mail password, which is sealed to it. Setting another name
    // afterwards would make get_ms_password fail.
    ASSERT_EQ(users::set_user_name(n, "Anna Svensson"), 0);
    ASSERT_EQ(users::set_or_address(n, "C=SE"), 0);
    ASSERT_EQ(users::set_language(n, "EN"), 0);
    ASSERT_EQ(users::set_local_password(n, "pw", 1), 0);
    ASSERT_EQ(users::set_ms_password(n, "mailbox"), 0);
    EXPECT_EQ(0, memcmp(&n.bytes[2], &g.bytes[2], 44)); // name and its length
    // The verifier has this length although "pw" has two characters. Legacy records keep the
    // length of the scrambled password in the same byte.
    EXPECT_EQ(n.bytes[88], 42);                         // verifier length
    EXPECT_EQ(n.bytes[152], 7);                         // cipher text as long as the password
    // Five bytes are compared to include the closing zero, which the length in byte 410 does not
    // count.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&n.bytes[154]), 5), std::string("C=SE\0", 5));
    EXPECT_EQ(n.bytes[410], 4);
    EXPECT_EQ(n.bytes[426], 'E');
    EXPECT_EQ(n.bytes[427], 'N');
    EXPECT_EQ(n.bytes[959], 'G');
    // The OR is zero only if all four bytes are.
    EXPECT_EQ(n.bytes[420] | n.bytes[421] | n.bytes[556] | n.bytes[557], 0);
    std::string msp;
    ASSERT_EQ(users::get_ms_password(n, &msp), 0);
    EXPECT_EQ(msp, "mailbox");
    // Nothing of the password shows in the record.
    std::string all(reinterpret_cast<char*>(n.bytes.data()), n.bytes.size());
    EXPECT_EQ(all.find("mailbox"), std::string::npos);
}

TEST(UsersRecord, SealedPasswordIsBoundToItsRecordAndKey) {
    Scratch s{"users"};
    UsersDatRecord r;
    ASSERT_EQ(users::set_user_name(r, "anna"), 0);
    ASSERT_EQ(users::set_ms_password(r, "secret"), 0);
    std::string msp;
    UsersDatRecord moved = r; // the field copied into another user's record
    // The sealed bytes are unchanged, but the name they were sealed with is not, and that alone
    // makes opening them fail.
    ASSERT_EQ(users::set_user_name(moved, "bertil"), 0);
    EXPECT_EQ(users::get_ms_password(moved, &msp), EBADMSG);
    UsersDatRecord tampered = r;
    // One flipped bit in the sealed field must be noticed, not give a wrong password.
    tampered.bytes[90] ^= 1;
    EXPECT_EQ(users::get_ms_password(tampered, &msp), EBADMSG);
    // This takes effect at once, so the key must be looked up at the time of the call. The record
    // itself is unchanged.
    plat::env_set("TBX_KEY_FILE", s / "other.key"); // another user's key
    EXPECT_EQ(users::get_ms_password(r, &msp), EBADMSG);
}

TEST(UsersRecord, FieldLimits) {
    UsersDatRecord r;
    // The record takes longer names than check_user_name, which stops at 35 characters.
    EXPECT_EQ(users::set_user_name(r, std::string(41, 'a')), 0);
    EXPECT_EQ(users::set_user_name(r, std::string(42, 'a')), EINVAL);
    EXPECT_EQ(users::set_user_name(r, "\xe5\xe4\xf6"), EINVAL); // nothing left once stripped
    EXPECT_EQ(users::set_user_name(r, "\xc5sa"), 0);
    EXPECT_EQ(users::user_name(r), "sa");
    EXPECT_EQ(users::set_ms_password(r, std::string(62, 'p')), EINVAL);
    EXPECT_EQ(users::set_or_address(r, std::string(256, 'o')), EINVAL);
    // A language is two letters: one is too short, and a digit does not count as a letter.
    EXPECT_EQ(users::set_language(r, "S"), EINVAL);
    EXPECT_EQ(users::set_language(r, "S1"), EINVAL);
    EXPECT_EQ(users::set_local_password(r, "x", 0), EINVAL);
}

TEST(UsersFile, FindByNameAndPassword) {
    Scratch s{"users"};
    std::string file = s / "USERS.DAT";
    {
        UsersDatRecord r;
        int16_t index = 0;
        // The two older entry points report a missing file with codes of their own, 2 and 1.
        EXPECT_EQ(users::FindLocalUser("anna", "x", file, &r, &index), 2); // no file yet
        EXPECT_EQ(users::Users_find("anna", "x", file, &r, &index), 1);
    }
    ASSERT_EQ(append(file, make_user("Anna", "first")), 0);
    ASSERT_EQ(append(file, make_user("Bertil", "b")), 1);
    ASSERT_EQ(append(file, make_user("Cesar", "\xe5\xe4\xf6")),
              2); // a password of bit-7 characters only
    ASSERT_EQ(append(file, make_user("David", "p\xe5")), 3);
    struct Case {
        const char* name;
        const char* password;
        int16_t index;
    };
    const Case cases[] = {
        {"Anna", "first", 0},
        {"ANNA", "first", 0},
        {"anna", "FIRST", users::kWrongPassword},
        {"Anna", "wrong", users::kWrongPassword},
        {"Cecilia", "x", users::kNoSuchUser},
        {"An\xe5na", "first", 0},               // bit-7 characters of the given name are ignored
        {"Anna ", "first", users::kNoSuchUser}, // the given name is not trimmed
        {"Bertil", "b", 1},
        // A password is its own bytes, those above 127 with the rest.
        {"Cesar", "\xe5\xe4\xf6", 2},
        {"Cesar", "", users::kWrongPassword},
        {"Cesar", "\xe5\xe4", users::kWrongPassword},
        {"Cesar", "\xc5\xc4\xd6", users::kWrongPassword},
        {"David", "p\xe5", 3},
        {"David", "p", users::kWrongPassword},
        {"David", "p\xe4", users::kWrongPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        UsersDatRecord r;
        // Filling the record and index with junk shows that find_user sets both, also when nobody
        // is found.
        r.bytes.fill(0xEE);
        int16_t index = 99;
        // A missing user or a wrong password is still a successful call; the negative index tells
        // which it was.
        ASSERT_EQ(users::find_user(file, c.name, c.password, &r, &index), 0);
        EXPECT_EQ(index, c.index);
        if (index >= 0) {
            const char* const names[] = {"Anna", "Bertil", "Cesar", "David"};
            EXPECT_EQ(users::user_name(r), names[index]);
        } else {
            EXPECT_EQ(r.bytes, UsersDatRecord().bytes); // cleared
        }
        int16_t i2 = 99;
        // Users_find takes the file after the password and must give the same index as find_user.
        EXPECT_EQ(users::Users_find(c.name, c.password, file, &r, &i2), 0);
        EXPECT_EQ(i2, c.index);
    }
    int16_t index = 0;
    UsersDatRecord r;
    // This search needs no password, and it ignores case as the other does.
    ASSERT_EQ(users::find_user_by_name(file, "bertil", &r, &index), 0);
    EXPECT_EQ(index, 1);
    std::vector<std::string> names;
    ASSERT_EQ(users::list_users(file, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Anna", "Bertil", "Cesar", "David"}));
}

namespace {
// A record as older files hold it: scrambled name and password, written
// straight into the bytes (the writers refuse a second record of a name).
std::string legacy_record(const std::string& name, const std::string& password) {
    // The name and the password must each fit in 42 bytes, or they run over the length byte that
    // follows.
    UsersDatRecord r;
    r.bytes[0] = 1;
    r.bytes[1] = 2;
    users::Scr_scramble(reinterpret_cast<const uint8_t*>(name.data()), &r.bytes[2],
                        static_cast<uint16_t>(name.size()));
    // The length counts trailing spaces: "Anna  " is stored as 6, and the reader has to trim it.
    r.bytes[44] = static_cast<uint8_t>(name.size());
    users::Scr_scramble(reinterpret_cast<const uint8_t*>(password.data()), &r.bytes[46],
                        static_cast<uint16_t>(password.size()));
    r.bytes[88] = static_cast<uint8_t>(password.size());
    return std::string(reinterpret_cast<char*>(r.bytes.data()), r.bytes.size());
}
} // namespace

TEST(UsersFile, OlderFilesWithOneNameTwice) {
    Scratch s{"users"};
    std::string file = s / "users.dat";
    // Once case and trailing spaces are ignored, both records have the same name.
    ASSERT_EQ(plat::write_file(file, legacy_record("anna", "one") + legacy_record("Anna  ", "two")),
              0);
    struct Case {
        const char* name;
        const char* password;
        int16_t index;
    };
    // kWrongPassword means that some record had the name but none of those had the password;
    // kNoSuchUser means that no record had the name.
    const Case cases[] = {
        {"ANNA", "two", 1}, // a wrong password in record 0 does not stop the search
        {"anna", "one", 0},
        {"Anna", "ONE", users::kWrongPassword},
        {"Anna", "three", users::kWrongPassword},
        {"Bertil", "one", users::kNoSuchUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        UsersDatRecord r;
        int16_t index = 0;
        ASSERT_EQ(users::find_user(file, c.name, c.password, &r, &index), 0);
        EXPECT_EQ(index, c.index);
    }
    // Rewriting record 1 is still allowed; adding a third "ANNA" is not.
    UsersDatRecord r;
    ASSERT_EQ(users::read_user(file, 1, &r), 0);
    ASSERT_EQ(users::set_or_address(r, "C=SE"), 0);
    int16_t index = 1;
    // Record 0 has the same name, but record 1 already held it before, so the rewrite adds no
    // duplicate.
    EXPECT_EQ(users::write_user(file, r, &index), 0);
    ASSERT_EQ(users::read_user(file, 1, &r), 0);
    EXPECT_EQ(users::or_address(r), "C=SE");
    UsersDatRecord third = make_user("ANNA", "x");
    // With index 1 still set, the write would be a rewrite; kNoSuchUser makes it an append.
    index = users::kNoSuchUser;
    EXPECT_EQ(users::write_user(file, third, &index), users::kDuplicateName);
}

TEST(UsersFile, AppendRewriteAndDuplicates) {
    Scratch s{"users"};
    std::string file = s / "users.dat";
    ASSERT_EQ(append(file, make_user("Anna", "a")), 0);
    ASSERT_EQ(append(file, make_user("Bertil", "b")), 1);
    ASSERT_EQ(append(file, make_user("Cecilia", "c")), 2);
    // Record 2 starts at byte 1024 of this string, which the comparison further down relies on.
    std::string before = record_bytes(file, 0) + record_bytes(file, 2);

    // A name that exists, in any case, is refused by every writer.
    UsersDatRecord dup = make_user("BERTIL", "x");
    int16_t index = users::kNoSuchUser;
    EXPECT_EQ(users::write_user(file, dup, &index), users::kDuplicateName);
    EXPECT_EQ(users::WriteLocalUser(file, dup, &index), users::kDuplicateName);
    EXPECT_EQ(users::Users_write(file, dup, &index), users::kDuplicateName);
    index = 0; // nor may record 0 be taken over by another name
    // "BERTIL" is also a duplicate here, yet the answer is kRecordChanged: the name at the given
    // index decides first.
    EXPECT_EQ(users::write_user(file, dup, &index), users::kRecordChanged);
    uint64_t size = 0;
    ASSERT_EQ(plat::file_size(file, &size), 0);
    // The refused writes have added nothing.
    EXPECT_EQ(size, 3u * 1024);

    // Rewriting record 1 in place changes nothing else.
    UsersDatRecord r;
    ASSERT_EQ(users::read_user(file, 1, &r), 0);
    ASSERT_EQ(users::set_or_address(r, "C=SE;S=Bertil"), 0);
    index = 1;
    ASSERT_EQ(users::write_user(file, r, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(record_bytes(file, 0) + record_bytes(file, 2), before);
    ASSERT_EQ(users::read_user(file, 1, &r), 0);
    EXPECT_EQ(users::or_address(r), "C=SE;S=Bertil");

    // The record at an index now holds someone else: refused, not overwritten.
    UsersDatRecord stale = make_user("Anna", "a");
    index = 2;
    // Index 2 holds "Cecilia". A caller with an outdated index gets an error and does not destroy
    // her record.
    EXPECT_EQ(users::write_user(file, stale, &index), users::kRecordChanged);
    EXPECT_EQ(record_bytes(file, 2), before.substr(1024));

    // Far records sit at index x 1024.
    UsersDatRecord far = make_user("David", "d");
    index = 40;
    // An index past the end is allowed and makes the file longer: records 3 to 39 now exist
    // without a user.
    ASSERT_EQ(users::write_user(file, far, &index), 0);
    ASSERT_EQ(plat::file_size(file, &size), 0);
    EXPECT_EQ(size, 41u * 1024);
    EXPECT_EQ(record_bytes(file, 40).substr(0, 2), "\x01\x02");
    UsersDatRecord got;
    // The search has to pass over the empty records in between without taking them for damage.
    ASSERT_EQ(users::find_user(file, "david", "d", &got, &index), 0);
    EXPECT_EQ(index, 40);
    // A new record goes after the last one and does not fill the gap.
    EXPECT_EQ(append(file, make_user("Erik", "e")), 41);

    index = -5;
    // A negative index other than kNoSuchUser is an error, not a request to append.
    EXPECT_EQ(users::write_user(file, far, &index), EINVAL);
    UsersDatRecord nameless;
    index = users::kNoSuchUser;
    // A record without a name could not be found again, so it is refused.
    EXPECT_EQ(users::write_user(file, nameless, &index), EINVAL);
}

TEST(UsersFile, DamagedFilesGiveErrorsAndLoseNothing) {
    Scratch s{"users"};
    std::string file = s / "users.dat";
    ASSERT_EQ(append(file, make_user("Anna", "a")), 0);
    std::string good = record_bytes(file, 0);

    struct Case {
        const char* what;
        std::string content;
    };
    std::string garbage(1024, '\xff');
    std::string badlen = good;
    // 0x7f is 127, while the name has 42 bytes (2 to 43). A reader that trusted the length would
    // run into the fields after it.
    badlen[44] = '\x7f'; // name length far beyond the field
    const Case cases[] = {
        {"partial record", good + std::string(100, 'x')},
        {"garbage record", garbage + good.substr(0, 1024)},
        {"bad length", badlen},
        {"short file", std::string(10, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(plat::write_file(file, c.content), 0);
        UsersDatRecord r;
        int16_t index = 0;
        // With damage in the file the search cannot say that the user does not exist, so it gives
        // an error instead of kNoSuchUser.
        EXPECT_EQ(users::find_user(file, "Nobody", "x", &r, &index), EBADMSG);
        // The older entry points turn the same damage into 13 and 1.
        EXPECT_EQ(users::FindLocalUser("Nobody", "x", file, &r, &index), 13);
        EXPECT_EQ(users::Users_find("Nobody", "x", file, &r, &index), 1);
        UsersDatRecord n = make_user("Neu", "n");
        index = users::kNoSuchUser;
        int rc = users::write_user(file, n, &index);
        // This holds for the partial record (1124 bytes) and the short file (10 bytes). A record
        // appended there would not start at a multiple of 1024. For the two cases of whole records
        // the result of the write is left open.
        if (c.content.size() % 1024 != 0) {
            EXPECT_EQ(rc, EBADMSG);
            uint64_t size = 0;
            ASSERT_EQ(plat::file_size(file, &size), 0);
            EXPECT_EQ(size, c.content.size());
        }
    }
    // A good record after a garbage one is still found.
    ASSERT_EQ(plat::write_file(file, garbage + good), 0);
    UsersDatRecord r;
    int16_t index = 0;
    // A match counts for more than damage elsewhere in the file: the error is for searches that
    // find nobody.
    ASSERT_EQ(users::find_user(file, "anna", "a", &r, &index), 0);
    EXPECT_EQ(index, 1);
    // A damaged record and an index past the end give different errors.
    EXPECT_EQ(users::read_user(file, 0, &r), EBADMSG);
    EXPECT_EQ(users::read_user(file, 5, &r), ENOENT);
}

TEST(UsersFile, TwoProcessesAtOnceLoseNoUpdate) {
    Scratch s{"users"};
    std::string file = s / "users.dat";
    ASSERT_EQ(append(file, make_user("Anna", "a")), 0);
    ASSERT_EQ(append(file, make_user("Bertil", "b")), 1);
    plat::ProcessOptions o;
    o.program = probe();
    plat::Process p[4];
    // Each rewriting process has a record of its own, so the final addresses do not depend on how
    // the four take turns. All are started before the first wait, so that they can overlap.
    o.args = {"rewrite", file, "0", "25"};
    ASSERT_EQ(p[0].start(o), 0);
    o.args = {"rewrite", file, "1", "25"};
    ASSERT_EQ(p[1].start(o), 0);
    o.args = {"append", file, "x", "15"};
    ASSERT_EQ(p[2].start(o), 0);
    o.args = {"append", file, "y", "15"};
    ASSERT_EQ(p[3].start(o), 0);
    for (auto& proc : p) {
        int code = -1;
        ASSERT_EQ(proc.wait(120000, &code), 0);
        // Any other code is the probe's number for the step that failed.
        EXPECT_EQ(code, 0);
    }
    UsersDatRecord r;
    ASSERT_EQ(users::read_user(file, 0, &r), 0);
    // The 25 rounds count from 0, so the last one leaves 24.
    EXPECT_EQ(users::or_address(r), "C=SE;S=Anna24");
    ASSERT_EQ(users::read_user(file, 1, &r), 0);
    EXPECT_EQ(users::or_address(r), "C=SE;S=Bertil24");
    std::vector<std::string> names;
    ASSERT_EQ(users::list_users(file, &names), 0);
    // The two first users and 15 from each appending process make 32; a lost append would make the
    // list shorter.
    EXPECT_EQ(names.size(), 32u);
    for (int i = 0; i < 15; ++i) {
        // Starting at 0 makes the check below fail if no index is set. The order of the x and y
        // users is open, but they must all come after records 0 and 1.
        int16_t index = 0;
        EXPECT_EQ(users::find_user_by_name(file, "x" + std::to_string(i), &r, &index), 0);
        EXPECT_GE(index, 2);
        EXPECT_EQ(users::find_user_by_name(file, "y" + std::to_string(i), &r, &index), 0);
        EXPECT_GE(index, 2);
    }
}
