// Opening the user's message store through the user-agent library, making
// a new store with its system folders, and what the client does when the
// store cannot be opened.
#include "later.h"
#include "platform/file.h"
#include "platform/path.h"
#include "wintbx.h"

namespace wintbx {
namespace {

// The store refused the session's credentials.
constexpr uint32_t ClassStoreAccess = 3525;
constexpr uint32_t StoreAccessRefused = 8;
// Store errors that mean "no store here yet".
constexpr uint32_t LmsNoStore = 13;
constexpr uint32_t LmsFolderInUse = 42;

bool IsStoreMissing(ErrCode rc) {
    uint32_t cls = err_class(rc), n = err_number(rc);
    if (cls == ClassStore) return n == 5 || n == 112 || n == 116 || n == 118 || n == LmsNoStore;
    return cls == ClassUserAgent && n == 15;
}

std::string ToOem(const std::string& text) {
    std::string out(text);
    if (!out.empty()) CharToOemBuffA(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
    return out;
}

void CreateRepairedFlag(const std::string& dir) {
    std::string path = dir + "\\REPAIRED.FLG";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

} // namespace

ErrCode CreateSystemFolder(UaSession* session, int32_t number, const char* name,
                           const char* description) {
    int32_t system = -1;
    UaAttr items[] = {{UaAttrFolderName, const_cast<char*>(name), 0, nullptr},
                      {UaAttrFolderNumber, &number, 4, nullptr},
                      {UaAttrFolderDescription, const_cast<char*>(description), 0, nullptr},
                      {UaAttrFolderSystem, &system, 4, nullptr}};
    return UaCreate(session, 0, UaKindFolder, 4, items, nullptr, nullptr, nullptr);
}

ErrCode CreateSystemFolders(UaSession* session, const std::string& storeDir) {
    UaAttr where{UaAttrLmsPath, const_cast<char*>(storeDir.c_str()), 0, nullptr};
    int32_t store = 0;
    ErrCode rc = UaCreate(session, 0, UaKindUser, 1, &where, nullptr, nullptr, &store);
    if (rc) {
        app().lastError = rc;
        return rc;
    }
    // Over an existing store only the folders it lacks are made.
    for (const UaSystemFolder* f = UaSystemFolders; f->number > 0; ++f) {
        rc = CreateSystemFolder(session, f->number, f->name, f->description);
        if (err_class(rc) == ClassStore && err_number(rc) == LmsFolderInUse) rc = 0;
        if (rc) break;
    }
    UaHandle h = store;
    ErrCode rc2 = UaClose(session, &h);
    if (!rc) rc = rc2;
    if (rc) app().lastError = rc;
    return rc;
}

ErrCode OpenUserStore() {
    App& a = app();
    a.session = nullptr;
    a.user = 0;
    std::string dir = mail::AppendUserDirectory(a.settings.lmsPath, a.userName);
    if (dir.empty()) {
        a.lastError = ProgErrUserNameRefused;
        return a.lastError;
    }
    a.storeDir = ToOem(dir);
    // The session is given the name and password typed and checked at the
    // log-on.
    std::string password = a.password;
    ErrCode rc = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<UaAttr> items{{UaAttrLmsPath, a.storeDir.data(), 0, nullptr}};
        if (!a.userName.empty()) items.push_back({UaAttrUsername, a.userName.data(), 0, nullptr});
        if (!password.empty()) items.push_back({UaAttrPassword, password.data(), 0, nullptr});
        int16_t version = 0;
        UaSession* s = nullptr;
        rc = UaInitExt(&s, &version, static_cast<int32_t>(items.size()), items.data());
        if (!rc) {
            a.session = s;
            break;
        }
        if (s) UaExit(s);
        if (err_class(rc) != ClassStoreAccess || err_number(rc) != StoreAccessRefused) break;
        ReportError(a.frame, rc);
        SecureZeroMemory(password.data(), password.size());
        password.clear();
    }
    SecureZeroMemory(password.data(), password.size());
    if (rc) {
        a.lastError = rc;
        return rc;
    }
    UaHandle user = 0;
    rc = UaOpen(a.session, &user, UaKindUser, 0, 0, UaAccessWrite);
    if (rc && a.newUser && err_class(rc) == ClassStore && err_number(rc) == LmsNoStore) {
        if (!(rc = CreateSystemFolders(a.session, a.storeDir))) {
            rc = UaOpen(a.session, &user, UaKindUser, 0, 0, UaAccessWrite);
            CreateRepairedFlag(a.storeDir);
        }
    }
    if (rc) {
        a.lastError = rc;
        return rc;
    }
    a.user = user;
    if (!a.userName.empty()) {
        a.settings.userSection = settings::UserSectionName(a.userName);
        settings::WriteProgramSetting(a.settings, "UserProfile",
                                      users::StripHighBitChars(a.userName));
        settings::ReadUserSettings(a.settings, a.userName);
    }
    if (a.settings.generateReceipt == 0) {
        int32_t zero = 0;
        UaAttr item{UaAttrAutoNotifications, &zero, 4, nullptr};
        UaWAttr(a.session, a.user, 1, &item);
    }
    std::string profile = a.settings.serviceProfile;
    ApplyServiceProgramInfo(a.frame, &profile);
    return 0;
}

void StoreNotOpened(ErrCode error) {
    App& a = app();
    ReportError(a.frame, error);
    if (!IsStoreMissing(error) || a.storeDir.empty()) return;
    if (CreateDirectoryA(a.storeDir.c_str(), nullptr)) {
        UaSession* s = a.session;
        bool own = false;
        if (!s) {
            std::vector<UaAttr> items{{UaAttrLmsPath, a.storeDir.data(), 0, nullptr}};
            int16_t version = 0;
            if (UaInitExt(&s, &version, 1, items.data())) {
                if (s) UaExit(s);
                return;
            }
            own = true;
        }
        ErrCode rc = CreateSystemFolders(s, a.storeDir);
        if (own) UaExit(s);
        if (rc) {
            ReportError(a.frame, rc);
            return;
        }
        ReportError(a.frame, ProgMsgStoreCreated);
        CreateRepairedFlag(a.storeDir);
    } else if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_ACCESS_DENIED) {
        if (MessageBoxA(a.frame, LoadResString(IDS_REGENERATE).c_str(), "Telbrix",
                        MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) {
            MaintenanceCommand(frame::CmdRegenerateStore);
            MessageBoxA(a.frame, LoadResString(IDS_RESTART).c_str(), WindowText(a.frame).c_str(),
                        MB_OK | MB_ICONINFORMATION);
        }
    }
}

int ClearTempDirectory() {
    App& a = app();
    std::string dir = a.tempDir;
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int result = 0;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!DeleteFileA((dir + "\\" + fd.cFileName).c_str())) {
            result = static_cast<int>(GetLastError());
            break;
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return result;
}

} // namespace wintbx
