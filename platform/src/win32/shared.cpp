// Shared memory of the user on Windows: a named mapping that only the
// current user may open.
#include "platform/shared.h"

#include "../common/lock_detail.h"
#include "winerr.h"

#include <sddl.h>

namespace plat {

namespace {

// "D:P(A;;GA;;;<the user's SID>)": full access for the user, nobody else.
std::string user_only_sddl() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
    std::string sddl;
    DWORD len = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &len);
    if (len > 0) {
        std::string buf(len, '\0');
        if (GetTokenInformation(token, TokenUser, buf.data(), len, &len)) {
            auto* user = reinterpret_cast<TOKEN_USER*>(buf.data());
            char* sid = nullptr;
            if (ConvertSidToStringSidA(user->User.Sid, &sid)) {
                sddl = std::string("D:P(A;;GA;;;") + sid + ")";
                LocalFree(sid);
            }
        }
    }
    CloseHandle(token);
    return sddl;
}

} // namespace

SharedBlock::~SharedBlock() {
    close();
}

int SharedBlock::open(const std::string& name, size_t size) {
    close();
    if (name.empty() || size == 0 || size > 0x7FFFFFFF) return EINVAL;
    std::string sddl = user_only_sddl();
    if (sddl.empty()) return EACCES;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
        return detail::last_errno();
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    std::string full = "Local\\tbx-shm-" + detail::name_hash(name);
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(size), full.c_str());
    DWORD e = GetLastError();
    LocalFree(sd);
    if (!h) return detail::errno_from_win(e);
    void* p = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!p) {
        e = GetLastError();
        CloseHandle(h);
        return detail::errno_from_win(e);
    }
    view_ = p;
    size_ = size;
    handle_ = reinterpret_cast<intptr_t>(h);
    return 0;
}

void SharedBlock::close() {
    if (view_) UnmapViewOfFile(view_);
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    view_ = nullptr;
    size_ = 0;
    handle_ = -1;
}

bool SharedBlock::desktop_shared() {
    return true;
}

int SharedBlock::remove(const std::string&) {
    return 0;
}

} // namespace plat
