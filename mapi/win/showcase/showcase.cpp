// The provider's dialogs for the README's pictures
// (tools/winshow/screenshot.sh): makes a program directory with one user
// and an address book, logs on through tbxmapi.dll and opens MAPIAddress
// with two names chosen as copies, or with "compose" the compose dialog of
// MAPISendMail on a letter with two recipients and an attachment. Runs
// until killed.
#include <windows.h>

#include <mapi.h>

#include <fstream>
#include <string>

#include "platform/profile.h"
#include "uaapi/uaapi.h"
#include "users/users.h"

namespace {

// Builds a small working installation in the temporary directory and then lets the provider show
// one dialog on it. The profile, address book, user record and store have to exist before the
// log-on, so main() makes them first and loads tbxmapi.dll afterwards. In compose mode the letter
// is prepared in memory and passed to MAPISendMail. Otherwise the hook procedure choose() fills in
// the address dialog as it is activated, since MAPIAddress does not return until that dialog
// closes.
std::string program_directory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/") + 1);
}

LRESULT CALLBACK choose(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND w = reinterpret_cast<HWND>(wParam);
        // A window without a control 402 is not the dialog wanted: GetDlgItem returns null and
        // nothing is posted.
        HWND list = GetDlgItem(w, 402);
        if (list) {
            for (const char* name : {"Bo Ek", "Kalle Berg"}) {
                // The search is sent, not posted, because its index is needed at once. The -1
                // searches from the top of the list, and a name not found gives a negative index
                // and is skipped.
                LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(name));
                if (at >= 0) PostMessageA(list, LB_SETSEL, TRUE, at);
            }
            // Posted messages are handled in order once the message loop runs: the two selections,
            // then this button, then the selection of Anna Lind.
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(2305, BN_CLICKED), 0);
            LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>("Anna Lind"));
            if (at >= 0) PostMessageA(list, LB_SETSEL, TRUE, at);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    const bool compose = argc > 1 && std::string(argv[1]) == "compose";
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string dir = std::string(temp) + "tbxmapi_showcase\\";
    // The results are not tested, so directories left by an earlier run are simply used again.
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "LMS").c_str(), nullptr);
    std::ofstream(dir + "TELBRIX.INI", std::ios::binary)
        << "[Telbrix]\r\nLmsPath=" << dir << "LMS\r\nMessageFile=" << dir
        << "TBX%s.MSG\r\nAddressFile=" << dir << "ADDRESS.INI\r\nCommFile=" << dir
        << "COMM.CFG\r\n";
    std::ofstream(dir + "ADDRESS.INI", std::ios::binary)
        << "[Addresses]\r\nBo Ek=G=Bo;S=Ek;O=Telbrix;P=TELBRIX;A=TELIA;C=SE;\r\n"
           "Kalle Berg=G=Kalle;S=Berg;P=ACME;A=TELIA;C=SE;\r\n"
           "Anna Lind=G=Anna;S=Lind;P=ACME;A=TELIA;C=SE;\r\n(Projektet)=Bo Ek,Kalle Berg\r\n";
    plat::profile_write("WIN.INI", "Telbrix", "InitFile", dir + "TELBRIX.INI");
    // Each run starts without a user list, so the record written below is the only one.
    DeleteFileA((dir + "USERS.DAT").c_str());
    users::UsersDatRecord r;
    users::set_user_name(r, "Anna");
    // The log-on further down has to pass the same name and password.
    users::set_local_password(r, "pw-Anna", 1);
    users::set_or_address(r, "G=Anna;S=Andersson;O=Telbrix;P=TELBRIX;A=TELIA;C=SE;");
    int16_t index = users::kNoSuchUser;
    users::write_user(dir + "USERS.DAT", r, &index);

    // The user's store, as the client makes it at the first log-on.
    std::string store = dir + "LMS\\ANNA";
    CreateDirectoryA(store.c_str(), nullptr);
    if (UaSession* ua = UaInit()) {
        UaAttr where{UaAttrLmsPath, store.data(), 0, nullptr};
        UaHandle user = 0;
        // The folders are made only if the user was created. UaExit ends this session in either
        // case, before the provider logs on to the store.
        if (UaCreate(ua, 0, UaKindUser, 1, &where, nullptr, nullptr, &user) == 0)
            UaCreateSystemFolders(ua);
        UaExit(ua);
    }

    HMODULE m = LoadLibraryA((program_directory() + "tbxmapi.dll").c_str());
    if (!m) return 1;
    auto logon =
        reinterpret_cast<LPMAPILOGON>(reinterpret_cast<void*>(GetProcAddress(m, "MAPILogon")));
    auto address =
        reinterpret_cast<LPMAPIADDRESS>(reinterpret_cast<void*>(GetProcAddress(m, "MAPIAddress")));
    if (!logon || !address) return 1;
    LHANDLE h = 0;
    if (logon(0, const_cast<char*>("Anna"), const_cast<char*>("pw-Anna"), 0, 0, &h) !=
        SUCCESS_SUCCESS)
        return 1;
    if (compose) {
        auto send = reinterpret_cast<LPMAPISENDMAIL>(
            reinterpret_cast<void*>(GetProcAddress(m, "MAPISendMail")));
        if (!send) return 1;
        std::string attachment = dir + "Budget.xls";
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when MAPISendMail gets its path.
        std::ofstream(attachment, std::ios::binary) << std::string(2048, '\x01');
        // Only names are given, no addresses; both are entries of the ADDRESS.INI written above.
        MapiRecipDesc recips[2] = {};
        recips[0].ulRecipClass = MAPI_TO;
        recips[0].lpszName = const_cast<char*>("Bo Ek");
        recips[1].ulRecipClass = MAPI_CC;
        recips[1].lpszName = const_cast<char*>("Kalle Berg");
        MapiFileDesc file{};
        file.nPosition = static_cast<ULONG>(-1);
        file.lpszPathName = attachment.data();
        MapiMessage msg{};
        msg.lpszSubject = const_cast<char*>("Budget för våren");
        msg.lpszNoteText = const_cast<char*>("Hej Bo och Kalle,\r\n\r\nhär kommer budgeten för "
                                             "våren. Hör av er om något saknas.\r\n\r\nAnna");
        msg.nRecipCount = 2;
        msg.lpRecips = recips;
        msg.nFileCount = 1;
        msg.lpFiles = &file;
        send(h, 0, &msg, MAPI_DIALOG, 0);
        return 0;
    }
    // Set before MAPIAddress, because that call holds the thread until the dialog closes. The
    // module may be null, as the hook is for a thread of this process and its procedure is in the
    // program itself.
    HHOOK hook = SetWindowsHookExA(WH_CBT, choose, nullptr, GetCurrentThreadId());
    ULONG count = 0;
    lpMapiRecipDesc chosen = nullptr;
    address(h, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, &count, &chosen);
    UnhookWindowsHookEx(hook);
    return 0;
}
