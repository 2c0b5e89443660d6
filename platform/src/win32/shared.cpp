// Shared memory of the user on Windows: a named mapping that only the
// current user may open.
#include "platform/shared.h"

#include "../common/lock_detail.h"
#include "winerr.h"

#include <aclapi.h>
#include <sddl.h>

namespace plat {

namespace {

// The current user's security identifier in its text form ("" when the
// token cannot be read).
std::string user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
    std::string text;
    DWORD len = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &len);
    if (len > 0) {
        std::string buf(len, '\0');
        if (GetTokenInformation(token, TokenUser, buf.data(), len, &len)) {
            auto* user = reinterpret_cast<TOKEN_USER*>(buf.data());
            char* sid = nullptr;
            if (ConvertSidToStringSidA(user->User.Sid, &sid)) {
                text = sid;
                LocalFree(sid);
            }
        }
    }
    CloseHandle(token);
    return text;
}

// "O:<the user's SID>D:P(A;;GA;;;<the user's SID>)": owned by the user,
// full access for the user, nobody else.
std::string user_only_sddl(const std::string& sid) {
    return sid.empty() ? "" : "O:" + sid + "D:P(A;;GA;;;" + sid + ")";
}

// Whether the object's owner is the user of that SID (a mapping another
// user made under the name first is not ours).
bool owned_by(HANDLE object, const std::string& sid) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return false;
    bool mine = false;
    char* text = nullptr;
    if (owner && ConvertSidToStringSidA(owner, &text)) {
        mine = sid == text;
        LocalFree(text);
    }
    LocalFree(sd);
    return mine;
}

} // namespace

SharedBlock::~SharedBlock() {
    close();
}

int SharedBlock::open(const std::string& name, size_t size) {
    close();
    if (name.empty() || size == 0 || size > 0x7FFFFFFF) return EINVAL;
    std::string sid = user_sid();
    std::string sddl = user_only_sddl(sid);
    if (sddl.empty()) return EACCES;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
        return detail::last_errno();
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    // The user's identifier is part of the name: two users never meet.
    std::string full = "Local\\tbx-shm-" + detail::name_hash(sid + "|" + name);
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(size), full.c_str());
    DWORD e = GetLastError();
    LocalFree(sd);
    if (!h) return detail::errno_from_win(e);
    if (e == ERROR_ALREADY_EXISTS && !owned_by(h, sid)) {
        CloseHandle(h);
        return EACCES;
    }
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

uint8_t* user_handover_block(size_t size) {
    static SharedBlock block;
    static bool tried = false;
    if (!tried) {
        tried = true;
        block.open("user-handover", size);
    }
    return block.is_open() && block.size() >= size ? block.data() : nullptr;
}

} // namespace plat
