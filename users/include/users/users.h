// The users file "USERS.DAT": one record of 1024 bytes per local user, read
// and written by the client, the spooler, the Simple MAPI provider and the
// communication program alike.
//
// Record layout (16-bit numbers little-endian; bytes not listed are kept as
// read, and are 0 in a new record):
//   0       1   record mark 1          1      1   record mark 2
//   2      42   user name, scrambled   44     2   its length
//   46     42   local password field   88     2   its length
//   90     62   message-store password 152    2   its length
//   154   256   own O/R address, NUL-terminated     410  2  its length
//   426     2   language code, two letters, no NUL
//   959     1   'G' when the message-store password field is sealed
//   960    12   nonce, 972 16 tag of the sealed message-store password
//
// The local password field holds a verifier of 42 bytes (scrambled):
// version 1, PBKDF2 iterations in thousands, 8 bytes of salt and 32 bytes of
// PBKDF2-HMAC-SHA256; it is compared exactly. The message-store password is
// sealed with AES-256-GCM under the current user's key (plat::user_key),
// bound to the user name; the cipher text has the password's length.
// Records of older files (a scrambled password in either field) are still
// read and checked, the local password exactly.
//
// Every operation opens the file, holds the inter-process lock of its
// directory for the call and closes it again. A record is rewritten in
// place at index x 1024 after the record there has been read again.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace users {

constexpr size_t kRecordSize = 1024;
constexpr size_t kNameMax = 41;       // characters of a user name
constexpr size_t kPasswordMax = 41;   // of a local password (old records)
constexpr size_t kMsPasswordMax = 61; // of a message-store password
constexpr size_t kOrAddressMax = 255;

// Index values of a lookup.
constexpr int16_t kWrongPassword = -1; // the name is there, the password is not
constexpr int16_t kNoSuchUser = -2;    // also: append, as an index to write
// Result of a write whose user name exists already (in another record).
constexpr int kDuplicateName = -3;
// Result of a rewrite when the record at its index now holds another user.
constexpr int kRecordChanged = -4;
// Results of an append whose name may not be defined (see NameCheck).
constexpr int kNameRefused = -5;
constexpr int kDirectoryTaken = -6;

struct UsersDatRecord {
    std::array<uint8_t, kRecordSize> bytes{};
    void clear() { bytes.fill(0); }
};

// --- Field scrambling --------------------------------------------------------

// The scrambler's seed: eight printable characters and the starting value
// of its four state bytes. Every program that shares a users file must use
// the same; the default is the system's own. Refused (false) unless the
// seed has eight printable characters.
bool set_scrambler_seed(const std::string& seed, uint8_t start);

// Scramble / unscramble n bytes; the key stream restarts for each call.
// Return 1 as the system's callers expect.
int Scr_scramble(const uint8_t* src, uint8_t* dst, uint16_t n);
int Scr_unscramble(const uint8_t* src, uint8_t* dst, uint16_t n);
inline int ScrambleField(const uint8_t* src, uint8_t* dst, uint16_t n) {
    return Scr_scramble(src, dst, n);
}
inline int UnscrambleField(const uint8_t* src, uint8_t* dst, uint16_t n) {
    return Scr_unscramble(src, dst, n);
}

// Removes every character with bit 7 set, keeping at most 255 characters.
std::string StripHighBitChars(const std::string& text);
// Cuts text at n characters or its first NUL, then removes trailing blanks
// and NULs.
std::string TrimField(const std::string& text, size_t n);

// --- Fields of a record ------------------------------------------------------

std::string user_name(const UsersDatRecord& r);
// Sets the name (after StripHighBitChars); EINVAL when longer than kNameMax.
int set_user_name(UsersDatRecord& r, const std::string& name);

// Stores a verifier of the password's own bytes.
// iterations_k: PBKDF2 iterations in thousands (1..255).
int set_local_password(UsersDatRecord& r, const std::string& password, unsigned iterations_k = 60);
bool check_local_password(const UsersDatRecord& r, const std::string& password);

// Seals the message-store password (EINVAL beyond kMsPasswordMax; the user
// name must be set first, as the seal is bound to it).
int set_ms_password(UsersDatRecord& r, const std::string& password);
// EBADMSG when the sealed field does not open (another user's key, or a
// changed name or field).
int get_ms_password(const UsersDatRecord& r, std::string* password);

std::string or_address(const UsersDatRecord& r);
int set_or_address(UsersDatRecord& r, const std::string& address); // EINVAL beyond 255
std::string language(const UsersDatRecord& r);
int set_language(UsersDatRecord& r, const std::string& code); // two letters

// --- User names --------------------------------------------------------------

// What a new user name may be. Every writer that defines a user checks it
// (write_user does when appending): the name reaches store paths, command
// lines and DDE commands.
enum class NameCheck {
    Ok,
    Empty,              // nothing left once characters above 127 are removed
    TooLong,            // more than kNameInputMax characters
    ControlCharacter,   // a character below 32, or 127
    ForbiddenCharacter, // '"', '[', ']', '(' or ')'
    NoDirectory,        // no ASCII letter or digit: no store directory
    DeviceName,         // the store directory would be a device (CON, NUL, COM1...)
    DirectoryTaken,     // another user's store directory (check_new_user_name)
    Exists,             // another user has the name (ignoring case)
};
// The limit of a typed user name (log-on and user dialogs, CREATEUSER).
constexpr size_t kNameInputMax = 35;
// Characters of a name that make its store directory.
constexpr size_t kDirectoryNameMax = 8;

// The store directory of a user: the first eight ASCII letters and digits
// of the name, upper-cased ("" when there is none).
std::string store_directory_name(const std::string& name);
// The name alone.
NameCheck check_user_name(const std::string& name);
// The name against the users of the file as well (a missing file holds no
// users). Returns 0 and *result, or an errno value of the file.
int check_new_user_name(const std::string& path, const std::string& name, NameCheck* result);
// A short English description of a result (for tools and logs).
const char* name_check_text(NameCheck c);

// --- The file ----------------------------------------------------------------

// Looks up name and password. Returns 0 or an errno value (ENOENT for a
// missing file; EBADMSG when nothing matched and the file has damaged
// records or a partial record at its end, which may have held the user).
// *index: the record's number with *out filled, or kWrongPassword /
// kNoSuchUser with *out cleared.
int find_user(const std::string& path, const std::string& name, const std::string& password,
              UsersDatRecord* out, int16_t* index);
// The same by name alone (the spooler's log-on).
int find_user_by_name(const std::string& path, const std::string& name, UsersDatRecord* out,
                      int16_t* index);
// Record index (ENOENT past the end, EBADMSG when damaged).
int read_user(const std::string& path, int16_t index, UsersDatRecord* out);
// Names of the users in record order (damaged records left out).
int list_users(const std::string& path, std::vector<std::string>* names);

// Writes r (its record marks set first) at *index, or appends it when *index
// is kNoSuchUser and sets *index. An append of a name that check_user_name
// refuses gives kNameRefused, of a name whose store directory is another
// user's kDirectoryTaken. Returns 0, kDuplicateName when the write
// would bring in a name that another record has (compared without regard
// to case; rewriting a user's own record is allowed even where an older
// file holds the name twice),
// kRecordChanged when the record at *index now belongs to another user, EBADMSG when appending
// to a file that ends in a partial record, EINVAL for an empty name or a
// bad index, or an errno value of the file.
int write_user(const std::string& path, UsersDatRecord& r, int16_t* index);

// --- The entry points as the programs call them ------------------------------

// The communication program's: 1 when the file cannot be used, else 0;
// Users_write also gives kDuplicateName, kRecordChanged, kNameRefused and
// kDirectoryTaken.
int Users_find(const std::string& name, const std::string& password, const std::string& path,
               UsersDatRecord* out, int16_t* index);
int Users_write(const std::string& path, UsersDatRecord& r, int16_t* index);

// The client's, the spooler's and the provider's: 0 or the DOS error of the
// file (2 when it does not exist, 5 access denied, 32 sharing violation, 13
// for a damaged file); WriteLocalUser also gives kDuplicateName,
// kRecordChanged, kNameRefused and kDirectoryTaken.
int FindLocalUser(const std::string& name, const std::string& password, const std::string& path,
                  UsersDatRecord* out, int16_t* index);
int WriteLocalUser(const std::string& path, UsersDatRecord& r, int16_t* index);

// The DOS error number for an errno value of the calls above.
int dos_error(int errnum);

} // namespace users
