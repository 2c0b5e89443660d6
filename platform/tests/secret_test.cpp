/*
 * Checks plat's key derivation, authenticated encryption, random bytes and stored user key. The
 * first tests compare PBKDF2 and AES-GCM output with fixed vectors in hex, then confirm that
 * changed input is refused. The user key tests point user_key() at a file in a scratch folder,
 * through TBX_KEY_FILE or a path argument, so the real key of the account is not touched. Where
 * POSIX permissions exist, the last test also covers which key files are turned down.
 */
#include "platform/secret.h"

#include "platform/env.h"
#include "platform/file.h"
#include "platform_testing/scratch.h"

#include <cerrno>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using plat_test::Scratch;

namespace {

// The loop variable must be unsigned: with a signed char, bytes from 0x80 up would give a negative
// index. For example 0xa7 gives d[10] and d[7], "a7".
std::string hex(const std::string& s) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Takes two digits at a time, so an odd last digit is dropped; std::stoi throws if a pair does not
// start with a hex digit.
std::string unhex(const std::string& h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// Points user_key() at a key file of the test's own.
class KeyFileGuard {
  public:
    explicit KeyFileGuard(const std::string& path) { plat::env_set("TBX_KEY_FILE", path); }
    // Runs also when a failed ASSERT leaves the test early, so later tests do not inherit the
    // path.
    ~KeyFileGuard() { plat::env_unset("TBX_KEY_FILE"); }
};

} // namespace

TEST(Secret, Pbkdf2KnownVectors) {
    struct Case {
        std::string password, salt;
        uint32_t iterations;
        size_t length;
        const char* want;
    };
    // SHA-256 yields 32 bytes per block, so the lengths 64 and 40 need a second block and 16 cuts
    // the first one short. The last row has zero bytes inside its strings and needs explicit
    // lengths (4+1+4 = 9 and 2+1+2 = 5), or they would end at the zero.
    const Case cases[] = {
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        {"password", "salt", 1, 32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, 32,
         "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096, 32,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
         "89b69d0516f829893c696226650a8687"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + "/" + std::to_string(c.iterations));
        std::string dk;
        ASSERT_EQ(plat::pbkdf2_sha256(c.password, c.salt, c.iterations, c.length, &dk), 0);
        EXPECT_EQ(hex(dk), c.want);
    }
    std::string dk;
    // Zero iterations or a zero length have no meaningful result and are reported as errors.
    EXPECT_EQ(plat::pbkdf2_sha256("p", "s", 0, 32, &dk), EINVAL);
    EXPECT_EQ(plat::pbkdf2_sha256("p", "s", 1, 0, &dk), EINVAL);
}

TEST(Secret, AesGcmKnownVectorsAndTampering) {
    // The sizes matter here: 32 bytes select AES-256, and 12 bytes is the usual GCM nonce length.
    const std::string key(32, '\0'), nonce(12, '\0');
    std::string cipher, tag, plain;
    // Even with nothing to encrypt, GCM produces a tag.
    ASSERT_EQ(plat::aes_gcm_seal(key, nonce, "", "", &cipher, &tag), 0);
    EXPECT_EQ(cipher, "");
    EXPECT_EQ(hex(tag), "530f8afbc74536b9a963b4f1c4cb738b");
    ASSERT_EQ(plat::aes_gcm_seal(key, nonce, "", std::string(16, '\0'), &cipher, &tag), 0);
    EXPECT_EQ(hex(cipher), "cea7403d4d606b6e074ec5d3baf39d18");
    EXPECT_EQ(hex(tag), "d0d1c8a799996bf0265b98b5d48ab919");

    const std::string k2 =
        unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // "user" is associated data: the tag covers it, but it is not part of the cipher text, so the
    // same text has to be given again when opening.
    ASSERT_EQ(plat::aes_gcm_seal(k2, nonce, "user", "mailbox password", &cipher, &tag), 0);
    ASSERT_EQ(plat::aes_gcm_open(k2, nonce, "user", cipher, tag, &plain), 0);
    EXPECT_EQ(plain, "mailbox password");
    // The change is made to a copy, because the checks below still need the intact cipher text.
    std::string bad = cipher;
    bad[0] ^= 1;
    // Changed data, other associated data and a wrong key all give EBADMSG, so a caller cannot
    // tell them apart. EINVAL is kept for arguments of the wrong size, such as the 15-byte tag and
    // the 5-byte key below.
    EXPECT_EQ(plat::aes_gcm_open(k2, nonce, "user", bad, tag, &plain), EBADMSG);
    EXPECT_EQ(plat::aes_gcm_open(k2, nonce, "other", cipher, tag, &plain), EBADMSG);
    EXPECT_EQ(plat::aes_gcm_open(key, nonce, "user", cipher, tag, &plain), EBADMSG);
    EXPECT_EQ(plat::aes_gcm_open(k2, nonce, "user", cipher, tag.substr(1), &plain), EINVAL);
    EXPECT_EQ(plat::aes_gcm_seal("short", nonce, "", "x", &cipher, &tag), EINVAL);
}

TEST(Secret, RandomAndConstantTimeCompare) {
    std::string a(32, '\0'), b(32, '\0');
    ASSERT_EQ(plat::random_bytes(a.data(), a.size()), 0);
    ASSERT_EQ(plat::random_bytes(b.data(), b.size()), 0);
    // Both buffers start out equal, so this also fails if random_bytes reports success without
    // filling them.
    EXPECT_NE(a, b);
    EXPECT_TRUE(plat::equal_constant_time(a, a));
    EXPECT_FALSE(plat::equal_constant_time(a, b));
    EXPECT_FALSE(plat::equal_constant_time("abc", "abcd"));
}

TEST(Secret, UserKeyIsMadeOnceAndKept) {
    Scratch dir("key");
    // The test does not create "sub", so user_key() has to make the folder as well as the file.
    KeyFileGuard g(dir / "sub/user.key");
    std::string k1, k2;
    ASSERT_EQ(plat::user_key(&k1), 0);
    ASSERT_EQ(plat::user_key(&k2), 0);
    EXPECT_EQ(k1.size(), 32u);
    // The second call must return the stored key; a fresh one would make earlier secrets
    // unreadable.
    EXPECT_EQ(k1, k2);
    std::string blob, plain;
    ASSERT_EQ(plat::protect_secret("mailbox password", &blob), 0);
    EXPECT_EQ(blob.find("mailbox password"), std::string::npos);
    ASSERT_EQ(plat::unprotect_secret(blob, &plain), 0);
    EXPECT_EQ(plain, "mailbox password");
    // One flipped bit in the middle must be noticed. Only failure is required, not a particular
    // error code.
    blob[blob.size() / 2] ^= 0x40;
    EXPECT_NE(plat::unprotect_secret(blob, &plain), 0);
    EXPECT_NE(plat::unprotect_secret("", &plain), 0);
}

#ifndef _WIN32
TEST(Secret, UnsafeKeyFilesAreRefused) {
    Scratch dir("key");
    std::string key;
    std::string path = dir / "user.key";
    ASSERT_EQ(plat::user_key(&key, path), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Group read access is enough for a refusal, and restoring 0600 makes the same file usable
    // again.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(plat::user_key(&key, path), EACCES);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(plat::user_key(&key, path), 0);

    std::string link = dir / "link.key";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    // The link leads to a key file that was just accepted, so it is refused for being a link.
    EXPECT_EQ(plat::user_key(&key, link), EACCES);

    std::string shortk = dir / "short.key";
    ASSERT_EQ(plat::write_file(shortk, "too short"), 0);
    EXPECT_EQ(plat::user_key(&key, shortk), EINVAL);
    EXPECT_EQ(plat_test::slurp(shortk), "too short"); // never overwritten
}
#endif
