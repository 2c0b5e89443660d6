// Lookups and writes of the users file, each under the lock of the file's
// directory.
#include "record_detail.h"

#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"

#include <cerrno>

namespace users {

using namespace detail;

namespace {

// Reads the whole users file into a Scan under the directory lock, then answers lookups, single
// reads and listings from that copy once the lock is released. A record's position in
// Scan::records is its index in the file, so empty and damaged slots are kept there and left to
// the callers to pass over or refuse. write_user instead holds the lock from the scan to the
// commit, so that its checks still hold when it writes. The entry points at the end only translate
// results.
std::string lock_dir(const std::string& path) {
    std::string d = plat::path_dir(path);
    return d.empty() ? "." : d;
}

struct Scan {
    std::vector<UsersDatRecord> records;
    bool damaged = false; // a damaged record or a partial one at the end
};

int read_all(plat::File& f, Scan* scan) {
    uint64_t size = 0;
    int rc = f.size(&size);
    if (rc != 0) return rc;
    // A file of 2500 bytes is two records and 452 bytes over: the two are read, the rest only sets
    // the flag.
    if (size % kRecordSize != 0) scan->damaged = true;
    uint64_t count = size / kRecordSize;
    if (count > 32768) count = 32768; // indexes are 16-bit
    scan->records.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < scan->records.size(); ++i) {
        size_t got = 0;
        rc = f.pread(i * kRecordSize, scan->records[i].bytes.data(), kRecordSize, &got);
        if (rc != 0) return rc;
        if (got < kRecordSize) { // shrank under us: what is left counts as the end
            scan->records.resize(i);
            scan->damaged = true;
            break;
        }
        if (state(scan->records[i]) == RecordState::Damaged) scan->damaged = true;
    }
    return 0;
}

int read_locked(const std::string& path, Scan* scan) {
    plat::StoreLock lock(lock_dir(path));
    plat::StoreLockGuard g(lock);
    if (!g.ok()) return g.error();
    plat::File f;
    int rc = f.open(path, plat::OpenMode::Read);
    if (rc != 0) return rc;
    return read_all(f, scan);
}

// Empty and damaged slots never match, whatever their name bytes decode to.
bool same_name(const UsersDatRecord& r, const std::string& name) {
    return state(r) == RecordState::Valid && plat::name_icmp(user_name(r), name) == 0;
}

// password is null for a lookup by name alone. Passwords are checked after read_locked has
// released the lock, so a slow PBKDF2 run does not hold up other programs.
int lookup(const std::string& path, const std::string& name_in, const std::string* password,
           UsersDatRecord* out, int16_t* index) {
    out->clear();
    *index = kNoSuchUser;
    Scan scan;
    int rc = read_locked(path, &scan);
    if (rc != 0) return rc;
    std::string name = StripHighBitChars(name_in);
    bool seen = false;
    for (size_t i = 0; i < scan.records.size(); ++i) {
        const UsersDatRecord& r = scan.records[i];
        if (!same_name(r, name)) continue;
        seen = true;
        // A wrong password does not end the search: an older file may hold the name twice, and the
        // second record may match.
        if (!password || check_local_password(r, *password)) {
            *out = r;
            *index = static_cast<int16_t>(i);
            return 0;
        }
    }
    // Damage matters only when nothing matched; it then also takes the place of kWrongPassword.
    if (scan.damaged) return EBADMSG;
    *index = seen ? kWrongPassword : kNoSuchUser;
    return 0;
}

} // namespace

int find_user(const std::string& path, const std::string& name, const std::string& password,
              UsersDatRecord* out, int16_t* index) {
    return lookup(path, name, &password, out, index);
}

// Without a password the first record of that name is taken, so *index never becomes
// kWrongPassword.
int find_user_by_name(const std::string& path, const std::string& name, UsersDatRecord* out,
                      int16_t* index) {
    return lookup(path, name, nullptr, out, index);
}

int read_user(const std::string& path, int16_t index, UsersDatRecord* out) {
    if (index < 0) return EINVAL;
    Scan scan;
    int rc = read_locked(path, &scan);
    if (rc != 0) return rc;
    if (static_cast<size_t>(index) >= scan.records.size()) return ENOENT;
    // An empty slot is reported as EBADMSG too.
    if (state(scan.records[static_cast<size_t>(index)]) != RecordState::Valid) return EBADMSG;
    *out = scan.records[static_cast<size_t>(index)];
    return 0;
}

int list_users(const std::string& path, std::vector<std::string>* names) {
    names->clear();
    Scan scan;
    int rc = read_locked(path, &scan);
    if (rc != 0) return rc;
    // Positions in names are not record indexes: if record 0 is empty, the user of record 1 comes
    // first in the list.
    for (const UsersDatRecord& r : scan.records)
        if (state(r) == RecordState::Valid) names->push_back(user_name(r));
    return 0;
}

int write_user(const std::string& path, UsersDatRecord& r, int16_t* index) {
    // The marks are set in the caller's r before the checks, because state() below calls a record
    // without them damaged.
    r.bytes[0] = 1;
    r.bytes[1] = 2;
    const std::string name = user_name(r);
    if (name.empty() || state(r) != RecordState::Valid) return EINVAL;
    // kNoSuchUser from a lookup can be passed straight on to append, while kWrongPassword (-1) is
    // refused.
    if (*index < 0 && *index != kNoSuchUser) return EINVAL;

    plat::StoreLock lock(lock_dir(path));
    plat::StoreLockGuard g(lock);
    if (!g.ok()) return g.error();
    plat::File f;
    int rc = f.open(path, plat::OpenMode::OpenOrCreate);
    if (rc != 0) return rc;
    Scan scan;
    if ((rc = read_all(f, &scan)) != 0) return rc;

    size_t at;
    bool same_user = false; // rewriting the record of this very user
    if (*index == kNoSuchUser) {
        // The size is asked for again because scan.damaged is also set by a damaged whole record,
        // which does not stand in the way of an append.
        uint64_t size = 0;
        if ((rc = f.size(&size)) != 0) return rc;
        if (size % kRecordSize != 0) return EBADMSG; // appending would misplace the record
        at = scan.records.size();
        if (at > 32767) return ENOSPC;
        // A new user: the name must be one that can be defined, with a store
        // directory of its own (a name taken is kDuplicateName below).
        std::vector<std::string> others;
        for (const UsersDatRecord& old : scan.records)
            if (state(old) == RecordState::Valid) others.push_back(user_name(old));
        switch (check_name_against(others, name)) {
        case NameCheck::Ok:
        // Left to the loop below, which finds the same name and returns kDuplicateName.
        case NameCheck::Exists:
            break;
        case NameCheck::DirectoryTaken:
            return kDirectoryTaken;
        default:
            return kNameRefused;
        }
    } else {
        at = static_cast<size_t>(*index);
        // The record read again: it must still be this user's (or a free slot).
        if (at < scan.records.size()) {
            const UsersDatRecord& old = scan.records[at];
            // A rewrite may change the case of a name but not the name itself; a rename gives this
            // result as well.
            if (state(old) == RecordState::Valid && !same_name(old, name)) return kRecordChanged;
            if (state(old) == RecordState::Damaged) return EBADMSG;
            same_user = state(old) == RecordState::Valid;
        }
    }
    // A name may come into the file only once; an older file that already
    // holds it twice can still have either record rewritten.
    for (size_t i = 0; i < scan.records.size() && !same_user; ++i)
        if (i != at && same_name(scan.records[i], name)) return kDuplicateName;
    if ((rc = f.pwrite(static_cast<uint64_t>(at) * kRecordSize, r.bytes.data(), kRecordSize)) != 0)
        return rc;
    // *index is set only after commit and close have succeeded, so a failed append leaves it at
    // kNoSuchUser.
    if ((rc = f.commit()) != 0) return rc;
    if ((rc = f.close()) != 0) return rc;
    *index = static_cast<int16_t>(at);
    return 0;
}

// Negative results such as kDuplicateName would end in the default 31, so WriteLocalUser sorts
// them out first.
int dos_error(int errnum) {
    switch (errnum) {
    case 0:
        return 0;
    case ENOENT:
        return 2;
    case EMFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
        return 5;
    case EBUSY:
        return 32;
    case EBADMSG:
        return 13;
    case ENOSPC:
        return 39;
    default:
        return 31;
    }
}

// A result of 0 says only that the lookup could be completed; an unknown user or a wrong password
// shows in *index alone.
int Users_find(const std::string& name, const std::string& password, const std::string& path,
               UsersDatRecord* out, int16_t* index) {
    return find_user(path, name, password, out, index) == 0 ? 0 : 1;
}

// The negative results keep their values, while every errno value becomes 1, so the caller cannot
// tell a missing file from a damaged one.
int Users_write(const std::string& path, UsersDatRecord& r, int16_t* index) {
    int rc = write_user(path, r, index);
    return rc == 0 || rc == kDuplicateName || rc == kRecordChanged || rc == kNameRefused ||
                   rc == kDirectoryTaken
               ? rc
               : 1;
}

// As with Users_find, 0 does not mean that the user was found; *index tells.
int FindLocalUser(const std::string& name, const std::string& password, const std::string& path,
                  UsersDatRecord* out, int16_t* index) {
    return dos_error(find_user(path, name, password, out, index));
}

int WriteLocalUser(const std::string& path, UsersDatRecord& r, int16_t* index) {
    int rc = write_user(path, r, index);
    return rc == kDuplicateName || rc == kRecordChanged || rc == kNameRefused ||
                   rc == kDirectoryTaken
               ? rc
               : dos_error(rc);
}

} // namespace users
