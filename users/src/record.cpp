// Fields of a users-file record, packed byte by byte at their offsets.
#include "record_detail.h"

#include "platform/secret.h"

#include <cerrno>

namespace users {

namespace detail {

// Packs and unpacks the fields of a record in its byte array. The name and the local password go
// through the scrambling helpers, the message-store password is sealed under a key, and the
// address and language are stored plain. Each setter finishes whatever can fail before it touches
// the record, so an error leaves the record as it was. The name must be set before
// set_ms_password, because user_name feeds the data the seal is bound to; a later rename makes the
// sealed password unreadable.
uint16_t get16(const UsersDatRecord& r, size_t off) {
    return static_cast<uint16_t>(r.bytes[off] | (r.bytes[off + 1] << 8));
}

void put16(UsersDatRecord& r, size_t off, uint16_t v) {
    r.bytes[off] = static_cast<uint8_t>(v & 0xFF);
    r.bytes[off + 1] = static_cast<uint8_t>(v >> 8);
}

// The stored length is cut to max, so a name length of 500 in a damaged record still reads just
// the 42 bytes of the field.
std::string unscrambled(const UsersDatRecord& r, size_t off, size_t len_off, size_t max) {
    size_t n = get16(r, len_off);
    if (n > max) n = max;
    std::string out(n, '\0');
    Scr_unscramble(&r.bytes[off], reinterpret_cast<uint8_t*>(out.data()), static_cast<uint16_t>(n));
    return out;
}

// The caller must keep value within max, as set_user_name (at most 41 of 42) and
// set_local_password (exactly 42) do. The field is zeroed first so that no tail of a longer old
// value stays behind.
void put_scrambled(UsersDatRecord& r, size_t off, size_t len_off, size_t max,
                   const std::string& value) {
    for (size_t i = 0; i < max; ++i)
        r.bytes[off + i] = 0;
    Scr_scramble(reinterpret_cast<const uint8_t*>(value.data()), &r.bytes[off],
                 static_cast<uint16_t>(value.size()));
    put16(r, len_off, static_cast<uint16_t>(value.size()));
}

RecordState state(const UsersDatRecord& r) {
    bool all_zero = true;
    // Only the first 154 bytes, up to and including the message-store password's length, decide
    // whether the slot is empty.
    for (size_t i = 0; i < kMsLenOff + 2 && all_zero; ++i)
        all_zero = r.bytes[i] == 0;
    if (all_zero) return RecordState::Empty;
    // The marks and the four lengths are all that is checked; what the fields contain is not.
    if (r.bytes[0] != 1 || r.bytes[1] != 2 || get16(r, kNameLenOff) > kNameField ||
        get16(r, kPwdLenOff) > kPwdField || get16(r, kMsLenOff) > kMsField ||
        get16(r, kOrLenOff) > kOrField)
        return RecordState::Damaged;
    return RecordState::Valid;
}

} // namespace detail

using namespace detail;

namespace {

constexpr uint8_t kVerifierVersion = 1;
// With the version and iteration bytes these fill the password field exactly: 1 + 1 + 8 + 32 = 42.
constexpr size_t kSaltSize = 8, kHashSize = 32;
constexpr uint8_t kSealMark = 'G';

std::string seal_aad(const UsersDatRecord& r) {
    return "USERS.DAT\x01" + user_name(r);
}

} // namespace

std::string user_name(const UsersDatRecord& r) {
    return TrimField(unscrambled(r, kNameOff, kNameLenOff, kNameField), kNameField);
}

int set_user_name(UsersDatRecord& r, const std::string& name) {
    std::string n = StripHighBitChars(name);
    // A name of blanks passes here but reads back as "", which write_user refuses.
    if (n.empty() || n.size() > kNameMax) return EINVAL;
    put_scrambled(r, kNameOff, kNameLenOff, kNameField, n);
    return 0;
}

int set_local_password(UsersDatRecord& r, const std::string& password, unsigned iterations_k) {
    // The count is stored in one byte, hence the limit of 255; the default of 60 means 60,000
    // iterations.
    if (iterations_k < 1 || iterations_k > 255) return EINVAL;
    std::string salt(kSaltSize, '\0'), hash;
    int rc = plat::random_bytes(salt.data(), salt.size());
    if (rc == 0) rc = plat::pbkdf2_sha256(password, salt, iterations_k * 1000u, kHashSize, &hash);
    if (rc != 0) return rc;
    std::string v;
    v += static_cast<char>(kVerifierVersion);
    v += static_cast<char>(iterations_k);
    v += salt + hash;
    put_scrambled(r, kPwdOff, kPwdLenOff, kPwdField, v);
    return 0;
}

// The password's own bytes, all of them: with characters above 127 dropped
// "åäö" would be the empty password.
bool check_local_password(const UsersDatRecord& r, const std::string& password) {
    const std::string& given = password;
    std::string v = unscrambled(r, kPwdOff, kPwdLenOff, kPwdField);
    // Old passwords have at most 41 characters, so a length of 42 with a leading 1 marks a
    // verifier.
    if (v.size() == kPwdField && static_cast<uint8_t>(v[0]) == kVerifierVersion) {
        unsigned iterations_k = static_cast<uint8_t>(v[1]);
        if (iterations_k == 0) return false;
        std::string hash;
        if (plat::pbkdf2_sha256(given, v.substr(2, kSaltSize), iterations_k * 1000u, kHashSize,
                                &hash) != 0)
            return false;
        return plat::equal_constant_time(hash, v.substr(2 + kSaltSize));
    }
    // A record of an older file: the scrambled password itself.
    return plat::equal_constant_time(TrimField(v, kPwdField), given);
}

int set_ms_password(UsersDatRecord& r, const std::string& password) {
    if (password.size() > kMsPasswordMax) return EINVAL;
    if (user_name(r).empty()) return EINVAL;
    std::string key, nonce(12, '\0'), cipher, tag;
    int rc = plat::user_key(&key);
    // Every seal needs a fresh nonce: AES-GCM loses its protection when one is used twice with the
    // same key.
    if (rc == 0) rc = plat::random_bytes(nonce.data(), nonce.size());
    if (rc == 0) rc = plat::aes_gcm_seal(key, nonce, seal_aad(r), password, &cipher, &tag);
    key.assign(key.size(), '\0');
    if (rc != 0) return rc;
    for (size_t i = 0; i < kMsField; ++i)
        r.bytes[kMsOff + i] = 0;
    for (size_t i = 0; i < cipher.size(); ++i)
        r.bytes[kMsOff + i] = static_cast<uint8_t>(cipher[i]);
    put16(r, kMsLenOff, static_cast<uint16_t>(cipher.size()));
    // The mark makes get_ms_password open the field instead of unscrambling it.
    r.bytes[kSealMarkOff] = kSealMark;
    for (size_t i = 0; i < 12; ++i)
        r.bytes[kNonceOff + i] = static_cast<uint8_t>(nonce[i]);
    for (size_t i = 0; i < 16; ++i)
        r.bytes[kTagOff + i] = static_cast<uint8_t>(tag[i]);
    return 0;
}

int get_ms_password(const UsersDatRecord& r, std::string* password) {
    size_t n = get16(r, kMsLenOff);
    // A longer length would make the cipher text run on into the bytes after the field.
    if (n > kMsField) return EBADMSG;
    // A new record has no mark and takes this path, giving "" without asking for the key.
    if (r.bytes[kSealMarkOff] != kSealMark) {
        *password = TrimField(unscrambled(r, kMsOff, kMsLenOff, kMsField), kMsField);
        return 0;
    }
    std::string cipher(reinterpret_cast<const char*>(&r.bytes[kMsOff]), n);
    std::string nonce(reinterpret_cast<const char*>(&r.bytes[kNonceOff]), 12);
    std::string tag(reinterpret_cast<const char*>(&r.bytes[kTagOff]), 16);
    std::string key;
    int rc = plat::user_key(&key);
    if (rc != 0) return rc;
    rc = plat::aes_gcm_open(key, nonce, seal_aad(r), cipher, tag, password);
    key.assign(key.size(), '\0');
    return rc;
}

std::string or_address(const UsersDatRecord& r) {
    size_t n = get16(r, kOrLenOff);
    if (n > kOrAddressMax) n = kOrAddressMax;
    std::string s(reinterpret_cast<const char*>(&r.bytes[kOrOff]), n);
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.erase(nul);
    return s;
}

int set_or_address(UsersDatRecord& r, const std::string& address) {
    // A NUL inside is refused because or_address would stop there and return less than was stored.
    if (address.size() > kOrAddressMax || address.find('\0') != std::string::npos) return EINVAL;
    for (size_t i = 0; i < kOrField; ++i)
        r.bytes[kOrOff + i] = i < address.size() ? static_cast<uint8_t>(address[i]) : 0;
    put16(r, kOrLenOff, static_cast<uint16_t>(address.size()));
    return 0;
}

std::string language(const UsersDatRecord& r) {
    std::string s(reinterpret_cast<const char*>(&r.bytes[kLangOff]), 2);
    // A new record has zeros here and gives "".
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.erase(nul);
    return s;
}

int set_language(UsersDatRecord& r, const std::string& code) {
    if (code.size() != 2) return EINVAL;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return EINVAL;
    r.bytes[kLangOff] = static_cast<uint8_t>(code[0]);
    r.bytes[kLangOff + 1] = static_cast<uint8_t>(code[1]);
    return 0;
}

} // namespace users
