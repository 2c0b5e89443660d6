// flock-based locks on Linux.
#include "platform/lock.h"
#include "platform/env.h"
#include "platform/path.h"

#include "../common/lock_detail.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

int flock_file(const std::string& path, bool wait, intptr_t* out) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    for (;;) {
        if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) break;
        if (errno == EINTR) continue;
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return e;
    }
    *out = fd;
    return 0;
}

// A directory only this user can enter, for lock files of single instances.
int runtime_dir(std::string* out) {
    std::string dir;
    if (auto x = env_get("XDG_RUNTIME_DIR"); x && !x->empty())
        dir = *x + "/telbrix";
    else
        dir = "/tmp/telbrix-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return EACCES;
    *out = dir;
    return 0;
}

} // namespace

namespace detail {

int os_lock_take(const std::string& dir, const std::string&, bool wait, intptr_t* os) {
    return flock_file(path_join(path_native(dir), ".tbxlock"), wait, os);
}

void os_lock_release(intptr_t os) {
    if (os < 0) return;
    flock(static_cast<int>(os), LOCK_UN);
    ::close(static_cast<int>(os));
}

} // namespace detail

SingleInstance::~SingleInstance() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

int SingleInstance::acquire(const std::string& name) {
    if (handle_ != -1) return 0;
    if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
    std::string dir;
    int rc = runtime_dir(&dir);
    if (rc != 0) return rc;
    return flock_file(dir + "/" + detail::name_hash(name) + ".lock", false, &handle_);
}

} // namespace plat
