// A Simple MAPI client for the road cases (tests/road/cases/mapi): sends a
// letter with an attachment through tbxmapi.dll, or finds a letter by its
// subject in the in-tray and copies its attachment out. The password comes
// on standard input.
//   tbxmapi_road WORKDIR USER send ADDRESS SUBJECT TEXTFILE ATTACHMENT
//   tbxmapi_road WORKDIR USER read SUBJECT OUTFILE
// WORKDIR is the program directory (USERS.DAT, catalogues) with the stores
// in WORKDIR\stores. Exit code 0 on success, 1 on a Simple MAPI failure,
// 2 on bad arguments.
#include <windows.h>

#include <mapi.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/profile.h"

namespace {

// Drives the provider through its exported functions, without mapi32.dll in between. main() checks
// the arguments, writes a TELBRIX.INI into the work directory and points InitFile of WIN.INI to
// it, then loads the library, logs on and runs send() or read() on that session. The code of a
// failing Simple MAPI call is printed, and the outcome becomes the exit code. The old InitFile
// value is put back at the end, whether or not the log-on worked.
std::string program_directory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/") + 1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Provider {
    HMODULE module = nullptr;
    LPMAPILOGON logon = nullptr;
    LPMAPILOGOFF logoff = nullptr;
    LPMAPISENDMAIL sendMail = nullptr;
    LPMAPIFINDNEXT findNext = nullptr;
    LPMAPIREADMAIL readMail = nullptr;
    LPMAPIFREEBUFFER freeBuffer = nullptr;
    // The function pointers are called later without further tests, so one missing export makes
    // the load fail.
    bool load() {
        module = LoadLibraryA((program_directory() + "tbxmapi.dll").c_str());
        if (!module) return false;
        auto get = [this](const char* name) {
            return reinterpret_cast<void*>(GetProcAddress(module, name));
        };
        logon = reinterpret_cast<LPMAPILOGON>(get("MAPILogon"));
        logoff = reinterpret_cast<LPMAPILOGOFF>(get("MAPILogoff"));
        sendMail = reinterpret_cast<LPMAPISENDMAIL>(get("MAPISendMail"));
        findNext = reinterpret_cast<LPMAPIFINDNEXT>(get("MAPIFindNext"));
        readMail = reinterpret_cast<LPMAPIREADMAIL>(get("MAPIReadMail"));
        freeBuffer = reinterpret_cast<LPMAPIFREEBUFFER>(get("MAPIFreeBuffer"));
        return logon && logoff && sendMail && findNext && readMail && freeBuffer;
    }
};

// MapiMessage holds only pointers: address, body and the two descriptors have to live until
// sendMail returns. The address gets its type in front, as in X400:G=Bo;S=Ek.
int send(const Provider& p, LHANDLE h, char** argv) {
    std::string address = std::string("X400:") + argv[4];
    std::string body = read_file(argv[6]);
    MapiRecipDesc to{};
    to.ulRecipClass = MAPI_TO;
    to.lpszName = const_cast<char*>("Egen");
    to.lpszAddress = address.data();
    MapiFileDesc file{};
    // In Simple MAPI -1 means that the attachment has no given place in the text.
    file.nPosition = static_cast<ULONG>(-1);
    file.lpszPathName = argv[7];
    MapiMessage msg{};
    msg.lpszSubject = argv[5];
    msg.lpszNoteText = body.data();
    msg.nRecipCount = 1;
    msg.lpRecips = &to;
    msg.nFileCount = 1;
    msg.lpFiles = &file;
    ULONG rc = p.sendMail(h, 0, &msg, 0, 0);
    std::printf("send %lu\n", static_cast<unsigned long>(rc));
    return rc == SUCCESS_SUCCESS ? 0 : 1;
}

int read(const Provider& p, LHANDLE h, char** argv) {
    const std::string subject = argv[4];
    char seed[64] = "", id[64] = "";
    // An empty seed asks for the first message; afterwards each found id is the seed of the next
    // search. The limit of 1000 ends the loop even if ids came round again.
    for (int n = 0; n < 1000; ++n, std::strcpy(seed, id)) {
        ULONG rc = p.findNext(h, 0, nullptr, seed, 0, 0, id);
        // The end of the in-tray also arrives here, as a code other than success, so a subject
        // that is not found gives 1.
        if (rc != SUCCESS_SUCCESS) {
            std::printf("findnext %lu\n", static_cast<unsigned long>(rc));
            return 1;
        }
        lpMapiMessage m = nullptr;
        // MAPI_PEEK reads the letter without marking it as read, so the search leaves that state
        // as it was.
        rc = p.readMail(h, 0, id, MAPI_PEEK, 0, &m);
        if (rc != SUCCESS_SUCCESS) {
            std::printf("readmail %lu\n", static_cast<unsigned long>(rc));
            return 1;
        }
        bool found = m->lpszSubject && subject == m->lpszSubject;
        int result = 1;
        if (found) {
            std::printf("found %s files %lu\n", id, static_cast<unsigned long>(m->nFileCount));
            // The last attachment is the one copied: of two files, the one with index 1. The test
            // for at least one keeps the unsigned nFileCount - 1 from wrapping.
            if (m->nFileCount >= 1 && m->lpFiles[m->nFileCount - 1].lpszPathName) {
                const char* path = m->lpFiles[m->nFileCount - 1].lpszPathName;
                result = CopyFileA(path, argv[5], FALSE) ? 0 : 1;
                for (ULONG i = 0; i < m->nFileCount; ++i)
                    if (m->lpFiles[i].lpszPathName) DeleteFileA(m->lpFiles[i].lpszPathName);
            }
        }
        // path points into this block, so it is freed only after the copy and the deletions.
        p.freeBuffer(m);
        if (found) return result;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[3];
    // The program name counts too: send needs 8 arguments and read 6. Bad arguments end the run
    // here, before any file or WIN.INI is touched.
    if (!((mode == "send" && argc == 8) || (mode == "read" && argc == 6))) return 2;
    std::string dir = argv[1];
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    std::ofstream(dir + "TELBRIX.INI", std::ios::binary)
        << "[Telbrix]\r\nLmsPath=" << dir << "stores\r\nMessageFile=" << dir
        << "TBX%s.MSG\r\nAddressFile=" << dir << "ADDRESS.INI\r\nCommFile=" << dir
        << "COMM.CFG\r\n";
    std::optional<std::string> saved = plat::profile_find("WIN.INI", "Telbrix", "InitFile");
    // Has to happen before the log-on, because the provider reads its settings once, at its first
    // call.
    plat::profile_write("WIN.INI", "Telbrix", "InitFile", dir + "TELBRIX.INI");
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();

    int result = 1;
    Provider p;
    if (!p.load()) {
        std::printf("no provider\n");
    } else {
        LHANDLE h = 0;
        ULONG rc = p.logon(0, argv[2], password.data(), MAPI_NEW_SESSION, 0, &h);
        if (rc != SUCCESS_SUCCESS) {
            std::printf("logon %lu\n", static_cast<unsigned long>(rc));
        } else {
            result = mode == "send" ? send(p, h, argv) : read(p, h, argv);
            p.logoff(h, 0, 0, 0);
        }
    }
    // Wiped over its full length after the last use; unlike a plain memset, SecureZeroMemory is
    // not optimised away.
    SecureZeroMemory(password.data(), password.size());
    plat::profile_write("WIN.INI", "Telbrix", "InitFile", saved); // nullopt: no key, as before
    return result;
}
