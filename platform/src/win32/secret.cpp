// Secrets on Windows: CNG for random bytes, PBKDF2 and AES-GCM, DPAPI for
// what is kept for the user.
#include "platform/secret.h"
#include "platform/file.h"
#include "platform/path.h"

#include "winerr.h"

#include <bcrypt.h>
#include <wincrypt.h>

namespace plat {

namespace {

constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;

bool ok(NTSTATUS s) {
    return s >= 0;
}
UCHAR* u8(const std::string& s) {
    return reinterpret_cast<UCHAR*>(const_cast<char*>(s.data()));
}

class Alg {
  public:
    Alg(LPCWSTR id, ULONG flags) {
        if (!ok(BCryptOpenAlgorithmProvider(&h_, id, nullptr, flags))) h_ = nullptr;
    }
    ~Alg() {
        if (h_) BCryptCloseAlgorithmProvider(h_, 0);
    }
    BCRYPT_ALG_HANDLE get() const { return h_; }

  private:
    BCRYPT_ALG_HANDLE h_ = nullptr;
};

class Key {
  public:
    ~Key() {
        if (h_) BCryptDestroyKey(h_);
    }
    BCRYPT_KEY_HANDLE h_ = nullptr;
};

int gcm_key(const Alg& aes, const std::string& key, Key* k) {
    if (!aes.get()) return EIO;
    if (!ok(BCryptSetProperty(aes.get(), BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                              sizeof(BCRYPT_CHAIN_MODE_GCM), 0)))
        return EIO;
    if (!ok(BCryptGenerateSymmetricKey(aes.get(), &k->h_, nullptr, 0, u8(key),
                                       static_cast<ULONG>(key.size()), 0)))
        return EIO;
    return 0;
}

void wipe(std::string& s) {
    SecureZeroMemory(s.data(), s.size());
}

} // namespace

int random_bytes(void* out, size_t n) {
    if (n > 0xFFFFFFFFu) return EINVAL;
    return ok(BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(n),
                              BCRYPT_USE_SYSTEM_PREFERRED_RNG))
               ? 0
               : EIO;
}

int pbkdf2_sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                  size_t length, std::string* out) {
    if (iterations == 0 || iterations > 0x7FFFFFFF || length == 0 || length > 4096) return EINVAL;
    Alg hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!hmac.get()) return EIO;
    std::string dk(length, '\0');
    if (!ok(BCryptDeriveKeyPBKDF2(hmac.get(), u8(password), static_cast<ULONG>(password.size()),
                                  u8(salt), static_cast<ULONG>(salt.size()), iterations, u8(dk),
                                  static_cast<ULONG>(length), 0)))
        return EIO;
    *out = std::move(dk);
    return 0;
}

int aes_gcm_seal(const std::string& key, const std::string& nonce, const std::string& aad,
                 const std::string& plain, std::string* cipher, std::string* tag) {
    if (key.size() != kKeySize || nonce.size() != kNonceSize || plain.size() > 0x7FFFFFF0)
        return EINVAL;
    Alg aes(BCRYPT_AES_ALGORITHM, 0);
    Key k;
    int rc = gcm_key(aes, key, &k);
    if (rc != 0) return rc;
    std::string out(plain.size(), '\0'), t(kTagSize, '\0');
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = u8(nonce);
    info.cbNonce = kNonceSize;
    info.pbAuthData = aad.empty() ? nullptr : u8(aad);
    info.cbAuthData = static_cast<ULONG>(aad.size());
    info.pbTag = u8(t);
    info.cbTag = kTagSize;
    ULONG done = 0;
    if (!ok(BCryptEncrypt(
            k.h_, plain.empty() ? nullptr : u8(plain), static_cast<ULONG>(plain.size()), &info,
            nullptr, 0, out.empty() ? nullptr : u8(out), static_cast<ULONG>(out.size()), &done, 0)))
        return EIO;
    *cipher = std::move(out);
    *tag = std::move(t);
    return 0;
}

int aes_gcm_open(const std::string& key, const std::string& nonce, const std::string& aad,
                 const std::string& cipher, const std::string& tag, std::string* plain) {
    if (key.size() != kKeySize || nonce.size() != kNonceSize || tag.size() != kTagSize ||
        cipher.size() > 0x7FFFFFF0)
        return EINVAL;
    Alg aes(BCRYPT_AES_ALGORITHM, 0);
    Key k;
    int rc = gcm_key(aes, key, &k);
    if (rc != 0) return rc;
    std::string out(cipher.size(), '\0');
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = u8(nonce);
    info.cbNonce = kNonceSize;
    info.pbAuthData = aad.empty() ? nullptr : u8(aad);
    info.cbAuthData = static_cast<ULONG>(aad.size());
    info.pbTag = u8(tag);
    info.cbTag = kTagSize;
    ULONG done = 0;
    NTSTATUS s = BCryptDecrypt(
        k.h_, cipher.empty() ? nullptr : u8(cipher), static_cast<ULONG>(cipher.size()), &info,
        nullptr, 0, out.empty() ? nullptr : u8(out), static_cast<ULONG>(out.size()), &done, 0);
    if (!ok(s)) {
        wipe(out);
        return s == static_cast<NTSTATUS>(0xC000A002L) ? EBADMSG : EIO; // STATUS_AUTH_TAG_MISMATCH
    }
    *plain = std::move(out);
    return 0;
}

int protect_secret(const std::string& plain, std::string* blob) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), u8(plain)}, out{0, nullptr};
    if (!CryptProtectData(&in, L"tbx", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return detail::last_errno();
    blob->assign(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return 0;
}

int unprotect_secret(const std::string& blob, std::string* plain) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), u8(blob)}, out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return EBADMSG;
    plain->assign(reinterpret_cast<char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return 0;
}

int user_key(std::string* key, const std::string& path_in) {
    std::string path = path_in.empty() ? user_key_path() : path_in;
    std::string blob;
    int rc = read_file(path, &blob);
    if (rc == ENOENT) {
        std::string k(kKeySize, '\0');
        if ((rc = random_bytes(k.data(), k.size())) != 0) return rc;
        rc = protect_secret(k, &blob);
        wipe(k);
        if (rc != 0) return rc;
        if ((rc = dir_make_all(path_dir(path))) != 0) return rc;
        // Written under another name and moved into place without replacing,
        // so that a reader never sees half a key and two creators agree.
        std::string temp = path + ".new" + std::to_string(GetCurrentProcessId());
        if ((rc = write_file(temp, blob)) != 0) return rc;
        if (!MoveFileExA(path_native(temp).c_str(), path_native(path).c_str(),
                         MOVEFILE_WRITE_THROUGH)) {
            DWORD e = GetLastError();
            file_remove(temp);
            if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS)
                return detail::errno_from_win(e);
        }
        if ((rc = read_file(path, &blob)) != 0) return rc;
    } else if (rc != 0) {
        return rc;
    }
    std::string k;
    rc = unprotect_secret(blob, &k);
    if (rc != 0) return rc;
    if (k.size() != kKeySize) {
        wipe(k);
        return EINVAL;
    }
    *key = std::move(k);
    return 0;
}

} // namespace plat
