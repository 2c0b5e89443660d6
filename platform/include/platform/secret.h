// Secrets: random bytes, PBKDF2-HMAC-SHA256, AES-256-GCM, and the key of the
// current user that protects stored passwords (kept outside the data it
// protects: DPAPI-sealed on Windows, a file of mode 0600 on Linux). Backed by
// Windows CNG and DPAPI, or by OpenSSL's libcrypto.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

int random_bytes(void* out, size_t n);

// PBKDF2 with HMAC-SHA256; *out receives length bytes.
int pbkdf2_sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                  size_t length, std::string* out);

// AES-256-GCM: key of 32 bytes, nonce of 12, tag of 16. open() gives
// EBADMSG when the tag does not match (wrong key, nonce, data or aad).
int aes_gcm_seal(const std::string& key, const std::string& nonce, const std::string& aad,
                 const std::string& plain, std::string* cipher, std::string* tag);
int aes_gcm_open(const std::string& key, const std::string& nonce, const std::string& aad,
                 const std::string& cipher, const std::string& tag, std::string* plain);

// Compares without an early exit, for verifiers and tags.
bool equal_constant_time(const std::string& a, const std::string& b);

// Where the current user's key is kept: $TBX_KEY_FILE when set, else
// %LOCALAPPDATA%\Telbrix\user.key (Windows) or
// ${XDG_CONFIG_HOME:-$HOME/.config}/telbrix/user.key (Linux).
std::string user_key_path();

// The current user's 32-byte key, made on first use. On Linux a key file
// that is a symbolic link, not a regular file, owned by someone else or
// readable or writable by group or others is refused with EACCES, one of
// the wrong size with EINVAL; on Windows the file holds the key sealed by
// DPAPI for the user. path "" means user_key_path().
int user_key(std::string* key, const std::string& path = "");

// Seals a secret for the current user (DPAPI on Windows; AES-256-GCM with
// user_key() on Linux) into an opaque blob, and opens it again.
int protect_secret(const std::string& plain, std::string* blob);
int unprotect_secret(const std::string& blob, std::string* plain);

} // namespace plat
