// Secrets on Linux with OpenSSL's libcrypto and a key file of mode 0600.
#include "platform/secret.h"
#include "platform/file.h"
#include "platform/path.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
const unsigned char* u8(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}
} // namespace

int random_bytes(void* out, size_t n) {
    if (n > 0x7FFFFFFF) return EINVAL;
    return RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(n)) == 1 ? 0 : EIO;
}

int pbkdf2_sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                  size_t length, std::string* out) {
    if (iterations == 0 || iterations > 0x7FFFFFFF || length == 0 || length > 4096) return EINVAL;
    std::string dk(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), u8(salt),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(length),
                          reinterpret_cast<unsigned char*>(dk.data())) != 1)
        return EIO;
    *out = std::move(dk);
    return 0;
}

int aes_gcm_seal(const std::string& key, const std::string& nonce, const std::string& aad,
                 const std::string& plain, std::string* cipher, std::string* tag) {
    if (key.size() != kKeySize || nonce.size() != kNonceSize || plain.size() > 0x7FFFFFF0)
        return EINVAL;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return ENOMEM;
    std::string out(plain.size(), '\0'), t(kTagSize, '\0');
    int n = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key), u8(nonce)) != 1 ||
        (!aad.empty() &&
         EVP_EncryptUpdate(ctx.get(), nullptr, &n, u8(aad), static_cast<int>(aad.size())) != 1) ||
        (!plain.empty() &&
         EVP_EncryptUpdate(ctx.get(), o, &n, u8(plain), static_cast<int>(plain.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx.get(), o + plain.size(), &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, t.data()) != 1)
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
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return ENOMEM;
    std::string out(cipher.size(), '\0');
    std::string t = tag;
    int n = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key), u8(nonce)) != 1 ||
        (!aad.empty() &&
         EVP_DecryptUpdate(ctx.get(), nullptr, &n, u8(aad), static_cast<int>(aad.size())) != 1) ||
        (!cipher.empty() &&
         EVP_DecryptUpdate(ctx.get(), o, &n, u8(cipher), static_cast<int>(cipher.size())) != 1) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, t.data()) != 1)
        return EIO;
    if (EVP_DecryptFinal_ex(ctx.get(), o + cipher.size(), &n) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return EBADMSG;
    }
    *plain = std::move(out);
    return 0;
}

namespace {

int read_key_file(const std::string& path, std::string* key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ELOOP ? EACCES : errno;
    struct stat st;
    int rc = 0;
    if (fstat(fd, &st) != 0)
        rc = errno;
    else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        rc = EACCES;
    else if (st.st_size != static_cast<off_t>(kKeySize))
        rc = EINVAL;
    std::string k(kKeySize, '\0');
    if (rc == 0) {
        size_t got = 0;
        while (got < kKeySize) {
            ssize_t r = ::read(fd, k.data() + got, kKeySize - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                rc = r < 0 ? errno : EINVAL;
                break;
            }
            got += static_cast<size_t>(r);
        }
    }
    ::close(fd);
    if (rc == 0) *key = std::move(k);
    return rc;
}

int create_key_file(const std::string& path) {
    int rc = dir_make_all(path_dir(path));
    if (rc != 0) return rc;
    std::string k(kKeySize, '\0');
    if ((rc = random_bytes(k.data(), k.size())) != 0) return rc;
    // Written under a temporary name and linked into place, so that a reader
    // never sees a half-written key and two creators agree on one key.
    std::string temp = path + ".new" + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    ssize_t w = ::write(fd, k.data(), k.size());
    rc = w == static_cast<ssize_t>(k.size()) ? 0 : (w < 0 ? errno : ENOSPC);
    if (rc == 0 && fsync(fd) != 0) rc = errno;
    ::close(fd);
    OPENSSL_cleanse(k.data(), k.size());
    if (rc == 0 && link(temp.c_str(), path.c_str()) != 0) rc = errno == EEXIST ? 0 : errno;
    unlink(temp.c_str());
    return rc;
}

} // namespace

int user_key(std::string* key, const std::string& path_in) {
    std::string path = path_native(path_in.empty() ? user_key_path() : path_in);
    int rc = read_key_file(path, key);
    if (rc != ENOENT) return rc;
    if ((rc = create_key_file(path)) != 0) return rc;
    return read_key_file(path, key);
}

// Blob: nonce, tag, cipher text.
int protect_secret(const std::string& plain, std::string* blob) {
    std::string key, nonce(kNonceSize, '\0'), cipher, tag;
    int rc = user_key(&key);
    if (rc == 0) rc = random_bytes(nonce.data(), nonce.size());
    if (rc == 0) rc = aes_gcm_seal(key, nonce, "tbx-secret", plain, &cipher, &tag);
    OPENSSL_cleanse(key.data(), key.size());
    if (rc == 0) *blob = nonce + tag + cipher;
    return rc;
}

int unprotect_secret(const std::string& blob, std::string* plain) {
    if (blob.size() < kNonceSize + kTagSize) return EBADMSG;
    std::string key;
    int rc = user_key(&key);
    if (rc == 0)
        rc = aes_gcm_open(key, blob.substr(0, kNonceSize), "tbx-secret",
                          blob.substr(kNonceSize + kTagSize), blob.substr(kNonceSize, kTagSize),
                          plain);
    OPENSSL_cleanse(key.data(), key.size());
    return rc;
}

} // namespace plat
