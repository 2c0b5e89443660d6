// Shared memory of the user on Linux: shm_open with mode 0600.
#include "platform/shared.h"

#include "../common/lock_detail.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {
std::string shm_name(const std::string& name) {
    return "/tbx-" + std::to_string(geteuid()) + "-" + detail::name_hash(name);
}
} // namespace

SharedBlock::~SharedBlock() {
    close();
}

int SharedBlock::open(const std::string& name, size_t size) {
    close();
    if (name.empty() || size == 0) return EINVAL;
    int fd = shm_open(shm_name(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return e;
    }
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return EACCES;
    }
    if (static_cast<uint64_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        int e = errno;
        ::close(fd);
        return e;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return errno;
    view_ = p;
    size_ = size;
    return 0;
}

void SharedBlock::close() {
    if (view_) munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
}

bool SharedBlock::desktop_shared() {
    return false;
}

int SharedBlock::remove(const std::string& name) {
    return shm_unlink(shm_name(name).c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

uint8_t* user_handover_block(size_t size) {
    static std::vector<uint8_t> block;
    if (size == 0) return nullptr;
    if (block.size() < size) block.resize(size, 0);
    return block.data();
}

} // namespace plat
