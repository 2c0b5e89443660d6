// A Simple MAPI client of the provider, declared by MinGW's own mapi.h:
// every case runs once through Wine's mapi32.dll, with the provider
// registered as the system's mail provider, and once with tbxmapi.dll
// loaded by itself. The store it reads is made fresh for each case with
// the user-agent library.
#include <windows.h>

#include <mapi.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "qvtable/qvtable.h"
#include "uaapi/uaapi.h"
#include "users/users.h"
#include "util/err_ua.h"

namespace {

// These three values go into USERS.DAT in Environment::SetUp and are used again by log_on(). The
// name is tied to Environment::store(), which ends in "ANNA", so a change of the user here has to
// be made there too. The address is both the sender of the fixture's "Eget" letter and the first
// recipient of "Rapport".
const char kUser[] = "Anna";
const char kPassword[] = "hemligt";
const char kOwnAddress[] = "C=SE;A= ;P=ACME;S=Berg;G=Anna;";

// Keeps the separator, so a file name can be added directly: for "C:\t\x.exe" the last separator
// is at 4 and the first five characters, "C:\t\", are returned. A path without a separator gives
// npos + 1, which is 0, and so an empty string.
std::string program_directory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/") + 1);
}

// Reads in binary mode, so CR LF pairs and zero bytes come back as stored. A file that cannot be
// opened gives an empty string and no error, so a caller that depends on the file has to compare
// the content or test for empty.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The Simple MAPI functions of one way of loading the provider.
struct Api {
    // Set by bind() even when a function is missing, so that TearDown still frees the library.
    // Null means there is nothing left to free; a test that frees the library itself has to set it
    // back to null.
    HMODULE module = nullptr;
    LPMAPILOGON logon = nullptr;
    LPMAPILOGOFF logoff = nullptr;
    LPMAPIFINDNEXT findNext = nullptr;
    LPMAPIREADMAIL readMail = nullptr;
    LPMAPIDELETEMAIL deleteMail = nullptr;
    LPMAPIFREEBUFFER freeBuffer = nullptr;
    LPMAPIRESOLVENAME resolveName = nullptr;
    LPMAPISENDMAIL sendMail = nullptr;
    LPMAPISAVEMAIL saveMail = nullptr;
    LPMAPIADDRESS address = nullptr;
    LPMAPIDETAILS details = nullptr;
    LPMAPISENDDOCUMENTS sendDocuments = nullptr;

    // Fetches every pointer anew, so calling it again after the library was freed and reloaded
    // replaces the stale addresses. One missing function makes the result false, though the
    // pointers that were found stay set.
    bool bind(HMODULE m) {
        module = m;
        if (!m) return false;
        // Returns the address as void*, so each line below casts it once to the function type of
        // its own member.
        auto get = [m](const char* name) {
            return reinterpret_cast<void*>(GetProcAddress(m, name));
        };
        logon = reinterpret_cast<LPMAPILOGON>(get("MAPILogon"));
        logoff = reinterpret_cast<LPMAPILOGOFF>(get("MAPILogoff"));
        findNext = reinterpret_cast<LPMAPIFINDNEXT>(get("MAPIFindNext"));
        readMail = reinterpret_cast<LPMAPIREADMAIL>(get("MAPIReadMail"));
        deleteMail = reinterpret_cast<LPMAPIDELETEMAIL>(get("MAPIDeleteMail"));
        freeBuffer = reinterpret_cast<LPMAPIFREEBUFFER>(get("MAPIFreeBuffer"));
        resolveName = reinterpret_cast<LPMAPIRESOLVENAME>(get("MAPIResolveName"));
        sendMail = reinterpret_cast<LPMAPISENDMAIL>(get("MAPISendMail"));
        saveMail = reinterpret_cast<LPMAPISAVEMAIL>(get("MAPISaveMail"));
        address = reinterpret_cast<LPMAPIADDRESS>(get("MAPIAddress"));
        details = reinterpret_cast<LPMAPIDETAILS>(get("MAPIDetails"));
        sendDocuments = reinterpret_cast<LPMAPISENDDOCUMENTS>(get("MAPISendDocuments"));
        return logon && logoff && findNext && readMail && deleteMail && freeBuffer && resolveName &&
               sendMail && saveMail && address && details && sendDocuments;
    }
};

// The received letters of the fixture, oldest first.
struct Fixture {
    int32_t protokoll = 0; // received, read, one text part
    int32_t rapport = 0;   // received, unread, "Rapport <<IPM.Test>>": LF text and a binary part
    int32_t own = 0;       // a sent letter filed in the in-tray
    int32_t vidare = 0;    // received, unread: text and a forwarded message (text, binary)
    int32_t report = 0;    // a report entry (no letter)
    // The bytes written into the binary parts of "Rapport" (3000) and of the forwarded message
    // (2500), kept so that the tests can compare them with the files that MAPIReadMail writes.
    std::string binary, innerBinary;
};

// Makes the fixture store of the user with the user-agent library.
class StoreMaker {
  public:
    // The path goes in as an attribute of the new user, and the system folders are made after it,
    // since entry() opens folders by number. The chain stops at the first failure and leaves ok_
    // false, while ua_ may still be set and is ended by the destructor.
    explicit StoreMaker(const std::string& dir) {
        ua_ = UaInit();
        UaAttr where{UaAttrLmsPath, const_cast<char*>(dir.c_str()), 0, nullptr};
        UaHandle user = 0;
        ok_ = ua_ && UaCreate(ua_, 0, UaKindUser, 1, &where, nullptr, nullptr, &user) == 0 &&
              UaCreateSystemFolders(ua_) == 0;
    }
    ~StoreMaker() {
        if (ua_) UaExit(ua_);
    }
    bool ok() const { return ok_; }

    // Creates one entry in a folder and keeps its handle in open_ under the returned number, by
    // which recipient() and part() add to it. The fixture passes class 2 with kind 2 for a
    // received letter, 2 with 1 for a sent one and 1 with 0 for a report. A null sender writes no
    // sender. If the folder or entry cannot be made, the result is 0 and ok() turns false.
    int32_t entry(int32_t folder, int cls, int kind, const char* subject, bool unread,
                  const char* sender) {
        UaHandle f = 0;
        if (UaOpen(ua_, &f, UaKindFolder, folder, 0, UaAccessWrite)) return fail();
        UaEntryRecord r{};
        r.bytes[UaOffClass] = static_cast<uint8_t>(cls);
        r.bytes[UaOffKind] = static_cast<uint8_t>(kind);
        // The record starts zeroed and at most UaSubjectSize - 1 bytes are copied, so the subject
        // in it stays terminated even when it is cut. The whole subject goes along in an attribute
        // of its own.
        std::strncpy(reinterpret_cast<char*>(r.bytes + UaOffSubject), subject, UaSubjectSize - 1);
        // The same value is written for each entry, so this field cannot tell the fixture's
        // letters apart by age.
        ua_rec_set_long(r, UaOffStatusTime, 1767000000);
        UaAttr items[] = {{UaAttrEntryRecord, &r, 0, nullptr},
                          {UaAttrSubject, const_cast<char*>(subject), 0, nullptr}};
        int32_t refno = 0;
        UaHandle e = 0;
        ErrCode rc = UaCreate(ua_, f, UaKindEntry, 2, items, &refno, nullptr, &e);
        // The folder is closed before the result is looked at, so it is released when the creation
        // failed as well.
        UaClose(ua_, &f);
        if (rc) return fail();
        if (sender) {
            UaRecipient s{};
            std::strncpy(reinterpret_cast<char*>(s.bytes + RcOffAddress), sender, 255);
            UaAttr si{UaAttrSenderRecipient, &s, sizeof s.bytes, nullptr};
            // A failure here or below only clears ok_; the entry's number is still returned, and
            // make_fixture finds the failure in its last check.
            if (UaWAttr(ua_, e, 1, &si)) ok_ = false;
        }
        if (unread && UaMarkUnread(ua_, e, 1)) ok_ = false;
        // The handle stays open on purpose: recipients and parts are created under it until
        // close_all().
        open_[refno] = e;
        return refno;
    }

    // The kinds used by the fixture are 0, 1 and 4; MAPIReadMail is expected to give the first two
    // as To and Cc and to leave out 4. The entry must have been made by this object and not yet
    // closed. After a failed entry() the number is 0 and open_[0] is a new null handle.
    void recipient(int32_t refno, int16_t kind, const char* address, const char* name) {
        UaRecipient r{};
        // The numbers are copied bytewise to their offsets, because the record is a plain byte
        // array and an offset need not suit the alignment of the type.
        std::memcpy(r.bytes + RcOffKind, &kind, 2);
        std::strncpy(reinterpret_cast<char*>(r.bytes + RcOffName), name, 63);
        std::strncpy(reinterpret_cast<char*>(r.bytes + RcOffAddress), address, 255);
        UaAttr item{UaAttrRecipient, &r, sizeof r.bytes, nullptr};
        if (UaCreate(ua_, open_[refno], UaKindRecipient, 1, &item, nullptr, nullptr, nullptr))
            ok_ = false;
    }

    // Adds one body part to an open entry. A forwarded message is a part of type UaBodyIpm that
    // has no content here and names the entry it stands for in reference; the other types get
    // their bytes in pieces through the part's own handle.
    void part(int32_t refno, int32_t type, const std::string& content, int32_t reference = 0) {
        UaBodyPart bp{};
        std::memcpy(bp.bytes + BpOffType, &type, 4);
        std::memcpy(bp.bytes + BpOffReference, &reference, 4);
        int32_t size = -1;
        std::memcpy(bp.bytes + BpOffSize, &size, 4);
        UaAttr item{UaAttrBodyPart, &bp, sizeof bp.bytes, nullptr};
        UaHandle b = 0;
        if (UaCreate(ua_, open_[refno], UaKindBodyPart, 1, &item, nullptr, nullptr, &b)) {
            ok_ = false;
            return;
        }
        // Content goes in pieces of at most 1000 bytes, the first as ContentFirst and the rest as
        // ContentNext: 2500 bytes make pieces at 0, 1000 and 2000, the last of 500. The test for
        // at == 0 lets empty content through once, so that a part without text still gets one
        // write of length zero.
        for (size_t at = 0; at < content.size() || at == 0; at += 1000) {
            std::string piece = content.substr(at, 1000);
            UaAttr c{at ? UaAttrContentNext : UaAttrContentFirst, piece.data(),
                     static_cast<int32_t>(piece.size()), nullptr};
            // A forwarded message is skipped here, since its content is the entry that the
            // reference names.
            if (type != UaBodyIpm && UaWAttr(ua_, b, 1, &c)) ok_ = false;
            if (content.empty()) break;
        }
        UaClose(ua_, &b);
    }

    // Has to come after the last recipient() and part(): once open_ is empty, an entry's number no
    // longer leads to its handle.
    void close_all() {
        for (auto& [refno, h] : open_)
            UaClose(ua_, &h);
        open_.clear();
    }

  private:
    // Gives 0 as the entry number, so that entry() can note the failure and return in one
    // statement.
    int32_t fail() {
        ok_ = false;
        return 0;
    }
    UaSession* ua_ = nullptr;
    bool ok_ = false;
    // Handles of the entries made so far, by entry number, from entry() until close_all().
    std::map<int32_t, UaHandle> open_;
};

// Byte i is (7 * i + seed) modulo 256: with seed 1 the data begins 1, 8, 15, and byte 37 is 260 &
// 0xFF = 4. As 7 is odd, every 256 bytes in a row hold each byte value once, including zero, CR
// and LF, so a part treated as text or cut at a zero byte would show. Different seeds keep the
// contents of different files apart.
std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
    return s;
}

// The program directory, profile, users file and address book of the
// provider, made once; WIN.INI and the registry are put back at the end.
class Environment : public ::testing::Environment {
  public:
    // Order matters here. The configuration files come first, then WIN.INI is pointed at them, and
    // the registration comes last, because its tool and the provider start from what is already in
    // place. The values found before each change are kept for TearDown.
    void SetUp() override {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // Wine reuses process ids: the tick count keeps an interrupted run's
        // directory apart.
        dir_ = std::string(temp) + "tbxmapi_test_" + std::to_string(GetCurrentProcessId()) + "_" +
               std::to_string(GetTickCount64()) + "\\";
        // The error code keeps a failed removal from throwing; the directory normally does not
        // exist yet.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_ + "LMS");
        // All paths point into dir_, so a run does not read a real installation's files. The %s of
        // MessageFile is filled with a language code, which is why the catalogue is written below
        // as TBXEN.MSG. The Editor line quotes the program and adds -e, which the attach test
        // expects to get back as the first argument.
        write("TELBRIX.INI", "[Telbrix]\r\nLmsPath=" + dir_ + "LMS\r\nMessageFile=" + dir_ +
                                 "TBX%s.MSG\r\nAddressFile=" + dir_ +
                                 "ADDRESS.INI\r\nFormsFile=" + dir_ +
                                 "FORMS.INI\r\nCommFile=" + dir_ + "COMM.CFG\r\nMagicFile=" + dir_ +
                                 "DOCMAGIC\r\nEditor=\"" + dir_ + "viewer.exe\" -e\r\n");
        // The file type tests lean on these lines. A file beginning with MZ comes back as .EXE,
        // one beginning with GIF8 as .GIF, and TBQ1 names the recording viewer as its program.
        // Where a line says "NONE" for the program, the recogniser at ordinal 38 is expected to
        // return an empty one.
        write("DOCMAGIC", "# document types\r\n"
                          "0 string MZ BILATERAL \"NONE\" none .EXE none Program\r\n"
                          "0 string GIF8 gif \"NONE\" none .GIF none GIF-bild\r\n"
                          "0 string TBQ1 BILATERAL \"" +
                              dir_ + "viewer.exe %s\" none .tbq none Testdokument\r\n");
        // The program attachments open in, and the editor of text files.
        ASSERT_TRUE(CopyFileA((program_directory() + "tbxmapi_record_viewer.exe").c_str(),
                              (dir_ + "viewer.exe").c_str(), FALSE));
        write("COMM.CFG", "[Communication]\r\nUTC_OFFSET=+1\r\n");
        // TBX_CATALOGUE is a path from the build. The check for empty matters because read_file
        // gives no error for a missing file, and without the catalogue the later tests that look
        // for English error texts would fail far from the cause.
        std::string catalogue = read_file(TBX_CATALOGUE);
        ASSERT_FALSE(catalogue.empty()) << "the English catalogue";
        write("TBXEN.MSG", catalogue);
        // A key in parentheses is a list of other keys: "team" resolves to "bo,web", and the
        // address book dialog shows it as "(team)". FREEFORM in "kalle" is the plain text name
        // that the details dialog is expected to show.
        write("ADDRESS.INI",
              "[Addresses]\r\nbo=C=SE;A= ;P=ACME;S=Ek;\r\n(team)=bo,web\r\n"
              "web=bo@example.se\r\nkalle=C=SE;A= ;P=ACME;S=Ek;FREEFORM=Kalle Ek;\r\n");
        // The log-on tests are checked against this single user record, so the name and password
        // have to be the constants that log_on() passes.
        users::UsersDatRecord rec;
        ASSERT_EQ(users::set_user_name(rec, kUser), 0);
        ASSERT_EQ(users::set_local_password(rec, kPassword, 1), 0);
        ASSERT_EQ(users::set_or_address(rec, kOwnAddress), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user(dir_ + "USERS.DAT", rec, &index), 0);

        // Read before the line below overwrites it. If there was no entry, no value is kept, and
        // TearDown hands exactly that back.
        savedInitFile_ = plat::profile_find("WIN.INI", "Telbrix", "InitFile");
        ASSERT_EQ(plat::profile_write("WIN.INI", "Telbrix", "InitFile", dir_ + "TELBRIX.INI"), 0);
        // The system's mail provider, registered by its tool as an
        // installation does; Wine's mapi32.dll looks it up there.
        HKEY key = nullptr;
        // The current default mail client is read before the tool changes it. Where the key does
        // not exist, savedDefault_ stays without a value and TearDown writes no default.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            savedDefault_ = registry_text(key, nullptr);
            RegCloseKey(key);
        }
        ASSERT_EQ(run_tool(""), 0u);
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        // The default value of the key names the chosen client, and the subkey of that name holds
        // its DLLPath. Comparing the path with the program directory makes sure that the runs
        // through mapi32.dll reach the library built with this test and not another installed one.
        std::optional<std::string> chosen = registry_text(key, nullptr);
        RegCloseKey(key);
        ASSERT_TRUE(chosen.has_value());
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Clients\\Mail\\" + *chosen).c_str(),
                                0, KEY_READ, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(registry_text(key, "DLLPath"), program_directory() + "tbxmapi.dll");
        RegCloseKey(key);
    }

    // A null name reads the default value of the key. The size passed is one less than the zeroed
    // buffer, so the text ends in a zero even if the registry data does not. A missing value, a
    // type other than REG_SZ or data of more than 511 bytes gives no value.
    static std::optional<std::string> registry_text(HKEY key, const char* name) {
        char value[512] = {};
        DWORD size = sizeof value - 1, type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return std::nullopt;
        return std::string(value);
    }

    // tbxmapireg with its arguments; its exit code.
    static DWORD run_tool(const std::string& arguments) {
        // The path is quoted because the program directory may contain spaces. The results 1000
        // and 1001 are the test's own: 1000 when the tool could not be started, 1001 when no exit
        // code was had within a minute.
        std::string command = "\"" + program_directory() + "tbxmapireg.exe\" " + arguments;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &si, &pi))
            return 1000;
        DWORD code = 1001;
        if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &code);
        // Both handles are closed whatever the wait returned, since CreateProcess hands over one
        // for the thread and one for the process.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
    }

    // Puts the machine back in the reverse sense of SetUp. The former default client is written
    // after the tool has removed the provider, so the removal cannot undo it.
    void TearDown() override {
        plat::profile_write("WIN.INI", "Telbrix", "InitFile", savedInitFile_);
        EXPECT_EQ(run_tool("--remove"), 0u);
        if (savedDefault_) {
            HKEY key = nullptr;
            // Creates the key if the removal took it away and opens it otherwise. The length
            // stored below counts the terminating zero, as REG_SZ data should.
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", 0, nullptr, 0,
                                KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
                RegSetValueExA(key, nullptr, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(savedDefault_->c_str()),
                               static_cast<DWORD>(savedDefault_->size() + 1));
                RegCloseKey(key);
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static const std::string& dir() { return dir_; }
    // The user's store lies under LmsPath in a directory named by the user in capitals.
    // SimpleMapi::SetUp empties and refills it, while the rest of dir_ lasts for the whole run.
    static std::string store() { return dir_ + "LMS\\ANNA"; }

  private:
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + name, std::ios::binary) << text;
    }
    // Static, so that dir() and store() work without the object, which is handed to the test
    // framework at the end of the file.
    static inline std::string dir_;
    std::optional<std::string> savedInitFile_, savedDefault_;
};

// The store as the user-agent library reads it, once the provider's
// session has ended.
class StoreReader {
  public:
    // Opens an existing store: the path is set on the session first and the user opened after it,
    // where StoreMaker passes the path while creating the user. A test checks ok() before it
    // trusts an empty folder, because folder() gives an empty list for a failure too.
    StoreReader() {
        ua_ = UaInit();
        std::string store = Environment::store();
        UaAttr where{UaAttrLmsPath, store.data(), 0, nullptr};
        ok_ = ua_ && UaWAttr(ua_, 0, 1, &where) == 0 &&
              UaOpen(ua_, &user_, UaKindUser, 0, 0, UaAccessRead) == 0;
    }
    ~StoreReader() {
        if (user_) UaClose(ua_, &user_);
        if (ua_) UaExit(ua_);
    }
    bool ok() const { return ok_; }

    // The entry numbers of a folder in the library's own order, which the compose test relies on
    // being the order of creation. A folder that cannot be opened looks the same as an empty one.
    std::vector<int32_t> folder(int32_t number) {
        std::vector<int32_t> refnos;
        UaHandle f = 0;
        if (UaOpen(ua_, &f, UaKindFolder, number, 0, UaAccessRead)) return refnos;
        UaEntryRecord r{};
        UaAttr item{UaAttrEntryRecord, &r, 0, nullptr};
        // Position -1 starts the walk and -3 goes on to the next entry, each call filling the same
        // record, so the number is taken out before the next read. The limit of 100 ends the loop
        // if the library should keep returning entries.
        for (int32_t pos = -1; UaRAttr(ua_, f, pos, 3, 1, &item) == 0 && refnos.size() < 100;
             pos = -3)
            refnos.push_back(ua_rec_refno(r));
        UaClose(ua_, &f);
        return refnos;
    }

    // What the tests compare of one stored letter. recipients and recipientFlags run in step:
    // index i of both belongs to the same recipient.
    struct Letter {
        std::string subject;
        ErrCode status = 0;
        std::vector<std::pair<int16_t, std::string>> recipients; // kind, address
        std::vector<uint8_t> recipientFlags;
        std::vector<std::pair<int32_t, std::string>> parts; // type, content
    };
    // Reads the entry record, then the recipients, then the body parts. An entry that cannot be
    // opened gives an empty Letter, which the checks on subject and counts in the tests then show.
    Letter letter(int32_t refno) {
        Letter l;
        UaHandle e = 0;
        if (UaOpen(ua_, &e, UaKindEntry, refno, 0, UaAccessRead)) return l;
        UaEntryRecord rec{};
        UaAttr ri{UaAttrEntryRecord, &rec, 0, nullptr};
        if (UaRAttr(ua_, e, -5, 3, 1, &ri) == 0) {
            l.subject = reinterpret_cast<const char*>(rec.bytes + UaOffSubject);
            l.status = static_cast<ErrCode>(ua_rec_long(rec, UaOffStatus));
        }
        UaRecipient r{};
        UaAttr rr{UaAttrRecipient, &r, 0, nullptr};
        // The same walk as in folder(), with -1 to start and -3 to go on, and a limit of 50.
        for (int32_t pos = -1; UaRAttr(ua_, e, pos, 4, 1, &rr) == 0 && l.recipients.size() < 50;
             pos = -3) {
            int16_t kind = 0;
            std::memcpy(&kind, r.bytes + RcOffKind, 2);
            l.recipients.push_back({kind, reinterpret_cast<const char*>(r.bytes + RcOffAddress)});
            l.recipientFlags.push_back(r.bytes[RcOffFlags]);
        }
        UaBodyPart bp{};
        UaAttr bi{UaAttrBodyPart, &bp, 0, nullptr};
        // The part numbers and types are gathered first, and each part is opened by its number
        // after the walk over the entry has ended.
        std::vector<std::pair<int32_t, int32_t>> numbers;
        for (int32_t pos = -1; UaRAttr(ua_, e, pos, 5, 1, &bi) == 0 && numbers.size() < 50;
             pos = -3) {
            int32_t number = 0, type = 0;
            std::memcpy(&number, bp.bytes + BpOffNumber, 4);
            std::memcpy(&type, bp.bytes + BpOffType, 4);
            numbers.push_back({number, type});
        }
        for (auto [number, type] : numbers) {
            UaHandle b = 0;
            std::string content;
            if (UaOpen(ua_, &b, UaKindBodyPart, refno, number, UaAccessRead) == 0) {
                std::vector<char> buf(4096);
                // The first read uses id 201 and all later ones 202, each taking up to 4096 bytes,
                // so a part of 5000 bytes needs at least two reads. An error or a length of zero
                // ends the part.
                for (uint32_t id = 201;; id = 202) {
                    int32_t got = 0;
                    UaAttr c{ua_id(id), buf.data(), static_cast<int32_t>(buf.size()), &got};
                    if (UaRAttr(ua_, b, -5, 0, 1, &c) || got <= 0) break;
                    // Appends by the length returned and not up to a zero byte, as binary parts
                    // contain zeros.
                    content.append(buf.data(), static_cast<size_t>(got));
                }
                UaClose(ua_, &b);
            }
            // A part that could not be opened is still listed, with empty content, so the number
            // of parts and their positions stay right.
            l.parts.push_back({type, content});
        }
        UaClose(ua_, &e);
        return l;
    }

  private:
    UaSession* ua_ = nullptr;
    UaHandle user_ = 0;
    bool ok_ = false;
};

// A top-level window of the test that counts the provider's broadcasts.
class BroadcastCounter {
  public:
    // Registering the message by name gives the same number to every program that registers that
    // name, which is how the provider's broadcast can be recognised. The window is an ordinary
    // top-level one, since broadcasts do not go to child or message-only windows; it is never
    // shown.
    BroadcastCounter() {
        message_ = RegisterWindowMessageA("SMAPI_SENDING_MESSAGE");
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TbxMapiBroadcastCounter";
        // The second and later objects find the class already registered. That failure does no
        // harm, as the class has the same procedure, and the result is not looked at.
        RegisterClassA(&wc);
        window_ = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                wc.hInstance, nullptr);
        // The counter is shared by all objects of the class, so it is set to zero for each new
        // one. Only one counter should exist at a time.
        count_ = 0;
    }
    ~BroadcastCounter() {
        if (window_) DestroyWindow(window_);
    }
    int count() const { return count_; }

  private:
    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        // The test for 0 covers a failed registration: message_ would then be 0, and every WM_NULL
        // would count as a broadcast.
        if (m == message_ && m != 0) ++count_;
        return DefWindowProcA(w, m, wp, lp);
    }
    static inline UINT message_ = 0;
    static inline int count_ = 0;
    HWND window_ = nullptr;
};

// Works the provider's log-on dialog as a person would, from inside the
// dialog's own thread: a hook sees each window of the caption become active
// and posts what the person does next, so that the dialog's modal loop
// carries it out in order.
class DialogDriver {
  public:
    // step(window, isBox): what to do when a window titled caption becomes
    // active (isBox: another window of that title than the first, the
    // error box).
    using Step = std::function<void(HWND window, bool isBox)>;
    // The hook is limited to the current thread, where the MAPI call under test runs its dialogs.
    // A hook procedure gets no pointer of its own, so it finds the driver through current_; hence
    // one driver at a time, set before the hook so that the first call already finds it.
    DialogDriver(const char* caption, Step step) : caption_(caption), step_(std::move(step)) {
        current_ = this;
        hook_ = SetWindowsHookExA(WH_CBT, proc, nullptr, GetCurrentThreadId());
    }
    // The hook goes first, so that no call arrives after current_ has been cleared. The tests put
    // each driver in a block of its own around one call.
    ~DialogDriver() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    bool hooked() const { return hook_ != nullptr; }

    static std::string text_of(HWND w) {
        char text[512] = {};
        GetWindowTextA(w, text, sizeof text);
        return text;
    }
    // The static texts of a message box.
    static std::string box_text(HWND box) {
        std::string all;
        // Goes through the direct children only and joins their texts without a separator, so the
        // tests search for a part of the text unless the box has a single sentence.
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char cls[32] = {};
            GetClassNameA(c, cls, sizeof cls);
            if (_stricmp(cls, "Static") == 0) all += text_of(c);
        }
        return all;
    }

  private:
    // HCBT_ACTIVATE arrives when a window is about to be activated, before the dialog's loop goes
    // on. A step may therefore read and fill fields at once but should post whatever ends the
    // dialog.
    static LRESULT CALLBACK proc(int code, WPARAM wParam, LPARAM lParam) {
        DialogDriver* d = current_;
        if (code == HCBT_ACTIVATE && d) {
            HWND w = reinterpret_cast<HWND>(wParam);
            if (text_of(w) == d->caption_) {
                // The first window of the caption is taken as the dialog. Once that window is gone
                // the next one takes its place, so a driver can also follow several dialogs one
                // after the other.
                if (!d->first_ || !IsWindow(d->first_)) d->first_ = w;
                // Called on each activation, also when the dialog becomes active again after its
                // error box closed. A step that must act once has to remember that itself.
                d->step_(w, w != d->first_);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline DialogDriver* current_ = nullptr;
    std::string caption_;
    Step step_;
    HHOOK hook_ = nullptr;
    HWND first_ = nullptr;
};

// Stands in for the help program: WinHelp hands a window of the class
// "MS_WINHELP" its request with WM_COPYDATA. Each request may answer with
// what the person does next.
class HelpWindow {
  public:
    // One request as the help program would get it. data is the topic number for HELP_CONTEXT, and
    // file stays empty when the request carries no name.
    struct Request {
        UINT command = 0;
        LONG data = 0;
        std::string file;
    };
    explicit HelpWindow(std::function<void()> onRequest) {
        // The newest object receives the requests of all windows of the class, because they share
        // one procedure. The ordinals test has three alive at its end and relies on this: each
        // request is filed with the one made last.
        current_ = this;
        onRequest_ = std::move(onRequest);
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "MS_WINHELP";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "MS_WINHELP", "Hjälp", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    }
    ~HelpWindow() {
        if (window_) DestroyWindow(window_);
        current_ = nullptr;
    }
    bool ok() const { return window_ != nullptr; }
    const std::vector<Request>& requests() const { return requests_; }

  private:
    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        HelpWindow* self = current_;
        if (m == WM_COPYDATA && self) {
            auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
#pragma pack(push, 1)
            // The header at the start of the copied data, packed so that its members follow each
            // other without gaps. Both offsets count from the start of the block.
            struct WinHelpData {
                WORD size, command;
                LONG data, reserved;
                WORD ofsFilename, ofsData;
            };
#pragma pack(pop)
            // The block must hold the whole header before it is read, and the file name is taken
            // only when its offset is not 0 and lies inside the block.
            if (cds && cds->cbData >= sizeof(WinHelpData)) {
                auto* h = static_cast<const WinHelpData*>(cds->lpData);
                Request r;
                r.command = h->command;
                r.data = h->data;
                if (h->ofsFilename && h->ofsFilename < cds->cbData)
                    r.file = reinterpret_cast<const char*>(cds->lpData) + h->ofsFilename;
                self->requests_.push_back(r);
                // Other commands are recorded but not answered. The check on onRequest_ is needed
                // because a test may pass nullptr when it wants the requests alone.
                if (r.command == HELP_CONTEXT && self->onRequest_) self->onRequest_();
            }
            // TRUE tells the sender that the data was taken.
            return TRUE;
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    static inline HelpWindow* current_ = nullptr;
    std::function<void()> onRequest_;
    std::vector<Request> requests_;
    HWND window_ = nullptr;
};

// The library that SetUp binds to: mapi32.dll, which looks up the registered provider, or
// tbxmapi.dll by its path. A few checks hold for Direct only, since mapi32.dll answers
// MAPIFreeBuffer by itself.
enum class Way { Mapi32, Direct };

class SimpleMapi : public ::testing::TestWithParam<Way> {
  protected:
    // Remakes the store before the library is loaded, so that each case starts from the same five
    // entries in the in-tray plus the forwarded one, whatever an earlier case sent or deleted.
    // StoreMaker's session has ended when make_fixture returns.
    void SetUp() override {
        std::error_code ec;
        std::filesystem::remove_all(Environment::store(), ec);
        std::filesystem::create_directories(Environment::store());
        make_fixture();
        // The provider is loaded by its full path in the direct case, so no other copy on the
        // search path can be taken instead.
        HMODULE m = GetParam() == Way::Mapi32
                        ? LoadLibraryA("mapi32.dll")
                        : LoadLibraryA((program_directory() + "tbxmapi.dll").c_str());
        ASSERT_TRUE(api_.bind(m)) << "the Simple MAPI functions of the provider";
    }
    // Frees the library after each case, which also unloads it between cases if nothing else holds
    // it.
    void TearDown() override {
        if (api_.module) FreeLibrary(api_.module);
    }

    // Makes the entries oldest first; the tests expect MAPIFindNext to return them the other way
    // round. The checks count on these exact subjects, kinds and sizes, so a new entry in the
    // in-tray changes the lists in several tests.
    void make_fixture() {
        StoreMaker s(Environment::store());
        ASSERT_TRUE(s.ok());
        f_.protokoll = s.entry(UaFolderIntray, 2, 2, "Protokoll", false, "C=SE;A= ;P=ACME;S=Ek;");
        s.part(f_.protokoll, UaBodyIa5, "Hej\r\n");
        // The message type travels inside the subject: MAPIReadMail is expected to split "Rapport
        // <<IPM.Test>>" into the subject "Rapport" and the type "IPM.Test".
        f_.rapport =
            s.entry(UaFolderIntray, 2, 2, "Rapport <<IPM.Test>>", true, "C=SE;A= ;P=ACME;S=Ek;");
        s.recipient(f_.rapport, 0, kOwnAddress, "Anna");
        s.recipient(f_.rapport, 4, "C=SE;A= ;P=ACME;S=Chef;", "Chef"); // not for the caller
        s.recipient(f_.rapport, 1, "C=SE;A= ;P=ACME;S=Kopia;", "Kopia");
        // Lines end in LF alone here, so that the test sees the provider turn them into CR LF.
        s.part(f_.rapport, UaBodyIa5, "rad ett\nrad tva\n");
        f_.binary = pattern(3000, 1);
        s.part(f_.rapport, UaBodyBilateral, f_.binary);
        // A letter with the user's own address as sender, kept in the in-tray to show that
        // MAPIFindNext lists it and MAPIDeleteMail accepts it as well.
        f_.own = s.entry(UaFolderIntray, 2, 1, "Eget", false, kOwnAddress);
        s.part(f_.own, UaBodyIa5, "eget");
        // Made before "Vidare", whose second part needs its number. It lies in the folder for
        // forwarded letters, so it is not among those the walk finds.
        int32_t inner = s.entry(UaFolderForwarded, 2, 2, "Inre", false, "C=SE;A= ;P=ACME;S=Ek;");
        s.part(inner, UaBodyIa5, "inre text");
        f_.innerBinary = pattern(2500, 5);
        s.part(inner, UaBodyBilateral, f_.innerBinary);
        f_.vidare = s.entry(UaFolderIntray, 2, 2, "Vidare", true, "C=SE;A= ;P=ACME;S=Ek;");
        s.part(f_.vidare, UaBodyIa5, "se nedan");
        s.part(f_.vidare, UaBodyIpm, "", inner);
        // A report is no letter: the walk is expected to pass over it and MAPIDeleteMail to refuse
        // it.
        f_.report = s.entry(UaFolderIntray, 1, 0, "Rapport om leverans", false, nullptr);
        // All handles are closed before the session ends and the provider opens the store.
        s.close_all();
        ASSERT_TRUE(s.ok());
    }

    // The default flag 0x8 makes a session that others can share, which calls with the handle 0
    // then use. Tests that want a session of their own pass 0. A failure is recorded, but the test
    // goes on with the handle 0.
    LHANDLE log_on(FLAGS flags = 0x8) {
        LHANDLE h = 0;
        EXPECT_EQ(
            api_.logon(0, const_cast<char*>(kUser), const_cast<char*>(kPassword), flags, 0, &h),
            SUCCESS_SUCCESS);
        return h;
    }
    // One MAPIFindNext call, whose result code goes to rc. The buffer starts as "x", so an id that
    // was left untouched can be told from an empty one; the returned text means something only
    // when rc is a success.
    std::string find(LHANDLE h, const char* type, const std::string& seed, FLAGS flags, ULONG* rc) {
        char id[64] = "x";
        *rc = api_.findNext(h, 0, const_cast<char*>(type), const_cast<char*>(seed.c_str()), flags,
                            0, id);
        return id;
    }
    // Follows the letters from the newest on by giving each id as the seed of the next call,
    // beginning with an empty seed. MAPI_E_NO_MESSAGES is the normal end. The limit of 20 is far
    // above the fixture's four letters, so reaching it means that the seed does not move on.
    std::vector<std::string> walk(LHANDLE h, const char* type, FLAGS flags) {
        std::vector<std::string> ids;
        std::string seed;
        for (int n = 0; n < 20; ++n) {
            ULONG rc = 0;
            std::string id = find(h, type, seed, flags, &rc);
            if (rc == MAPI_E_NO_MESSAGES) return ids;
            EXPECT_EQ(rc, SUCCESS_SUCCESS);
            if (rc) return ids;
            ids.push_back(id);
            seed = id;
        }
        ADD_FAILURE() << "the walk does not end";
        return ids;
    }
    // Message ids are the store's entry numbers in decimal, which lets the tests build an id from
    // the fixture and turn one back with atoi.
    static std::string id(int32_t refno) { return std::to_string(refno); }

    // The provider's own module, however it was loaded.
    HMODULE provider() const {
        // Through mapi32.dll the bound module is not the provider, so it is looked up by name.
        // That works once a call has made mapi32.dll load it; the tests log on before they ask.
        return GetParam() == Way::Direct ? api_.module : GetModuleHandleA("tbxmapi.dll");
    }

    Api api_;
    Fixture f_;
};

// Counts the references of one shared session: three log-ons give the same handle, two log-offs
// leave one reference that still serves a search, the third ends the session and the fourth finds
// nothing. The name "ANNA" shows that the user is matched without regard to case.
TEST_P(SimpleMapi, SharedLogOnsOfOneUserShareOneSessionUntilTheLastLogOff) {
    LHANDLE first = log_on();
    LHANDLE second = 0;
    ASSERT_EQ(
        api_.logon(0, const_cast<char*>("ANNA"), const_cast<char*>(kPassword), 0x8, 0, &second),
        SUCCESS_SUCCESS);
    EXPECT_EQ(second, first);
    // An empty name takes the default shared session.
    LHANDLE third = 0;
    ASSERT_EQ(api_.logon(0, nullptr, nullptr, 0, 0, &third), SUCCESS_SUCCESS);
    EXPECT_EQ(third, first);
    // Three references become two here and one on the next line, so the search that follows must
    // still succeed.
    EXPECT_EQ(api_.logoff(first, 0, 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(api_.logoff(first, 0, 0, 0), SUCCESS_SUCCESS);
    ULONG rc = 0;
    find(first, "", "", 0, &rc);
    EXPECT_EQ(rc, SUCCESS_SUCCESS) << "one reference is still held";
    EXPECT_EQ(api_.logoff(first, 0, 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(api_.logoff(first, 0, 0, 0), MAPI_E_INVALID_SESSION);

    // A session held twice ends at once with the flag 1.
    LHANDLE a = log_on(), b = log_on();
    EXPECT_EQ(a, b);
    // Two references are held, yet one log-off with this flag ends the session, so the plain
    // log-off after it is refused.
    EXPECT_EQ(api_.logoff(a, 0, 0x00000001 /* end the shared session */, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(api_.logoff(a, 0, 0, 0), MAPI_E_INVALID_SESSION);
}

// Covers a wrong password, an unknown name and a new session without a name. None of the calls
// allows a dialog, so each must fail at once.
TEST_P(SimpleMapi, ALogOnWithAWrongPasswordOrAnUnknownUserFails) {
    struct Case {
        const char *name, *password;
        FLAGS flags;
        ULONG result;
    } cases[] = {
        {kUser, "fel", 0, MAPI_E_LOGIN_FAILURE},
        {"Okand", kPassword, 0, MAPI_E_LOGIN_FAILURE},
        {nullptr, nullptr, MAPI_NEW_SESSION | 0x10, MAPI_E_LOGIN_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        // A value that is neither zero nor a real handle: only a provider that clears the handle
        // on failure passes the check for 0 below.
        LHANDLE h = 12345;
        EXPECT_EQ(
            api_.logon(0, const_cast<char*>(c.name), const_cast<char*>(c.password), c.flags, 0, &h),
            c.result);
        EXPECT_EQ(h, 0u);
    }
    LHANDLE h = 0;
    // The last but one argument is the reserved one. A value other than 0 is refused as a general
    // failure, while a null place for the handle counts as a failed log-on.
    EXPECT_EQ(api_.logon(0, const_cast<char*>(kUser), const_cast<char*>(kPassword), 0, 1, &h),
              MAPI_E_FAILURE);
    EXPECT_EQ(api_.logon(0, const_cast<char*>(kUser), const_cast<char*>(kPassword), 0, 0, nullptr),
              MAPI_E_LOGIN_FAILURE);
}

// Neither the report nor the forwarded letter shows up in the lists. The type may be given whole
// or in part, as "IPM.Test" and "Test" both match, but "test" does not, so case counts.
TEST_P(SimpleMapi, FindNextWalksNewestFirstByTypeAndUnreadOnly) {
    LHANDLE h = log_on(0);
    EXPECT_EQ(walk(h, "", 0), (std::vector<std::string>{id(f_.vidare), id(f_.own), id(f_.rapport),
                                                        id(f_.protokoll)}));
    EXPECT_EQ(walk(h, "", MAPI_UNREAD_ONLY),
              (std::vector<std::string>{id(f_.vidare), id(f_.rapport)}));
    EXPECT_EQ(walk(h, "IPM.Test", 0), (std::vector<std::string>{id(f_.rapport)}));
    EXPECT_EQ(walk(h, "Test", 0), (std::vector<std::string>{id(f_.rapport)}));
    EXPECT_EQ(walk(h, "test", 0), (std::vector<std::string>{}));
    ULONG rc = 0;
    // The oldest letter as the seed has nothing after it, which ends the walk; a seed that is no
    // entry number is an error of another kind.
    find(h, "", id(f_.protokoll), 0, &rc);
    EXPECT_EQ(rc, MAPI_E_NO_MESSAGES);
    find(h, "", "nonsense", 0, &rc);
    EXPECT_EQ(rc, MAPI_E_INVALID_MESSAGE);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
}

// Reads one letter three times, and the order is part of the test: a peek must leave it unread,
// the real read still reports it as unread but marks it read, and the last read then finds the
// flag gone.
TEST_P(SimpleMapi, ReadMailGivesOneBlockAndTheStoredPartsAsFiles) {
    LHANDLE h = log_on(0);
    lpMapiMessage m = nullptr;
    // The string from id() lives until the end of the whole expression, so its pointer is good for
    // the call.
    ASSERT_EQ(api_.readMail(h, 0, const_cast<char*>(id(f_.rapport).c_str()), MAPI_PEEK, 0, &m),
              SUCCESS_SUCCESS);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->lpszSubject, "Rapport");
    EXPECT_STREQ(m->lpszMessageType, "IPM.Test");
    EXPECT_EQ(m->flFlags & MAPI_UNREAD, static_cast<FLAGS>(MAPI_UNREAD));
    // A date in MAPI's form YYYY/MM/DD HH:MM takes 10 + 1 + 5 = 16 characters.
    EXPECT_EQ(std::strlen(m->lpszDateReceived), 16u);
    ASSERT_NE(m->lpOriginator, nullptr);
    EXPECT_EQ(m->lpOriginator->ulRecipClass, static_cast<ULONG>(MAPI_ORIG));
    EXPECT_STREQ(m->lpOriginator->lpszAddress, "S=Ek;P=ACME;A= ;C=SE;"); // form 1 of the encoder
    // Three recipients are stored, and the one of kind 4 is left out.
    ASSERT_EQ(m->nRecipCount, 2u) << "the authorising user is not the caller's";
    EXPECT_EQ(m->lpRecips[0].ulRecipClass, static_cast<ULONG>(MAPI_TO));
    EXPECT_STREQ(m->lpRecips[0].lpszName, "Anna");
    EXPECT_EQ(m->lpRecips[1].ulRecipClass, static_cast<ULONG>(MAPI_CC));
    EXPECT_STREQ(m->lpRecips[1].lpszName, "Kopia");
    EXPECT_STREQ(m->lpszNoteText, "rad ett\r\nrad tva\r\n");
    ASSERT_EQ(m->nFileCount, 1u);
    // Copied out before the block is freed, because the path lies inside it. The file itself
    // belongs to the caller and is deleted after the free.
    std::string path = m->lpFiles[0].lpszPathName;
    EXPECT_EQ(read_file(path), f_.binary);
    EXPECT_NE(path.find("MAP"), std::string::npos);
    // The pattern's first bytes match no line of DOCMAGIC, and such a binary part gets the
    // extension .BIN.
    EXPECT_EQ(path.substr(path.size() - 4), ".BIN");
    EXPECT_EQ(api_.freeBuffer(m), SUCCESS_SUCCESS);
    DeleteFileA(path.c_str());

    // Peeked: still unread. Read: unread reported once, then read.
    ULONG rc = 0;
    EXPECT_EQ(find(h, "IPM.Test", "", MAPI_UNREAD_ONLY, &rc), id(f_.rapport));
    ASSERT_EQ(
        api_.readMail(h, 0, const_cast<char*>(id(f_.rapport).c_str()), MAPI_SUPPRESS_ATTACH, 0, &m),
        SUCCESS_SUCCESS);
    // The flag tells the state before this read, so the letter still counts as unread here
    // although the search below no longer finds it.
    EXPECT_EQ(m->flFlags & MAPI_UNREAD, static_cast<FLAGS>(MAPI_UNREAD));
    EXPECT_EQ(m->nFileCount, 0u);
    EXPECT_EQ(m->lpFiles, nullptr);
    api_.freeBuffer(m);
    find(h, "IPM.Test", "", MAPI_UNREAD_ONLY, &rc);
    EXPECT_EQ(rc, MAPI_E_NO_MESSAGES);

    // Envelope only: no note, no files, and no count without an array.
    ASSERT_EQ(
        api_.readMail(h, 0, const_cast<char*>(id(f_.rapport).c_str()), MAPI_ENVELOPE_ONLY, 0, &m),
        SUCCESS_SUCCESS);
    EXPECT_EQ(m->lpszNoteText, nullptr);
    EXPECT_EQ(m->nFileCount, 0u);
    EXPECT_EQ(m->lpFiles, nullptr);
    EXPECT_EQ(m->flFlags & MAPI_UNREAD, 0u);
    api_.freeBuffer(m);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
}

// "Vidare" holds a text and a forwarded message of two parts. Normally its own text is the note
// and the two inner parts become files; with MAPI_BODY_AS_FILE its text becomes a file as well,
// which makes three.
TEST_P(SimpleMapi, AForwardedMessageGivesItsOwnPartsAsFiles) {
    LHANDLE h = log_on(0);
    lpMapiMessage m = nullptr;
    ASSERT_EQ(api_.readMail(h, 0, const_cast<char*>(id(f_.vidare).c_str()), 0, 0, &m),
              SUCCESS_SUCCESS);
    EXPECT_STREQ(m->lpszNoteText, "se nedan");
    // The subject carries no type between double brackets, so there is none to report.
    EXPECT_EQ(m->lpszMessageType, nullptr);
    ASSERT_EQ(m->nFileCount, 2u);
    std::string text = m->lpFiles[0].lpszPathName, bin = m->lpFiles[1].lpszPathName;
    EXPECT_EQ(read_file(text), "inre text");
    EXPECT_EQ(text.substr(text.size() - 4), ".TXT");
    EXPECT_EQ(read_file(bin), f_.innerBinary);
    // The file name is the last piece of the path name, which the test cuts off after the last
    // backslash.
    EXPECT_STREQ(m->lpFiles[1].lpszFileName, bin.substr(bin.find_last_of('\\') + 1).c_str());
    api_.freeBuffer(m);
    DeleteFileA(text.c_str());
    DeleteFileA(bin.c_str());

    // Body as file: every part of the flattened list.
    ASSERT_EQ(
        api_.readMail(h, 0, const_cast<char*>(id(f_.vidare).c_str()), MAPI_BODY_AS_FILE, 0, &m),
        SUCCESS_SUCCESS);
    EXPECT_EQ(m->lpszNoteText, nullptr);
    ASSERT_EQ(m->nFileCount, 3u);
    EXPECT_EQ(read_file(m->lpFiles[0].lpszPathName), "se nedan");
    // The files are deleted while the block still exists, as their names are read from it.
    for (ULONG i = 0; i < m->nFileCount; ++i)
        DeleteFileA(m->lpFiles[i].lpszPathName);
    api_.freeBuffer(m);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
}

TEST_P(SimpleMapi, BadIdsAndForeignBlocksAreRefusedWithoutHarm) {
    LHANDLE h = log_on(0);
    // The list holds an empty id, text, zero, a number no entry has, 4294967296 (2 to the 32nd,
    // which becomes 0 if cut to 32 bits) and a null pointer.
    const char* bad[] = {"", "abc", "0", "99999", "4294967296", nullptr};
    for (const char* b : bad) {
        SCOPED_TRACE(b ? b : "(null)");
        // The pointer starts as 1, so the check below can tell that a failed call left it alone
        // and did not write a null.
        lpMapiMessage m = reinterpret_cast<lpMapiMessage>(0x1);
        EXPECT_EQ(api_.readMail(h, 0, const_cast<char*>(b), 0, 0, &m), MAPI_E_FAILURE);
        EXPECT_EQ(m, reinterpret_cast<lpMapiMessage>(0x1)) << "nothing handed out";
        EXPECT_EQ(api_.deleteMail(h, 0, const_cast<char*>(b), 0, 0), MAPI_E_FAILURE);
    }
    // Wine's mapi32.dll frees buffers itself: only the provider's own
    // MAPIFreeBuffer can tell a block it never gave.
    if (GetParam() == Way::Direct) {
        // An address that was certainly not handed out by the provider, but can be looked at
        // without harm.
        int local = 0;
        EXPECT_EQ(api_.freeBuffer(&local), MAPI_E_FAILURE);
    }
    EXPECT_EQ(api_.freeBuffer(nullptr), SUCCESS_SUCCESS);
    // Breaks two rules in one call: the reserved argument is 1 and there is no place for the
    // message.
    EXPECT_EQ(api_.readMail(h, 0, const_cast<char*>(id(f_.rapport).c_str()), 0, 1, nullptr),
              MAPI_E_FAILURE);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
}

TEST_P(SimpleMapi, DeleteMailRemovesLettersOnly) {
    LHANDLE h = log_on(0);
    EXPECT_EQ(api_.deleteMail(h, 0, const_cast<char*>(id(f_.report).c_str()), 0, 0),
              MAPI_E_FAILURE);
    // The flag bit in this call is not meant to keep the letter from being deleted.
    EXPECT_EQ(api_.deleteMail(h, 0, const_cast<char*>(id(f_.protokoll).c_str()), 0x08000000, 0),
              SUCCESS_SUCCESS);
    EXPECT_EQ(walk(h, "", 0),
              (std::vector<std::string>{id(f_.vidare), id(f_.own), id(f_.rapport)}));
    lpMapiMessage m = nullptr;
    EXPECT_EQ(api_.readMail(h, 0, const_cast<char*>(id(f_.protokoll).c_str()), 0, 0, &m),
              MAPI_E_FAILURE);
    // A letter sent by the user can be deleted like a received one; the class decides, not the
    // sender.
    EXPECT_EQ(api_.deleteMail(h, 0, const_cast<char*>(id(f_.own).c_str()), 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    // The report is still in the store.
    UaSession* ua = UaInit();
    // The provider's session has ended above, and the library now opens the store directly. The
    // user has to be opened before an entry of the store can be.
    std::string store = Environment::store();
    UaAttr where{UaAttrLmsPath, store.data(), 0, nullptr};
    ASSERT_EQ(UaWAttr(ua, 0, 1, &where), 0u);
    UaHandle user = 0, e = 0;
    ASSERT_EQ(UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessRead), 0u);
    EXPECT_EQ(UaOpen(ua, &e, UaKindEntry, f_.report, 0, UaAccessRead), 0u);
    if (e) UaClose(ua, &e);
    UaClose(ua, &user);
    UaExit(ua);
}

// One shared session serves all lookups through the handle 0. Once it is logged off, the same call
// fails, because no log-on dialog is allowed to replace it.
TEST_P(SimpleMapi, ResolveNameFindsShortNamesAndListsAndReportsUnknownOnes) {
    LHANDLE h = log_on();
    struct Case {
        const char* name;
        ULONG result;
        const char* address;
    } cases[] = {
        {"bo", SUCCESS_SUCCESS, "C=SE;A= ;P=ACME;S=Ek;"},
        {"team", SUCCESS_SUCCESS, "bo,web"},
        {"nobody", MAPI_E_UNKNOWN_RECIPIENT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lpMapiRecipDesc r = nullptr;
        // The handle 0 takes the shared session.
        ASSERT_EQ(api_.resolveName(0, 0, const_cast<char*>(c.name), 0, 0, &r), c.result);
        // An unknown name must leave the pointer null, and there is then nothing to free.
        if (!c.address) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->lpszName, c.name);
        EXPECT_STREQ(r->lpszAddress, c.address);
        // The entry id is the name itself: it points at the same bytes, and its size leaves out
        // the terminating zero.
        EXPECT_EQ(r->lpEntryID, static_cast<void*>(r->lpszName));
        EXPECT_EQ(r->ulEIDSize, std::strlen(c.name));
        EXPECT_EQ(api_.freeBuffer(r), SUCCESS_SUCCESS);
        // The second free is tried on the provider alone, since it is the one that keeps track of
        // its blocks; mapi32.dll frees buffers itself.
        if (GetParam() == Way::Direct)
            EXPECT_EQ(api_.freeBuffer(r), MAPI_E_FAILURE) << "a block is freed once";
    }
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
    lpMapiRecipDesc r = nullptr;
    EXPECT_EQ(api_.resolveName(0, 0, const_cast<char*>("bo"), 0, 0, &r), MAPI_E_LOGIN_FAILURE);
}

// Tries each function that takes a session with a handle that has ended, with the one after it and
// with two made-up ones. Zero is not in the list, because it stands for the shared session.
TEST_P(SimpleMapi, EveryCallWithAStaleOrMadeUpHandleIsAnInvalidSession) {
    LHANDLE stale = log_on(0);
    ASSERT_EQ(api_.logoff(stale, 0, 0, 0), SUCCESS_SUCCESS);
    const LHANDLE handles[] = {stale, stale + 1, static_cast<LHANDLE>(-1), 0x7FFF0000};
    for (LHANDLE h : handles) {
        SCOPED_TRACE(h);
        char id[64] = {};
        lpMapiMessage m = nullptr;
        lpMapiRecipDesc r = nullptr;
        MapiMessage msg{};
        MapiRecipDesc recip{};
        ULONG n = 0;
        char rid[64] = {};
        EXPECT_EQ(api_.findNext(h, 0, nullptr, nullptr, 0, 0, id), MAPI_E_INVALID_SESSION);
        EXPECT_EQ(api_.readMail(h, 0, const_cast<char*>("1"), 0, 0, &m), MAPI_E_INVALID_SESSION);
        EXPECT_EQ(api_.deleteMail(h, 0, const_cast<char*>("1"), 0, 0), MAPI_E_INVALID_SESSION);
        EXPECT_EQ(api_.resolveName(h, 0, const_cast<char*>("bo"), 0, 0, &r),
                  MAPI_E_INVALID_SESSION);
        EXPECT_EQ(api_.sendMail(h, 0, &msg, 0, 0), MAPI_E_INVALID_SESSION);
        EXPECT_EQ(api_.saveMail(h, 0, &msg, 0, 0, rid), MAPI_E_INVALID_SESSION);
        EXPECT_EQ(api_.address(h, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, &n, &r),
                  MAPI_E_INVALID_SESSION);
        EXPECT_EQ(api_.details(h, 0, &recip, 0, 0), MAPI_E_INVALID_SESSION);
        EXPECT_EQ(api_.logoff(h, 0, 0, 0), MAPI_E_INVALID_SESSION);
    }
}

// The three recipients show the accepted forms: a name alone, looked up in the address book, a
// name with an address under "X.400:", and an address alone under "X400:". After the log-off the
// test reads back from the store what was really written.
TEST_P(SimpleMapi, SendMailStoresAndSubmitsTheLetterWithItsRecipientsAndFiles) {
    std::string text = Environment::dir() + "notes.txt", bin = Environment::dir() + "data.bin";
    // Larger than the 4096 bytes that StoreReader takes at a time, so the part has to be put
    // together from several reads.
    const std::string binary = pattern(5000, 3);
    std::ofstream(text, std::ios::binary) << "anteckning\r\n";
    std::ofstream(bin, std::ios::binary) << binary;
    MapiRecipDesc recips[3] = {};
    recips[0].ulRecipClass = MAPI_TO;
    recips[0].lpszName = const_cast<char*>("bo");
    recips[1].ulRecipClass = MAPI_TO;
    recips[1].lpszName = const_cast<char*>("Berg");
    recips[1].lpszAddress = const_cast<char*>("X.400:C=SE;A=ADMD;S=Berg");
    recips[2].ulRecipClass = MAPI_CC;
    recips[2].lpszAddress = const_cast<char*>("X400:C=SE;A= ;P=ACME;S=Kopia;");
    MapiFileDesc files[2] = {};
    // The value -1 says that the file has no place of its own in the text.
    files[0].nPosition = static_cast<ULONG>(-1);
    files[0].lpszPathName = const_cast<char*>(text.c_str());
    files[1].nPosition = static_cast<ULONG>(-1);
    files[1].lpszPathName = const_cast<char*>(bin.c_str());
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Rapport");
    msg.lpszMessageType = const_cast<char*>("IPM.Test");
    msg.lpszNoteText = const_cast<char*>("Hej Bo\r\n");
    msg.flFlags = MAPI_RECEIPT_REQUESTED;
    msg.nRecipCount = 3;
    msg.lpRecips = recips;
    msg.nFileCount = 2;
    msg.lpFiles = files;

    LHANDLE h = log_on();
    // Has to exist before the letter is sent, as it counts only the broadcasts that arrive while
    // its window is there.
    BroadcastCounter broadcasts;
    ASSERT_EQ(api_.sendMail(0, 0, &msg, 0, 0), SUCCESS_SUCCESS) << "the shared session";
    EXPECT_EQ(broadcasts.count(), 1);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    StoreReader store;
    ASSERT_TRUE(store.ok());
    std::vector<int32_t> outtray = store.folder(UaFolderOuttray), send = store.folder(UaFolderSend);
    ASSERT_EQ(outtray.size(), 1u);
    // The same entry number must appear in both folders: a submitted letter is one entry filed in
    // the out-tray and in the folder for sending.
    EXPECT_EQ(send, outtray);
    StoreReader::Letter l = store.letter(outtray[0]);
    EXPECT_EQ(l.subject, "Rapport <<IPM.Test>>");
    // The store keeps the addresses in their "/" form.
    EXPECT_EQ(l.recipients,
              (std::vector<std::pair<int16_t, std::string>>{{0, "/S=Ek/P=ACME/A= /C=SE/"},
                                                            {0, "/S=Berg/A=ADMD/C=SE/"},
                                                            {1, "/S=Kopia/P=ACME/A= /C=SE/"}}));
    for (uint8_t f : l.recipientFlags)
        EXPECT_EQ(f, 0x12 | 0x04) << "receipt level Fel, receipt asked";
    // The note comes first and the files follow in the caller's order.
    ASSERT_EQ(l.parts.size(), 3u);
    EXPECT_EQ(l.parts[0].second, "Hej Bo\r\n");
    EXPECT_EQ(l.parts[1].second, "anteckning\r\n");
    EXPECT_EQ(l.parts[2].second, binary);
    DeleteFileA(text.c_str());
    DeleteFileA(bin.c_str());
}

// Each call has one thing wrong, and the letter must be refused as a whole: "bo" is known, but the
// unknown second recipient stops it. The look into the store at the end shows that none of the
// attempts left anything behind.
TEST_P(SimpleMapi, SendMailRefusesUnknownRecipientsAndStoresNothing) {
    MapiRecipDesc recips[2] = {};
    recips[0].ulRecipClass = MAPI_TO;
    recips[0].lpszName = const_cast<char*>("bo");
    recips[1].ulRecipClass = MAPI_CC;
    recips[1].lpszName = const_cast<char*>("nobody");
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Till ingen");
    msg.nRecipCount = 2;
    msg.lpRecips = recips;
    LHANDLE h = log_on(0);
    EXPECT_EQ(api_.sendMail(h, 0, &msg, 0, 0), MAPI_E_UNKNOWN_RECIPIENT);
    recips[1].lpszName = const_cast<char*>("FAX:0123/Smith"); // no form of that prefix
    EXPECT_EQ(api_.sendMail(h, 0, &msg, 0, 0), MAPI_E_UNKNOWN_RECIPIENT);
    msg.nRecipCount = 0;
    EXPECT_EQ(api_.sendMail(h, 0, &msg, 0, 0), MAPI_E_UNKNOWN_RECIPIENT);
    MapiFileDesc missing{};
    missing.lpszPathName = const_cast<char*>("C:\\no\\such\\file.txt");
    // With a count of 1 only "bo" is left, so the error can come from the missing file alone.
    msg.nRecipCount = 1;
    msg.nFileCount = 1;
    msg.lpFiles = &missing;
    EXPECT_EQ(api_.sendMail(h, 0, &msg, 0, 0), MAPI_E_ATTACHMENT_OPEN_FAILURE);
    EXPECT_EQ(api_.sendMail(h, 0, nullptr, 0, 0), MAPI_E_FAILURE);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
    StoreReader store;
    ASSERT_TRUE(store.ok());
    EXPECT_TRUE(store.folder(UaFolderOuttray).empty());
    // No shared session and no log-on dialog: nothing to send with.
    msg.nFileCount = 0;
    // The message could be sent by now; only the session is lacking.
    EXPECT_EQ(api_.sendMail(0, 0, &msg, 0, 0), MAPI_E_LOGIN_FAILURE);
}

// Saving needs no recipients. An empty id stores a new letter and returns its number; the id of a
// stored letter replaces it and returns another number. The out-tray must then hold the second one
// alone, and the folder for sending nothing.
TEST_P(SimpleMapi, SaveMailStoresUnsentAndReplacesTheMessageItNames) {
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Utkast");
    msg.lpszNoteText = const_cast<char*>("ett");
    LHANDLE h = log_on(0);
    char first[64] = "";
    ASSERT_EQ(api_.saveMail(h, 0, &msg, 0, 0, first), SUCCESS_SUCCESS);
    ASSERT_NE(first[0], '\0');
    msg.lpszNoteText = const_cast<char*>("två");
    char second[64] = {};
    // The id is both given and returned in the same buffer, so a copy is passed and the first id
    // stays for the comparison.
    std::strcpy(second, first);
    ASSERT_EQ(api_.saveMail(h, 0, &msg, 0, 0, second), SUCCESS_SUCCESS);
    EXPECT_STRNE(second, first);
    char bad[64] = "junk";
    EXPECT_EQ(api_.saveMail(h, 0, &msg, 0, 0, bad), MAPI_E_INVALID_MESSAGE);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    StoreReader store;
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store.folder(UaFolderOuttray), (std::vector<int32_t>{std::atoi(second)}));
    EXPECT_TRUE(store.folder(UaFolderSend).empty());
    StoreReader::Letter l = store.letter(std::atoi(second));
    EXPECT_EQ(l.subject, "Utkast");
    ASSERT_EQ(l.parts.size(), 1u);
    EXPECT_EQ(l.parts[0].second, "två\r\n"); // the last line ended
}

// Saves four files, reads them back through the provider and then looks at the stored parts. The
// GIF is stored with the text type, yet its bytes must come back unchanged; the executable and the
// unknown data are stored as binary parts.
TEST_P(SimpleMapi, AttachedFilesAreStoredAndReadByTheirDocumentTypes) {
    struct File {
        const char* name;
        std::string content;
        int32_t storedType;
        const char* readExtension;
    } files[] = {
        {"notes.txt", "anteckning\r\n", UaBodyIa5, ".TXT"},
        {"prog.exe", "MZ" + pattern(3000, 2), UaBodyBilateral, ".EXE"},
        {"bild.gif", "GIF89a" + pattern(100, 4), UaBodyIa5, ".GIF"},
        {"data.bin", pattern(2000, 3), UaBodyBilateral, ".BIN"},
    };
    MapiFileDesc descs[4] = {};
    std::vector<std::string> paths;
    for (const File& f : files) {
        paths.push_back(Environment::dir() + f.name);
        std::ofstream(paths.back(), std::ios::binary) << f.content;
    }
    // The pointers are taken in a second loop, after the vector has its final size: adding a path
    // may move the earlier strings and leave pointers to them invalid.
    for (size_t i = 0; i < 4; ++i) {
        descs[i].nPosition = static_cast<ULONG>(-1);
        descs[i].lpszPathName = const_cast<char*>(paths[i].c_str());
    }
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Typer");
    msg.lpszNoteText = const_cast<char*>("se bilagorna");
    msg.nFileCount = 4;
    msg.lpFiles = descs;
    LHANDLE h = log_on(0);
    char saved[64] = "";
    ASSERT_EQ(api_.saveMail(h, 0, &msg, 0, 0, saved), SUCCESS_SUCCESS);

    lpMapiMessage m = nullptr;
    ASSERT_EQ(api_.readMail(h, 0, saved, MAPI_PEEK, 0, &m), SUCCESS_SUCCESS);
    ASSERT_EQ(m->nFileCount, 4u);
    for (size_t i = 0; i < 4; ++i) {
        std::string path = m->lpFiles[i].lpszPathName;
        EXPECT_EQ(path.substr(path.size() - 4), files[i].readExtension) << files[i].name;
        EXPECT_EQ(read_file(path), files[i].content) << files[i].name;
        DeleteFileA(path.c_str());
    }
    api_.freeBuffer(m);

    // An empty file has no document type: nothing is stored.
    std::string empty = Environment::dir() + "tom.txt";
    // Opening and closing the stream is enough to make a file of no bytes.
    std::ofstream(empty, std::ios::binary).close();
    MapiFileDesc none{};
    none.nPosition = static_cast<ULONG>(-1);
    none.lpszPathName = const_cast<char*>(empty.c_str());
    msg.nFileCount = 1;
    msg.lpFiles = &none;
    char refused[64] = "";
    // The refusal covers the whole message, so the out-tray below lists only the letter saved
    // before.
    EXPECT_EQ(api_.saveMail(h, 0, &msg, 0, 0, refused), MAPI_E_FAILURE);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    StoreReader store;
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store.folder(UaFolderOuttray), (std::vector<int32_t>{std::atoi(saved)}));
    StoreReader::Letter l = store.letter(std::atoi(saved));
    // The note and four files make five parts, so file i is part i + 1.
    ASSERT_EQ(l.parts.size(), 5u);
    EXPECT_EQ(l.parts[0].first, UaBodyIa5);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(l.parts[i + 1].first, files[i].storedType) << files[i].name;
        EXPECT_EQ(l.parts[i + 1].second, files[i].content) << files[i].name;
    }
    for (const std::string& p : paths)
        DeleteFileA(p.c_str());
    DeleteFileA(empty.c_str());
}

// Goes through the dialog in three ways: given up, first with a wrong and then with the right
// password, and opened by a call that has no session. The new-session flag keeps a session that
// may be shared from answering in place of the dialog.
TEST_P(SimpleMapi, TheLogOnDialogAsksUntilTheUserIsKnownOrCancels) {
    const FLAGS ui = MAPI_LOGON_UI | MAPI_NEW_SESSION | 0x10 /* no kept name */;
    LHANDLE h = 12345;
    {
        DialogDriver cancel("Inloggning",
                            [](HWND w, bool) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); });
        ASSERT_TRUE(cancel.hooked());
        EXPECT_EQ(api_.logon(0, nullptr, nullptr, ui, 0, &h), MAPI_USER_ABORT);
    }
    EXPECT_EQ(h, 0u);

    // A wrong password shows why and keeps the dialog; the right one logs on.
    std::string boxText;
    int tries = 0;
    {
        // The error box has the dialog's caption, so isBox tells them apart. The first activation
        // tries "fel", the box is answered with OK, and the activation after it tries the right
        // password. Another activation would raise tries to 3 and fail the check below.
        DialogDriver person("Inloggning", [&](HWND w, bool isBox) {
            if (isBox) {
                boxText = DialogDriver::box_text(w);
                PostMessageA(w, WM_COMMAND, IDOK, 0);
                return;
            }
            if (++tries > 2) return; // the dialog is active again after a try
            // Control 16002 is the name field and 16003 the password field.
            SetDlgItemTextA(w, 16002, kUser);
            SetDlgItemTextA(w, 16003, tries == 1 ? "fel" : kPassword);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        });
        h = 0;
        EXPECT_EQ(api_.logon(0, nullptr, nullptr, ui, 0, &h), SUCCESS_SUCCESS);
    }
    EXPECT_EQ(tries, 2);
    EXPECT_NE(boxText.find("The user name and password do not match a user"), std::string::npos)
        << boxText;
    ASSERT_NE(h, 0u);
    ULONG rc = 0;
    find(h, "", "", 0, &rc);
    EXPECT_EQ(rc, SUCCESS_SUCCESS);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    // A call without a session logs on through the dialog for its own length.
    lpMapiRecipDesc r = nullptr;
    {
        DialogDriver again("Inloggning", [](HWND w, bool) {
            SetDlgItemTextA(w, 16002, kUser);
            SetDlgItemTextA(w, 16003, kPassword);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        });
        // The handle is 0 and no session is shared, so MAPI_LOGON_UI makes the call ask for one.
        // It is gone when the call returns, as the same lookup without the flag shows.
        EXPECT_EQ(api_.resolveName(0, 0, const_cast<char*>("bo"), MAPI_LOGON_UI, 0, &r),
                  SUCCESS_SUCCESS);
    }
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->lpszAddress, "C=SE;A= ;P=ACME;S=Ek;");
    api_.freeBuffer(r);
    EXPECT_EQ(api_.resolveName(0, 0, const_cast<char*>("bo"), 0, 0, &r), MAPI_E_LOGIN_FAILURE)
        << "the call's own session ended with it";
}

// The name and address shown are those the caller gave, while the plain text name comes from the
// FREEFORM part of the address book's entry for "kalle". No driver is active for the later calls,
// since they are refused without opening a dialog.
TEST_P(SimpleMapi, DetailsShowTheNameItsAddressAndThePlainTextName) {
    LHANDLE h = log_on(0);
    std::string name, address, plain;
    MapiRecipDesc recip{};
    recip.lpszName = const_cast<char*>("kalle");
    recip.lpszAddress = const_cast<char*>("C=SE;A= ;P=ACME;S=Ek;");
    {
        // The texts are copied while the dialog is open, because its fields are gone when the call
        // returns.
        DialogDriver person("MAPIDetaljer - Lokalt", [&](HWND w, bool) {
            char text[256] = {};
            GetDlgItemTextA(w, 101, text, sizeof text);
            name = text;
            GetDlgItemTextA(w, 102, text, sizeof text);
            address = text;
            GetDlgItemTextA(w, 103, text, sizeof text);
            plain = text;
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(api_.details(h, 0, &recip, 0, 0), SUCCESS_SUCCESS);
    }
    EXPECT_EQ(name, "kalle");
    EXPECT_EQ(address, "C=SE;A= ;P=ACME;S=Ek;");
    EXPECT_EQ(plain, "Kalle Ek");
    recip.lpszName = const_cast<char*>("nobody");
    EXPECT_EQ(api_.details(h, 0, &recip, 0, 0), MAPI_E_FAILURE);
    EXPECT_EQ(api_.details(h, 0, nullptr, 0, 0), MAPI_E_BAD_RECIPTYPE);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
}

// Starts with "Berg" as To. The presses add bo and kalle as Cc, then the members bo and web of
// "(team)" as Bcc, then web as To, which makes six rows. Two deletions from the end take away both
// rows of web, and four are left.
TEST_P(SimpleMapi, TheAddressBookReturnsTheNamesChosenWithTheirKinds) {
    LHANDLE h = log_on(0);
    MapiRecipDesc initial{};
    initial.ulRecipClass = MAPI_TO;
    initial.lpszName = const_cast<char*>("Berg");
    initial.lpszAddress = const_cast<char*>("C=SE;A=ADMD;S=Berg");
    std::string caption;
    ULONG count = 0;
    lpMapiRecipDesc chosen = nullptr;
    {
        DialogDriver person("Välj mottagare", [&](HWND w, bool) {
            caption = DialogDriver::text_of(w);
            HWND list = GetDlgItem(w, 402);
            auto pick = [list](const char* name) {
                // The search is sent, because its index is needed at once; starting at -1 it
                // covers the whole list. The selection is posted and so takes its place in the
                // queue between the button presses, each of which must see its own choice.
                LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(name));
                PostMessageA(list, LB_SETSEL, TRUE, at);
            };
            pick("bo");
            pick("kalle");
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(2305, BN_CLICKED), 0); // "&Kopia"
            pick("(team)");                                               // a list, under its key
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(2306, BN_CLICKED), 0); // "&Dold kopia"
            // Del on the last row, chosen after a press: the row before it is
            // chosen then, and a second Del removes that one too.
            pick("web");
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(2304, BN_CLICKED), 0); // "&Till"
            HWND table = GetDlgItem(w, 1000);
            PostMessageA(table, WM_KEYDOWN, VK_DELETE, 0);
            PostMessageA(table, WM_KEYDOWN, VK_DELETE, 0);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        });
        ASSERT_EQ(api_.address(h, 0, const_cast<char*>("Välj mottagare"), 0, nullptr, 1, &initial,
                               0, 0, &count, &chosen),
                  SUCCESS_SUCCESS);
    }
    EXPECT_EQ(caption, "Välj mottagare");
    ASSERT_EQ(count, 4u);
    ASSERT_NE(chosen, nullptr);
    struct Row {
        ULONG cls;
        const char *name, *address;
    } rows[] = {
        {MAPI_TO, "Berg", "C=SE;A=ADMD;S=Berg"},
        {MAPI_CC, "bo", "C=SE;A= ;P=ACME;S=Ek;"},
        {MAPI_CC, "kalle", "C=SE;A= ;P=ACME;S=Ek;FREEFORM=Kalle Ek;"},
        {MAPI_BCC, "bo", "C=SE;A= ;P=ACME;S=Ek;"},
    };
    for (ULONG i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chosen[i].ulRecipClass, rows[i].cls);
        // The list itself is not returned: its members stand as rows under their own names and
        // addresses.
        EXPECT_STREQ(chosen[i].lpszName, rows[i].name);
        EXPECT_STREQ(chosen[i].lpszAddress, rows[i].address);
        EXPECT_EQ(chosen[i].lpEntryID, static_cast<void*>(chosen[i].lpszName));
    }
    EXPECT_EQ(api_.freeBuffer(chosen), SUCCESS_SUCCESS);

    // Cancelled: nothing chosen.
    {
        DialogDriver cancel("Adressbok",
                            [](HWND w, bool) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); });
        // Both results hold something else before the call (count is still 4), so the checks show
        // that giving up resets them. A null caption gives the dialog its own, "Adressbok".
        chosen = reinterpret_cast<lpMapiRecipDesc>(0x1);
        EXPECT_EQ(api_.address(h, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, &count, &chosen),
                  MAPI_USER_ABORT);
    }
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(chosen, nullptr);
    // Confirmed with no rows: no list.
    {
        // OK on an empty table is a success without a list, unlike Cancel.
        DialogDriver none("Adressbok", [](HWND w, bool) { PostMessageA(w, WM_COMMAND, IDOK, 0); });
        EXPECT_EQ(api_.address(h, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, &count, &chosen),
                  SUCCESS_SUCCESS);
    }
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
}

// The compose dialog on a caller's message: what the caller gave is shown,
// what the person changes is stored, and a name the address book lacks
// keeps the dialog open with the error.
TEST_P(SimpleMapi, TheComposeDialogStoresWhatThePersonCompletes) {
    // Four letters are begun on one shared session: one completed and sent, one with a subject
    // only that is closed, one from MAPISendDocuments with a corrected recipient and one kept as a
    // draft. The store is read at the end, so its folders must show all of them together.
    std::string bin = Environment::dir() + "bilaga.bin";
    const std::string binary = pattern(4000, 7);
    std::ofstream(bin, std::ios::binary) << binary;
    MapiRecipDesc recips[2] = {};
    recips[0].ulRecipClass = MAPI_TO;
    recips[0].lpszName = const_cast<char*>("bo");
    recips[1].ulRecipClass = MAPI_CC;
    recips[1].lpszName = const_cast<char*>("Berg");
    recips[1].lpszAddress = const_cast<char*>("X.400:C=SE;A=ADMD;S=Berg");
    MapiFileDesc file{};
    file.nPosition = static_cast<ULONG>(-1);
    file.lpszPathName = const_cast<char*>(bin.c_str());
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Rapport");
    msg.lpszMessageType = const_cast<char*>("IPM.Test");
    msg.lpszNoteText = const_cast<char*>("Hej");
    msg.nRecipCount = 2;
    msg.lpRecips = recips;
    msg.nFileCount = 1;
    msg.lpFiles = &file;
    LHANDLE h = log_on(); // shared: MAPISendDocuments logs on to it
    BroadcastCounter broadcasts;

    // Opened on two recipients: the first name and " + 1"; the body
    // completed, then sent.
    std::string toField, subjectField, fileButton;
    {
        DialogDriver person("Rapport <<IPM.Test>>", [&](HWND w, bool isBox) {
            if (isBox) { // a failure: shown, then given up
                ADD_FAILURE() << DialogDriver::box_text(w);
                PostMessageA(w, WM_COMMAND, IDOK, 0);
                // Gives up the dialog behind the box as well, as the call under test would
                // otherwise not return.
                PostMessageA(GetParent(w), WM_COMMAND, IDCANCEL, 0);
                return;
            }
            // Control 105 is the To field, 101 the subject, 103 the body and 3000 the first
            // attachment button.
            toField = DialogDriver::text_of(GetDlgItem(w, 105));
            subjectField = DialogDriver::text_of(GetDlgItem(w, 101));
            fileButton = DialogDriver::text_of(GetDlgItem(w, 3000));
            SetWindowTextA(GetDlgItem(w, 103), "Hej Bo,\r\nse bilagan.");
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), 0); // "Till &utkorg"
        });
        ASSERT_TRUE(person.hooked());
        EXPECT_EQ(api_.sendMail(h, 0, &msg, MAPI_DIALOG, 0), SUCCESS_SUCCESS);
    }
    EXPECT_EQ(toField, "bo + 1");
    EXPECT_EQ(subjectField, "Rapport <<IPM.Test>>");
    EXPECT_EQ(fileButton, "bilaga.bin");
    EXPECT_EQ(broadcasts.count(), 1);

    // Only a subject: closing asks nothing and stores nothing.
    MapiMessage bare{};
    bare.lpszSubject = const_cast<char*>("Bara rubrik");
    // Counts the question boxes, of which there must be none: a subject alone is not worth asking
    // about.
    int boxes = 0;
    {
        DialogDriver person("Bara rubrik", [&](HWND w, bool isBox) {
            if (isBox) {
                ++boxes;
                PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            PostMessageA(w, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(api_.sendMail(h, 0, &bare, MAPI_DIALOG, 0), MAPI_USER_ABORT);
    }
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(broadcasts.count(), 1);

    // MAPISendDocuments: two paths, the second unnamed. A typed name the
    // address book lacks shows the error and the dialog stays with the
    // typed text; typed names that it knows are stored as the recipients.
    std::string text = Environment::dir() + "notes.txt";
    std::ofstream(text, std::ios::binary) << "anteckning\r\n";
    // Both lists use ";" as their separator. The second name is empty, and the button is expected
    // to show the last part of the path, "bilaga.bin".
    std::string paths = text + ";" + bin, names = "notes.txt;";
    std::vector<std::string> errors;
    std::string keptText, secondButton;
    bool focusKept = false;
    {
        // A timer procedure gets no pointer from its caller, and a lambda without captures can use
        // static variables only. They are assigned again below because the initialisers run once,
        // while the case runs once for each Way.
        static HWND dialog = nullptr;
        static std::string* kept = nullptr;
        static bool* focus = nullptr;
        dialog = nullptr;
        kept = &keptText;
        focus = &focusKept;
        // Once the error box is gone and the dialog has taken the focus back.
        static HWND box = nullptr;
        static int waits = 0;
        box = nullptr;
        waits = 0;
        static const TIMERPROC afterBox = [](HWND, UINT, UINT_PTR timer, DWORD) {
            // The timer comes back until the error box is destroyed, up to 500 times, since the
            // focus returns to the dialog only after that.
            if (IsWindow(box) && ++waits < 500) return; // the box is still there
            KillTimer(nullptr, timer);
            HWND to = GetDlgItem(dialog, 105);
            *focus = GetFocus() == to;
            *kept = DialogDriver::text_of(to);
            // Two recipients in one field, separated by a comma: a name from the address book and
            // an address under its prefix.
            SetWindowTextA(to, "kalle, X400:C=SE;A=ADMD;S=Berg");
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), 0);
        };
        DialogDriver person("Skrivfönster:", [&](HWND w, bool isBox) {
            if (isBox) {
                errors.push_back(DialogDriver::box_text(w));
                box = w;
                PostMessageA(w, WM_COMMAND, IDOK, 0);
                // The first error is expected and starts the timer that corrects the field. Any
                // further one cancels the dialog, so that a wrong turn ends in a failed check and
                // not in a hang.
                if (errors.size() == 1)
                    SetTimer(nullptr, 0, 0, afterBox);
                else
                    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            if (dialog) return; // active again after the box
            dialog = w;
            secondButton = DialogDriver::text_of(GetDlgItem(w, 3001));
            // A name that the address book lacks, typed so that sending fails the first time.
            SetWindowTextA(GetDlgItem(w, 105), "nobody");
            SetWindowTextA(GetDlgItem(w, 101), "Dokument");
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), 0);
        });
        EXPECT_EQ(api_.sendDocuments(0, const_cast<char*>(";"), const_cast<char*>(paths.c_str()),
                                     const_cast<char*>(names.c_str()), 0),
                  SUCCESS_SUCCESS);
    }
    ASSERT_EQ(errors.size(), 1u) << errors.back();
    EXPECT_NE(errors[0].find("nobody"), std::string::npos) << errors[0];
    EXPECT_EQ(keptText, "nobody");
    EXPECT_TRUE(focusKept) << "the focus back in the To field";
    EXPECT_EQ(secondButton, "bilaga.bin");
    // One broadcast for each letter sent so far; the refused attempt in between added none.
    EXPECT_EQ(broadcasts.count(), 2);

    // Closing a dialog with a body asks; Yes keeps the letter unsent.
    MapiMessage draft{};
    draft.lpszSubject = const_cast<char*>("Utkast");
    draft.lpszNoteText = const_cast<char*>("halvfärdigt");
    draft.nRecipCount = 1;
    // The array from the first letter is used again with a count of 1, so "bo" alone is taken.
    draft.lpRecips = recips;
    std::string question;
    {
        DialogDriver person("Utkast", [&](HWND w, bool isBox) {
            if (isBox) {
                question = DialogDriver::box_text(w);
                PostMessageA(w, WM_COMMAND, IDYES, 0);
                return;
            }
            // The dialog becomes active again after the question; by then the text is set, and a
            // second close is not posted.
            if (question.empty()) PostMessageA(w, WM_CLOSE, 0, 0);
        });
        // The caller still hears that the user gave up, because the draft was stored but not sent.
        EXPECT_EQ(api_.sendMail(h, 0, &draft, MAPI_DIALOG, 0), MAPI_USER_ABORT);
    }
    EXPECT_EQ(question, "Vill du spara meddelandet?");
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    StoreReader store;
    ASSERT_TRUE(store.ok());
    std::vector<int32_t> send = store.folder(UaFolderSend);
    ASSERT_EQ(send.size(), 2u);
    std::vector<int32_t> outtray = store.folder(UaFolderOuttray);
    ASSERT_EQ(outtray.size(), 3u);
    // The two sent letters come first in the out-tray and the draft, made last, is the third.
    EXPECT_EQ(std::vector<int32_t>(outtray.begin(), outtray.begin() + 2), send);
    StoreReader::Letter kept = store.letter(outtray[2]);
    EXPECT_EQ(kept.subject, "Utkast");
    EXPECT_EQ(kept.recipients,
              (std::vector<std::pair<int16_t, std::string>>{{0, "/S=Ek/P=ACME/A= /C=SE/"}}));
    ASSERT_EQ(kept.parts.size(), 1u);
    EXPECT_EQ(kept.parts[0].second, "halvfärdigt\r\n");
    StoreReader::Letter first = store.letter(send[0]);
    EXPECT_EQ(first.subject, "Rapport <<IPM.Test>>");
    EXPECT_EQ(first.recipients, (std::vector<std::pair<int16_t, std::string>>{
                                    {0, "/S=Ek/P=ACME/A= /C=SE/"}, {1, "/S=Berg/A=ADMD/C=SE/"}}));
    ASSERT_EQ(first.parts.size(), 2u);
    EXPECT_EQ(first.parts[0].second, "Hej Bo,\r\nse bilagan.\r\n");
    EXPECT_EQ(first.parts[1].second, binary);
    StoreReader::Letter docs = store.letter(send[1]);
    EXPECT_EQ(docs.subject, "Dokument");
    EXPECT_EQ(docs.recipients, (std::vector<std::pair<int16_t, std::string>>{
                                   {0, "/S=Ek/P=ACME/A= /C=SE/"}, {0, "/S=Berg/A=ADMD/C=SE/"}}));
    ASSERT_EQ(docs.parts.size(), 2u);
    EXPECT_EQ(docs.parts[0].second, "anteckning\r\n");
    EXPECT_EQ(docs.parts[1].second, binary);
    DeleteFileA(text.c_str());
    DeleteFileA(bin.c_str());
}

// Works several dialogs of the provider as a person would: each dialog or
// box that becomes active is handed to step with its caption, from inside
// the dialogs' own thread.
class PersonDriver {
  public:
    // again: the window was active before (a dialog it opened has closed).
    using Step = std::function<void(HWND window, const std::string& caption, bool again)>;
    // Unlike DialogDriver it does not wait for one caption but takes every dialog window of the
    // thread, so the step has to decide by the caption. Again a single object at a time, as the
    // hook procedure finds it through current_.
    explicit PersonDriver(Step step) : step_(std::move(step)) {
        current_ = this;
        hook_ = SetWindowsHookExA(WH_CBT, proc, nullptr, GetCurrentThreadId());
    }
    ~PersonDriver() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    bool hooked() const { return hook_ != nullptr; }

  private:
    static LRESULT CALLBACK proc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE && current_) {
            HWND w = reinterpret_cast<HWND>(wParam);
            char cls[16] = {};
            GetClassNameA(w, cls, sizeof cls);
            // "#32770" is the window class of dialogs and message boxes. A longer class name is
            // cut by the buffer and does not match.
            if (std::strcmp(cls, "#32770") == 0) {
                // insert() reports whether the window was new, so a second activation of the same
                // window arrives as again.
                bool again = !current_->active_.insert(w).second;
                current_->step_(w, DialogDriver::text_of(w), again);
            }
        }
        // A destroyed window is forgotten, since the system may give the same handle value to a
        // later dialog, which would then pass as seen before.
        if (code == HCBT_DESTROYWND && current_)
            current_->active_.erase(reinterpret_cast<HWND>(wParam));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline PersonDriver* current_ = nullptr;
    Step step_;
    std::set<HWND> active_;
    HHOOK hook_ = nullptr;
};

// Reads the list of another window's control within this process, at most 100 entries of fewer
// than 256 bytes.
std::vector<std::string> list_items(HWND list) {
    std::vector<std::string> items;
    LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n && i < 100; ++i) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// One row of the table control: the cells joined by tabs, and the two data words kept with the
// row. In the rows checked below, the upper half of word1 is the kind (0 To, 1 Cc, 2 Bcc) and the
// upper half of word2 the receipt choice.
struct TableRow {
    std::string text;
    uint32_t word1 = 0, word2 = 0;
    bool operator==(const TableRow&) const = default;
};
// Lets a failed comparison print the row. The words are shown in hexadecimal, where their two
// halves can be read apart; std::dec puts the stream back afterwards.
std::ostream& operator<<(std::ostream& out, const TableRow& r) {
    return out << "{" << r.text << ", " << std::hex << r.word1 << ", " << r.word2 << std::dec
               << "}";
}
// Takes a copy of the rows, so that tables from before and after a step can be compared when the
// dialog is gone.
std::vector<TableRow> table_rows(HWND table) {
    std::vector<TableRow> rows;
    LRESULT n = SendMessageA(table, TBL_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n && i < 100; ++i) {
        char text[1024] = {};
        SendMessageA(table, TBL_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        rows.push_back({text, static_cast<uint32_t>(SendMessageA(table, TBL_GETROWDATA, i, 0)),
                        static_cast<uint32_t>(SendMessageA(table, TBL_GETROWDATA2, i, 0))});
    }
    return rows;
}

// The forms file of the address-form cases: the provider reads the "EN"
// sections only.
class FormsFile {
  public:
    // %1 and %2 stand for the answers to Query1 and Query2: "0123" and "Smith" in the FAX form
    // give DD.FAX=0123 and S=Smith. The Swedish section is there to show that it is not offered.
    // Brev is the letter form, with a mail button, a subject and lines of text.
    FormsFile() {
        std::ofstream(path(), std::ios::binary)
            << "[SE.Content]\r\nSvensk=\r\n[SE.Svensk]\r\nPrefix=SV\r\nAddressString=S=%1;\r\n"
               "[EN.Content]\r\nFAX=\r\nBrev=\r\n"
               "[EN.FAX]\r\nHeading=Telefax\r\nQuery1.Prompt=Nummer\r\nQuery2.Prompt=Namn\r\n"
               "AddressString=C=SE;A= ;P=ACME;DD.FAX=%1;S=%2;\r\nPrefix=FAX\r\n"
               "HelpText=Nummer och namn\r\n"
               "[EN.Brev]\r\nHeading=Brevmall\r\nQuery1.Prompt=Namn\r\n"
               "AddressString=C=SE;A= ;P=ACME;S=%1;\r\nPrefix=BREV\r\nMailButton=1\r\n"
               "Subject=Till %1\r\nLine1=Hej %1!\r\nLine2=Mvh\r\n";
    }
    // Removed with the object, so that the other cases run without forms.
    ~FormsFile() { DeleteFileA(path().c_str()); }
    static std::string path() { return Environment::dir() + "FORMS.INI"; }
};

// "&Ny adress...": the X.400 entry and an EN form each add a row; a short
// name given lands in the address book; a double click on a row edits it
// in the O/R-name dialog and puts it back in its place; what was chosen
// is what is stored and sent.
TEST_P(SimpleMapi, NewAddressesAndEditedRowsOfTheComposeDialogAreSent) {
    // The steps run inside one MAPISendMail call: a new X.400 address, a new FAX address, an edit
    // of the first row, then sending. What the dialogs show is gathered on the way and checked
    // after the call has returned.
    FormsFile forms;
    LHANDLE h = log_on();
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Nya adresser");
    msg.lpszNoteText = const_cast<char*>("Hej");
    static HWND compose = nullptr;
    compose = nullptr;
    HelpWindow help(nullptr);
    ASSERT_TRUE(help.ok());
    int composeTurn = 0, chooserTurn = 0, orNameTurn = 0, boxes = 0;
    std::map<int, LONG_PTR> procedures; // by the ordinal each dialog's should have
    std::vector<std::vector<std::string>> offered;
    std::vector<TableRow> afterNew, afterEdit;
    std::string editedGiven, editedShortName, faxHeading;
    LRESULT editedReceipts = -1;
    bool newAddressEnabled = false;
    {
        PersonDriver person([&](HWND w, const std::string& caption, bool again) {
            if (caption == "Nya adresser") {
                // A second window with the letter's subject as caption is an error box. It fails
                // the test and gives up the dialog too, so that the call returns.
                if (compose && w != compose) { // a box of the compose dialog: given up
                    ++boxes;
                    ADD_FAILURE() << DialogDriver::box_text(w);
                    PostMessageA(w, WM_COMMAND, IDOK, 0);
                    PostMessageA(compose, WM_COMMAND, IDCANCEL, 0);
                    return;
                }
                compose = w;
                // What comes next follows from the rows the dialog has.
                HWND table = GetDlgItem(w, 1006);
                LRESULT rows = SendMessageA(table, TBL_GETCOUNT, 0, 0);
                // composeTurn equals the number of rows only before the button was pressed for
                // that number, so repeated activations do not open the chooser twice: 0 rows at
                // turn 0, then 1 row at turn 1.
                if (rows < 2 && composeTurn == rows) {
                    ++composeTurn;
                    if (rows == 0)
                        newAddressEnabled = IsWindowEnabled(GetDlgItem(w, 1002)) != FALSE;
                    PostMessageA(w, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), 0);
                } else if (rows == 2 && composeTurn == 2) { // a double click on the first row
                    ++composeTurn;
                    afterNew = table_rows(table);
                    SendMessageA(table, TBL_SETCURSEL, 0, 0);
                    PostMessageA(w, WM_COMMAND, MAKEWPARAM(1006, TBLN_DBLCLK),
                                 reinterpret_cast<LPARAM>(table));
                } else if (rows == 2 && composeTurn == 3 && orNameTurn == 2) {
                    // The row is back once the edit has returned: then sent.
                    ++composeTurn;
                    static std::vector<TableRow>* edited = nullptr;
                    edited = &afterEdit;
                    // Posted through a timer so that it runs from the compose dialog's own loop,
                    // when the edit has written its row back. The letter is sent only after the
                    // rows have been copied.
                    static const TIMERPROC afterEditing = [](HWND, UINT, UINT_PTR timer, DWORD) {
                        KillTimer(nullptr, timer);
                        *edited = table_rows(GetDlgItem(compose, 1006));
                        PostMessageA(compose, WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), 0);
                    };
                    SetTimer(nullptr, 0, 0, afterEditing);
                }
                return;
            }
            if (again) return; // each dialog once, not again when one it opened has closed
            if (caption == "Adressmall") {
                HWND list = GetDlgItem(w, 1055);
                // The dialogs' procedures are kept by ordinal and compared with the exports after
                // the call.
                procedures[39] = GetWindowLongPtrA(w, DWLP_DLGPROC);
                offered.push_back(list_items(list));
                if (chooserTurn++ == 0) {
                    PostMessageA(list, LB_SETCURSEL, 0, 0); // "X.400"
                } else {
                    // F1 goes to the list before the choice, so the help request is made while the
                    // chooser is still open.
                    PostMessageA(list, WM_KEYDOWN, VK_F1, 0);
                    PostMessageA(list, LB_SETCURSEL, 1, 0); // "FAX"
                }
                PostMessageA(w, WM_COMMAND, IDOK, 0);
                return;
            }
            if (caption == "X.400-adress") {
                procedures[40] = GetWindowLongPtrA(w, DWLP_DLGPROC);
                // The first time the dialog is empty and gets filled; the second time it is opened
                // on the edited row, so its fields are read before two of them are changed.
                if (orNameTurn++ == 0) {
                    SetDlgItemTextA(w, 918, "Cia");
                    SetDlgItemTextA(w, 915, "Lind");
                    SetDlgItemTextA(w, 912, "ACME");
                    SetDlgItemTextA(w, 909, "ACME");
                    SetDlgItemTextA(w, 903, "SE");
                    SetDlgItemTextA(w, 968, "cia");
                    SendDlgItemMessageA(w, 2302, CB_SETCURSEL, 3, 0);             // "Alla"
                    PostMessageA(w, WM_COMMAND, MAKEWPARAM(2305, BN_CLICKED), 0); // "&Kopia"
                } else {
                    editedGiven = DialogDriver::text_of(GetDlgItem(w, 918));
                    editedShortName = DialogDriver::text_of(GetDlgItem(w, 968));
                    editedReceipts = SendDlgItemMessageA(w, 2302, CB_GETCURSEL, 0, 0);
                    SetDlgItemTextA(w, 915, "Lindqvist");
                    SetDlgItemTextA(w, 968, "cia2");
                    PostMessageA(w, WM_COMMAND, MAKEWPARAM(2304, BN_CLICKED), 0); // "&Till"
                }
                return;
            }
            if (caption == "Telefax") {
                faxHeading = caption;
                procedures[41] = GetWindowLongPtrA(w, DWLP_DLGPROC);
                // The fields 2201 and 2202 are the answers to the form's first and second
                // question.
                SetDlgItemTextA(w, 2201, "0123");
                SetDlgItemTextA(w, 2202, "Smith");
                PostMessageA(w, WM_COMMAND, MAKEWPARAM(2306, BN_CLICKED), 0); // "&Dold kopia"
                return;
            }
            // Any other dialog would keep the call waiting, so it is noted as a failure and
            // cancelled.
            if (!caption.empty() && caption != "Hjälp") {
                ADD_FAILURE() << "unexpected window " << caption << ": "
                              << DialogDriver::box_text(w);
                PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            }
        });
        ASSERT_TRUE(person.hooked());
        EXPECT_EQ(api_.sendMail(h, 0, &msg, MAPI_DIALOG, 0), SUCCESS_SUCCESS);
    }
    EXPECT_TRUE(newAddressEnabled);
    EXPECT_EQ(boxes, 0);
    // The letter form is offered only while the table has no rows.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], (std::vector<std::string>{"X.400", "FAX", "Brev"}));
    EXPECT_EQ(offered[1], (std::vector<std::string>{"X.400", "FAX"}));
    EXPECT_EQ(faxHeading, "Telefax");
    for (int ordinal : {39, 40, 41})
        EXPECT_EQ(procedures[ordinal],
                  reinterpret_cast<LONG_PTR>(GetProcAddress(provider(), MAKEINTRESOURCEA(ordinal))))
            << ordinal;
    // F1 in the chooser: its help topic.
    ASSERT_EQ(help.requests().size(), 1u);
    EXPECT_EQ(help.requests()[0].data, 31000);

    const std::string cia = "G=Cia;S=Lind;O=ACME;P=ACME;A= ;C=SE;";
    ASSERT_EQ(afterNew.size(), 2u);
    // 1u << 16 | 1 is 0x10001: Cc in the upper half. 3u << 16 is the receipt choice at index 3,
    // "Alla".
    EXPECT_EQ(afterNew[0], (TableRow{"Kopia\tcia\t" + cia, 1u << 16 | 1, 3u << 16}));
    // "Dold kopia" has ten characters, so its tab is at 10 and a search from 11 finds the second
    // one. The part up to and including that tab is compared whole, and the address after it only
    // in pieces.
    EXPECT_EQ(afterNew[1].text.substr(0, afterNew[1].text.find('\t', 11) + 1),
              "Dold kopia\tFAX:0123 Smith \t");
    std::string fax = afterNew[1].text.substr(afterNew[1].text.find('\t', 11) + 1);
    EXPECT_NE(fax.find("DDA:FAX=0123"), std::string::npos) << fax; // normalised
    EXPECT_NE(fax.find("S=Smith"), std::string::npos) << fax;
    EXPECT_EQ(afterNew[1].word1, 2u << 16 | 1);
    EXPECT_EQ(afterNew[1].word2, 1u << 16); // Notifications

    // Edited: the fields and receipts of the row (a new row keeps no short
    // name), back at index 0 with its receipt word and the short name given
    // in its fourth cell.
    EXPECT_EQ(editedGiven, "Cia");
    EXPECT_EQ(editedShortName, "");
    EXPECT_EQ(editedReceipts, 3);
    const std::string edited = "G=Cia;S=Lindqvist;O=ACME;P=ACME;A= ;C=SE;";
    ASSERT_EQ(afterEdit.size(), 2u);
    // Now To, so the upper half of word1 is 0 and the word is 1. The receipt choice is unchanged.
    EXPECT_EQ(afterEdit[0], (TableRow{"Till\tcia2\t" + edited + "\tcia2", 1, 3u << 16}));
    EXPECT_EQ(afterEdit[1], afterNew[1]);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    // The short names given, each with its address.
    const std::string book = Environment::dir() + "ADDRESS.INI";
    auto kept = [&book](const char* name) {
        char value[512] = {};
        GetPrivateProfileStringA("Addresses", name, "", value, sizeof value, book.c_str());
        return std::string(value);
    };
    // Editing with another short name adds an entry: "cia" keeps the first address and "cia2" has
    // the changed one.
    EXPECT_EQ(kept("cia"), cia);
    EXPECT_EQ(kept("cia2"), edited);

    StoreReader store;
    ASSERT_TRUE(store.ok());
    std::vector<int32_t> send = store.folder(UaFolderSend);
    ASSERT_EQ(send.size(), 1u);
    StoreReader::Letter letter = store.letter(send[0]);
    EXPECT_EQ(letter.subject, "Nya adresser");
    ASSERT_EQ(letter.recipients.size(), 2u);
    EXPECT_EQ(letter.recipients[0].first, 0);
    EXPECT_NE(letter.recipients[0].second.find("Lindqvist"), std::string::npos)
        << letter.recipients[0].second;
    EXPECT_EQ(letter.recipients[1].first, 2);
    EXPECT_NE(letter.recipients[1].second.find("Smith"), std::string::npos)
        << letter.recipients[1].second;
    // "Alla" from the O/R-name dialog; the form's row has the Notifications
    // level ("Fel").
    ASSERT_EQ(letter.recipientFlags.size(), 2u);
    // The mask 0x0B covers the bits 1, 2 and 8. "Alla" sets all three and the Notifications level
    // only 2, the same as 0x12 & 0x0B in the test of MAPISendMail.
    EXPECT_EQ(letter.recipientFlags[0] & 0x0B, 0x0B);
    EXPECT_EQ(letter.recipientFlags[1] & 0x0B, 0x02);
    // ADDRESS.INI is shared by all cases of the run, so both names are taken out again; a null
    // value deletes the key.
    for (const char* name : {"cia", "cia2"})
        WritePrivateProfileStringA("Addresses", name, nullptr, book.c_str());
}

// A letter form of an empty compose dialog writes its subject and body and
// sends at once with "Till utkorg"; OK with nothing chosen does nothing;
// editing a row that holds no O/R address, or with no row chosen, shows
// the error and changes nothing.
TEST_P(SimpleMapi, ALetterFormSendsAndRowsThatCannotBeEditedAreRefused) {
    // Has two parts on one session: a letter sent from a form, and a table whose single row cannot
    // be edited. The static handles are cleared by hand, as the case runs once for each Way.
    FormsFile forms;
    LHANDLE h = log_on();
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Formular");
    static HWND compose = nullptr;
    compose = nullptr;
    static HWND chooser = nullptr;
    chooser = nullptr;
    {
        PersonDriver person([&](HWND w, const std::string& caption, bool again) {
            // The form changes the subject and with it the caption, so the dialog is known under
            // both names. Once compose is set, further activations are ignored.
            if (caption == "Formular" || caption == "Till Bo") {
                if (compose) return; // active again
                compose = w;
                PostMessageA(w, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), 0);
                return;
            }
            if (caption == "Adressmall") {
                if (again) return; // after the form
                if (chooser) {     // a box of the chooser
                    ADD_FAILURE() << DialogDriver::box_text(w);
                    PostMessageA(w, WM_COMMAND, IDOK, 0);
                    return;
                }
                chooser = w;
                HWND list = GetDlgItem(w, 1055);
                // The messages are worked off in this order: the choice is cleared, OK must do
                // nothing, then the third entry is chosen and OK opens its form. Were the first OK
                // to close the chooser, the form would not come up.
                PostMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                PostMessageA(w, WM_COMMAND, IDOK, 0);   // nothing chosen: nothing happens
                PostMessageA(list, LB_SETCURSEL, 2, 0); // "Brev"
                PostMessageA(w, WM_COMMAND, IDOK, 0);
                return;
            }
            if (caption == "Brevmall") {
                SetDlgItemTextA(w, 2201, "Bo");
                PostMessageA(w, WM_COMMAND, MAKEWPARAM(1009, BN_CLICKED), 0); // "Till &utkorg"
                return;
            }
            if (!caption.empty()) {
                ADD_FAILURE() << "unexpected window " << caption << ": "
                              << DialogDriver::box_text(w);
                PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            }
        });
        EXPECT_EQ(api_.sendMail(h, 0, &msg, MAPI_DIALOG, 0), SUCCESS_SUCCESS);
    }
    EXPECT_NE(chooser, nullptr);
    {
        // A block of its own, so that the reader's session has ended before the provider works on
        // the store again.
        StoreReader store;
        ASSERT_TRUE(store.ok());
        std::vector<int32_t> send = store.folder(UaFolderSend);
        ASSERT_EQ(send.size(), 1u);
        StoreReader::Letter letter = store.letter(send[0]);
        EXPECT_EQ(letter.subject, "Till Bo");
        ASSERT_EQ(letter.parts.size(), 1u);
        EXPECT_EQ(letter.parts[0].second,
                  "Hej Bo!\r\nMvh\r\n\r\n"); // the lines, and the text's end
        ASSERT_EQ(letter.recipients.size(), 1u);
        EXPECT_EQ(letter.recipients[0].first, 0);
        EXPECT_NE(letter.recipients[0].second.find("S=Bo"), std::string::npos)
            << letter.recipients[0].second;
    }

    // A caller's short name has no address in its row.
    MapiRecipDesc to{};
    to.ulRecipClass = MAPI_TO;
    to.lpszName = const_cast<char*>("bo");
    MapiMessage named{};
    named.lpszSubject = const_cast<char*>("Rader");
    named.nRecipCount = 1;
    named.lpRecips = &to;
    compose = nullptr;
    std::vector<std::string> errors;
    std::vector<TableRow> before, after;
    {
        PersonDriver person([&](HWND w, const std::string& caption, bool) {
            if (caption != "Rader") {
                if (!caption.empty()) {
                    ADD_FAILURE() << "unexpected window " << caption;
                    PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
                }
                return;
            }
            // Each refused edit brings one box. After the second the table is copied, while the
            // dialog still exists, and the dialog is given up.
            if (compose && w != compose) { // the error box
                errors.push_back(DialogDriver::box_text(w));
                PostMessageA(w, WM_COMMAND, IDOK, 0);
                if (errors.size() == 2) {
                    after = table_rows(GetDlgItem(compose, 1006));
                    PostMessageA(compose, WM_COMMAND, IDCANCEL, 0);
                }
                return;
            }
            if (compose) return;
            compose = w;
            HWND table = GetDlgItem(w, 1006);
            before = table_rows(table);
            // The row is chosen at once and the double click posted. Behind it the choice is
            // cleared and a second double click posted, so the first one finds a row without an
            // O/R address and the second finds no row.
            SendMessageA(table, TBL_SETCURSEL, 0, 0);
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(1006, TBLN_DBLCLK),
                         reinterpret_cast<LPARAM>(table));
            PostMessageA(table, TBL_SETCURSEL, static_cast<WPARAM>(-1), 0);
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(1006, TBLN_DBLCLK),
                         reinterpret_cast<LPARAM>(table));
        });
        EXPECT_EQ(api_.sendMail(h, 0, &named, MAPI_DIALOG, 0), MAPI_USER_ABORT);
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Not an O/R address"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Nothing is selected"), std::string::npos) << errors[1];
    // Both refusals must leave the row as the caller's name made it.
    EXPECT_EQ(after, before);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
}

// Looks up each exported procedure by ordinal and by name, then opens the dialogs and compares the
// procedures they run on. Each dialog is closed through help: F1 makes a help request, whose
// answer posts Cancel.
TEST_P(SimpleMapi, TheDialogsRunOnTheProceduresAtTheLibrarysOrdinals) {
    LHANDLE h = log_on();
    HMODULE module = provider();
    ASSERT_NE(module, nullptr);
    struct Export {
        int ordinal;
        const char* name;
    } exports[] = {{22, "MAINHOOKPROC"},
                   {30, "LOGONMSGPROC"},
                   {31, "SHOW_LOCAL_DETAILSMSGPROC"},
                   {32, "COMPOSEMESSMSGPROC"},
                   {33, "ADDRESSBOOKMSGPROC"},
                   {34, "SUBCLASSATTACHBUTTONPROC"},
                   {35, "SUBCLASSEDITRECIPPROC"},
                   {36, "SUBCLASSLISTRECIPPROC"},
                   {37, "SUBCLASSTOLISTPROC"},
                   {38, "DFORMAT"},
                   {39, "WRFORMMSGPROC"},
                   {40, "X400MSGPROC"},
                   {41, "ADDRESSFORMMSGPROC"},
                   {42, "SUBCLASSSUBJECTPROC"},
                   {49, "ATTACHDOCHOOK"}};
    // The exports' addresses by ordinal, to be compared with what is found in the open dialogs.
    std::map<int, LONG_PTR> at;
    for (const Export& e : exports) {
        FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal));
        ASSERT_NE(byOrdinal, nullptr) << e.name;
        EXPECT_EQ(byOrdinal, GetProcAddress(module, e.name)) << e.name;
        at[e.ordinal] = reinterpret_cast<LONG_PTR>(byOrdinal);
    }

    // The document recogniser at 38, as other programs call it.
    using DFormat = int(WINAPI*)(const char*, const char*, char*, char*, char*, char*, char*, char*,
                                 int16_t, const void*, uint32_t);
    auto dformat = reinterpret_cast<DFormat>(at[38]);
    std::string magic = Environment::dir() + "DOCMAGIC";
    char typeName[40] = {}, name[40] = {}, program[100] = {}, converter[100] = {},
         extension[6] = {}, marker[6] = {};
    const char gif[] = "GIF89a....";
    // The length leaves out the terminating zero of the text. The result is 0 when a line of
    // DOCMAGIC matches; plain text below gives 1, and there all places for results are null, which
    // is allowed.
    EXPECT_EQ(dformat(nullptr, magic.c_str(), typeName, name, program, converter, extension, marker,
                      0, gif, sizeof gif - 1),
              0);
    EXPECT_STREQ(name, "gif");
    EXPECT_STREQ(typeName, "GIF-bild");
    EXPECT_STREQ(extension, ".GIF");
    EXPECT_STREQ(program, "");
    const char text[] = "vanlig text\r\n";
    EXPECT_EQ(dformat(nullptr, magic.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      0, text, sizeof text - 1),
              1);

    // The compose dialog, its fields and table on the exported procedures;
    // F1 in the subject asks for the dialog's help page and types nothing.
    static HWND compose = nullptr;
    compose = nullptr;
    // The request itself ends the dialog. Should F1 not lead to a help request, nothing else here
    // would close it.
    HelpWindow help([] { PostMessageA(compose, WM_COMMAND, IDCANCEL, 0); });
    ASSERT_TRUE(help.ok());
    std::map<int, LONG_PTR> seen;
    std::string subjectAfterF1;
    MapiRecipDesc to{};
    to.ulRecipClass = MAPI_TO;
    to.lpszName = const_cast<char*>("bo");
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Ordinaler");
    msg.nRecipCount = 1;
    msg.lpRecips = &to;
    {
        DialogDriver person("Ordinaler", [&](HWND w, bool isBox) {
            if (isBox || compose) return;
            compose = w;
            // Read with the A form throughout, because a procedure set for the other character set
            // is reported as a special handle and not as its address.
            seen[32] = GetWindowLongPtrA(w, DWLP_DLGPROC);
            seen[35] = GetWindowLongPtrA(GetDlgItem(w, 105), GWLP_WNDPROC);
            seen[36] = GetWindowLongPtrA(GetDlgItem(w, 1006), GWLP_WNDPROC);
            seen[42] = GetWindowLongPtrA(GetDlgItem(w, 101), GWLP_WNDPROC);
            PostMessageA(GetDlgItem(w, 101), WM_KEYDOWN, VK_F1, 0);
        });
        EXPECT_EQ(api_.sendMail(h, 0, &msg, MAPI_DIALOG, 0), MAPI_USER_ABORT);
    }
    for (int ordinal : {32, 35, 36, 42})
        EXPECT_EQ(seen[ordinal], at[ordinal]) << ordinal;
    ASSERT_EQ(help.requests().size(), 1u);
    EXPECT_EQ(help.requests()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(help.requests()[0].data, 48000);
    EXPECT_NE(help.requests()[0].file.find("TELBRIX.HLP"), std::string::npos);

    // The address book and its table; F1 there opens its own page.
    static HWND book = nullptr;
    book = nullptr;
    // Made while the first help window still exists; as the newest object it receives the request
    // of the address book, so both lists hold one request each.
    HelpWindow bookHelp([] { PostMessageA(book, WM_COMMAND, IDCANCEL, 0); });
    {
        DialogDriver person("Adressbok", [&](HWND w, bool isBox) {
            if (isBox || book) return;
            book = w;
            seen[33] = GetWindowLongPtrA(w, DWLP_DLGPROC);
            seen[37] = GetWindowLongPtrA(GetDlgItem(w, 1000), GWLP_WNDPROC);
            // Sent to the list of names and not to the dialog, so the key has to be caught while a
            // control has it.
            PostMessageA(GetDlgItem(w, 402), WM_KEYDOWN, VK_F1, 0);
        });
        ULONG count = 0;
        lpMapiRecipDesc chosen = nullptr;
        EXPECT_EQ(api_.address(h, 0, nullptr, 2, nullptr, 0, nullptr, 0, 0, &count, &chosen),
                  MAPI_USER_ABORT);
    }
    for (int ordinal : {33, 37})
        EXPECT_EQ(seen[ordinal], at[ordinal]) << ordinal;
    ASSERT_EQ(bookHelp.requests().size(), 1u);
    EXPECT_EQ(bookHelp.requests()[0].data, 20000);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    // The log-on dialog, with F1 in the name field.
    static HWND logon = nullptr;
    logon = nullptr;
    // The third help window, again the newest, answers F1 in the name field by cancelling the
    // log-on.
    HelpWindow logonHelp([] { PostMessageA(logon, WM_COMMAND, IDCANCEL, 0); });
    std::string typed;
    {
        DialogDriver person("Inloggning", [&](HWND w, bool isBox) {
            if (isBox || logon) return;
            logon = w;
            seen[30] = GetWindowLongPtrA(w, DWLP_DLGPROC);
            PostMessageA(GetDlgItem(w, 16002), WM_KEYDOWN, VK_F1, 0);
        });
        LHANDLE none = 0;
        EXPECT_EQ(
            api_.logon(0, nullptr, nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION | 0x10, 0, &none),
            MAPI_USER_ABORT);
    }
    EXPECT_EQ(seen[30], at[30]);
    ASSERT_EQ(logonHelp.requests().size(), 1u);
    EXPECT_EQ(logonHelp.requests()[0].data, 19000);
}

// The 32 x 32 pixels an attachment button draws, or a bitmap of the
// provider drawn as a button draws it.
std::vector<COLORREF> button_pixels(HWND dialog, int id) {
    // Asks the dialog to draw the button into a bitmap in memory, as the system does for an
    // owner-drawn button, so the result does not depend on what covers the window. No state is
    // set, so the button is drawn neither pressed nor with the focus.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen and not with dc: a new memory DC holds a one-colour bitmap,
    // and a bitmap compatible with that would lose the colours.
    HBITMAP canvas = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ previous = SelectObject(dc, canvas);
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.CtlID = static_cast<UINT>(id);
    d.itemAction = ODA_DRAWENTIRE;
    d.hwndItem = GetDlgItem(dialog, id);
    d.hDC = dc;
    d.rcItem = {0, 0, 32, 32};
    // Sent and not posted, because the structure and the DC exist only during this function.
    SendMessageA(dialog, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&d));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    // The former bitmap goes back first, as one that is still selected into a DC cannot be
    // deleted.
    SelectObject(dc, previous);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The reference for button_pixels: the picture is copied over the button face colour, so the
// pixels agree when the button draws the same way. The ids 104 and 105 are used for the text and
// the binary picture.
std::vector<COLORREF> bitmap_pixels(HMODULE module, int id) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen), source = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 32, 32);
    HBITMAP picture = LoadBitmapA(module, MAKEINTRESOURCEA(id));
    HGDIOBJ previous = SelectObject(dc, canvas), previousSource = SelectObject(source, picture);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    BitBlt(dc, 0, 0, 32, 32, source, 0, 0, SRCCOPY);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(source, previousSource);
    SelectObject(dc, previous);
    DeleteObject(picture);
    DeleteObject(canvas);
    DeleteDC(source);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Two files give two buttons. A timer looks at them while the dialog runs its own loop, then
// deletes the first and sends the letter, and the store must hold the note and the second file.
TEST_P(SimpleMapi, TheAttachmentButtonsShowTheirKindAndDelRemovesOne) {
    std::string text = Environment::dir() + "notes.txt", bin = Environment::dir() + "data.bin";
    const std::string binary = pattern(3000, 9);
    std::ofstream(text, std::ios::binary) << "anteckning\r\n";
    std::ofstream(bin, std::ios::binary) << binary;
    MapiFileDesc files[2] = {};
    files[0].nPosition = files[1].nPosition = static_cast<ULONG>(-1);
    files[0].lpszPathName = const_cast<char*>(text.c_str());
    files[1].lpszPathName = const_cast<char*>(bin.c_str());
    MapiRecipDesc to{};
    to.ulRecipClass = MAPI_TO;
    to.lpszName = const_cast<char*>("bo");
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Bilagor");
    msg.lpszNoteText = const_cast<char*>("Hej");
    msg.nRecipCount = 1;
    msg.lpRecips = &to;
    msg.nFileCount = 2;
    msg.lpFiles = files;
    LHANDLE h = log_on();
    HMODULE module = provider();
    ASSERT_NE(module, nullptr);

    struct Seen {
        HWND dialog = nullptr;
        LONG_PTR buttonProc = 0;
        bool ownerDrawn = false;
        std::vector<COLORREF> textButton, binaryButton;
        HICON minimisedIcon = nullptr;
        std::string leftAfterDel;
    };
    static Seen seen;
    // Static for the timer's sake, and so emptied by hand before each run of the case.
    seen = Seen{};
    // Looked at once the dialog runs its own loop; then Del on the first
    // button, and the letter goes to the out-tray.
    static const TIMERPROC look = [](HWND, UINT, UINT_PTR timer, DWORD) {
        // Killed first, so that the steps below run once even if one of them lets messages
        // through. With no window given to SetTimer, the id arrives as an argument.
        KillTimer(nullptr, timer);
        HWND w = seen.dialog;
        HWND first = GetDlgItem(w, 3000);
        seen.buttonProc = GetWindowLongPtrA(first, GWLP_WNDPROC);
        seen.ownerDrawn =
            (GetWindowLongPtrA(first, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW &&
            (GetWindowLongPtrA(GetDlgItem(w, 3001), GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
        seen.textButton = button_pixels(w, 3000);
        seen.binaryButton = button_pixels(w, 3001);
        // Minimised only for the question about the icon and restored before the button gets the
        // focus.
        ShowWindow(w, SW_MINIMIZE);
        seen.minimisedIcon = reinterpret_cast<HICON>(SendMessageA(w, WM_QUERYDRAGICON, 0, 0));
        ShowWindow(w, SW_RESTORE);
        SetFocus(first);
        SendMessageA(first, WM_KEYDOWN, VK_DELETE, 0);
        // When the first button is gone the second file takes over control 3000, so its name is
        // expected here. If 3001 still exists, the added words make the comparison fail.
        seen.leftAfterDel = DialogDriver::text_of(GetDlgItem(w, 3000));
        if (GetDlgItem(w, 3001)) seen.leftAfterDel += " and a second button";
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), 0);
    };
    {
        DialogDriver person("Bilagor", [&](HWND w, bool isBox) {
            if (isBox) {
                ADD_FAILURE() << DialogDriver::box_text(w);
                PostMessageA(w, WM_COMMAND, IDOK, 0);
                PostMessageA(GetParent(w), WM_COMMAND, IDCANCEL, 0);
                return;
            }
            // The dialog becomes active again after it is restored, and the timer must not be
            // started twice.
            if (seen.dialog) return;
            seen.dialog = w;
            SetTimer(nullptr, 0, 0, look);
        });
        EXPECT_EQ(api_.sendMail(h, 0, &msg, MAPI_DIALOG, 0), SUCCESS_SUCCESS);
    }
    EXPECT_EQ(seen.buttonProc,
              reinterpret_cast<LONG_PTR>(GetProcAddress(module, MAKEINTRESOURCEA(34))));
    EXPECT_EQ(reinterpret_cast<FARPROC>(seen.buttonProc),
              GetProcAddress(module, "SUBCLASSATTACHBUTTONPROC"));
    EXPECT_TRUE(seen.ownerDrawn);
    std::vector<COLORREF> textPicture = bitmap_pixels(module, 104),
                          binaryPicture = bitmap_pixels(module, 105);
    // If the two pictures were equal, the comparisons below would prove nothing about the kind of
    // file.
    EXPECT_NE(textPicture, binaryPicture);
    // Compared inside EXPECT_TRUE, so that a failure does not print 1024 pixels on each side.
    EXPECT_TRUE(seen.textButton == textPicture) << "the text file's picture";
    EXPECT_TRUE(seen.binaryButton == binaryPicture) << "the binary file's picture";
    EXPECT_NE(seen.minimisedIcon, nullptr);
    // LoadIcon gives the same shared handle for the same icon of a module, so the handles can be
    // compared and nothing has to be destroyed.
    EXPECT_EQ(seen.minimisedIcon, LoadIconA(module, "APPLICATION"));
    EXPECT_EQ(seen.leftAfterDel, "data.bin");
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    StoreReader store;
    ASSERT_TRUE(store.ok());
    std::vector<int32_t> send = store.folder(UaFolderSend);
    ASSERT_EQ(send.size(), 1u);
    StoreReader::Letter l = store.letter(send[0]);
    ASSERT_EQ(l.parts.size(), 2u);
    EXPECT_EQ(l.parts[0].first, UaBodyIa5);
    EXPECT_EQ(l.parts[1].first, UaBodyBilateral);
    EXPECT_EQ(l.parts[1].second, binary);
    DeleteFileA(text.c_str());
    DeleteFileA(bin.c_str());
}

// An icon drawn as an attachment button draws it.
std::vector<COLORREF> icon_pixels(HICON icon) {
    // Draws on the button face colour like the other two, so the three results can be compared
    // pixel by pixel.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ previous = SelectObject(dc, canvas);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    // Centres the icon in the 32 x 32 square: a 32 pixel icon starts at 0, one of 48 pixels at -8,
    // so that its middle part shows.
    DrawIcon(dc, (32 - GetSystemMetrics(SM_CXICON)) / 2, (32 - GetSystemMetrics(SM_CYICON)) / 2,
             icon);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, previous);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Every window that becomes active goes to step, with its caption.
class ActivationDriver {
  public:
    using Step = std::function<void(HWND window, const std::string& caption)>;
    // Takes windows of any class and caption, and the same window each time it becomes active, so
    // the step has to sort them out. One object at a time, as with the other drivers.
    explicit ActivationDriver(Step step) : step_(std::move(step)) {
        current_ = this;
        hook_ = SetWindowsHookExA(WH_CBT, proc, nullptr, GetCurrentThreadId());
    }
    ~ActivationDriver() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    bool hooked() const { return hook_ != nullptr; }

  private:
    static LRESULT CALLBACK proc(int code, WPARAM wParam, LPARAM lParam) {
        HWND w = reinterpret_cast<HWND>(wParam);
        if (code == HCBT_ACTIVATE && current_ && w) {
            current_->step_(w, DialogDriver::text_of(w));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline ActivationDriver* current_ = nullptr;
    Step step_;
    HHOOK hook_ = nullptr;
};

// What the recording viewer was started with, once it has run; empty after
// ten seconds without it.
std::vector<std::string> viewer_arguments() {
    // The viewer is expected to leave its arguments here, one on each line. Waiting for the file,
    // at most 400 times 25 ms, makes up for the viewer running as a process of its own.
    std::string file = Environment::dir() + "viewer-args.txt";
    for (int i = 0; i < 400 && GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(25);
    std::vector<std::string> lines;
    std::string text = read_file(file), line;
    // CR is dropped and LF ends an argument, so "-e", CR, LF gives "-e". Text after the last LF is
    // not returned.
    for (char c : text)
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    // Deleted so that the next click is answered by a new file and not by the old one.
    DeleteFileA(file.c_str());
    return lines;
}

// "&Bifoga..." opens the Attach dialog on the user's last file type; the
// files taken there become buttons with the icon of their program, a click
// on a button starts that program on a copy (a text file without a program
// goes to the editor as it is), and the letter goes out with both files.
TEST_P(SimpleMapi, TheAttachDialogAddsFilesWhoseButtonsOpenThemInTheirProgram) {
    std::string dir = Environment::dir();
    // The name of the text file has spaces in it, which shows later whether the editor gets its
    // path as one argument.
    std::string doc = dir + "rapport.tbq", text = dir + "mina anteckningar.txt";
    const std::string docData = "TBQ1" + pattern(5000, 3), textData = "Anteckningar\r\nrad 2\r\n";
    std::ofstream(doc, std::ios::binary) << docData;
    std::ofstream(text, std::ios::binary) << textData;
    std::string profile = dir + "TELBRIX.INI";
    // The dialog is expected to offer this pattern as the last file type, so only the .tbq file
    // should appear in its list.
    ASSERT_EQ(plat::profile_write(profile, "User.Anna", "LastExtension", "*.tbq"), 0);
    MapiRecipDesc to{};
    to.ulRecipClass = MAPI_TO;
    to.lpszName = const_cast<char*>("bo");
    MapiMessage msg{};
    msg.lpszSubject = const_cast<char*>("Bifogat");
    msg.nRecipCount = 1;
    msg.lpRecips = &to;
    LHANDLE h = log_on();
    HMODULE module = provider();
    ASSERT_NE(module, nullptr);

    struct Seen {
        HWND compose = nullptr, attach = nullptr;
        std::vector<std::string> listed, rows;
        std::string fileType;
        bool attachHook = false;
        std::vector<COLORREF> docButton, viewerIcon, binaryPicture;
        std::vector<std::string> questions;
        std::vector<std::string> docArgs, textArgs;
        HBRUSH editBrush = nullptr, staticBrush = nullptr;
        COLORREF editBack = 0;
        int editMode = 0, staticMode = 0;
        std::vector<std::string> failures;
    };
    static Seen seen;
    // Both timer procedures and the activation step work on this one object; it is cleared before
    // each run.
    seen = Seen{};
    // Back in the compose dialog: its colours, the buttons, a click on each.
    static const TIMERPROC inCompose = [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        HWND w = seen.compose;
        // Without the second button the Attach dialog did not do its work, and the letter is given
        // up so that the call returns.
        if (!GetDlgItem(w, 3001)) {
            seen.failures.push_back("no second attachment button");
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        HDC dc = GetDC(w);
        // Sent as the control itself would send it. The brush is the answer, while the background
        // colour and mode are read from the DC, the mode once after each of the two messages.
        seen.editBrush =
            reinterpret_cast<HBRUSH>(SendMessageA(w, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(GetDlgItem(w, 101))));
        seen.editBack = GetBkColor(dc);
        seen.editMode = GetBkMode(dc);
        seen.staticBrush = reinterpret_cast<HBRUSH>(
            SendMessageA(w, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(GetDlgItem(w, 1010))));
        seen.staticMode = GetBkMode(dc);
        ReleaseDC(w, dc);
        seen.docButton = button_pixels(w, 3000);
        for (int id : {3000, 3001}) {
            // The click returns after the question has been answered by the activation step, so
            // the arguments of this program can be awaited before the next button is clicked.
            SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
            (id == 3000 ? seen.docArgs : seen.textArgs) = viewer_arguments();
        }
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), 0);
    };
    // In the Attach dialog: the list shows the last file type; both files
    // are taken with "B&ifoga", then OK.
    static const TIMERPROC inAttach = [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        HWND a = seen.attach;
        HWND list = GetDlgItem(a, 1120);
        // The length is asked first because LB_GETTEXT takes no buffer size. A name that is too
        // long is listed as empty.
        for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n && i < 50; ++i) {
            char name[MAX_PATH] = {};
            if (SendMessageA(list, LB_GETTEXTLEN, i, 0) < MAX_PATH)
                SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
            seen.listed.push_back(name);
        }
        HWND types = GetDlgItem(a, 1136);
        LRESULT current = SendMessageA(types, CB_GETCURSEL, 0, 0);
        char type[64] = {};
        if (current >= 0 && SendMessageA(types, CB_GETLBTEXTLEN, current, 0) < 64)
            SendMessageA(types, CB_GETLBTEXT, current, reinterpret_cast<LPARAM>(type));
        seen.fileType = type;
        for (const std::string& f :
             {Environment::dir() + "rapport.tbq", Environment::dir() + "mina anteckningar.txt"}) {
            // The full path goes into the name field and the button is pressed with a sent
            // message, so the first file is taken before the second path replaces the first.
            SetFocus(GetDlgItem(a, 1152));
            SetDlgItemTextA(a, 1152, f.c_str());
            SendMessageA(a, WM_COMMAND, MAKEWPARAM(1024, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(a, 1024)));
        }
        HWND table = GetDlgItem(a, 1021);
        for (LRESULT i = 0, n = SendMessageA(table, TBL_GETCOUNT, 0, 0); i < n && i < 10; ++i) {
            char row[512] = {};
            if (SendMessageA(table, TBL_GETTEXTLEN, i, 0) < 512)
                SendMessageA(table, TBL_GETTEXT, i, reinterpret_cast<LPARAM>(row));
            seen.rows.push_back(row);
        }
        // Posted, so that the dialog closes after this procedure has returned.
        PostMessageA(a, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(a, IDOK)));
        // Leaves the Attach dialog time to close and the compose dialog to make its buttons before
        // they are looked at.
        SetTimer(nullptr, 0, 200, inCompose);
    };
    {
        ActivationDriver person([&](HWND w, const std::string& caption) {
            // The compose dialog comes first and its "&Bifoga..." button is pressed; the Attach
            // dialog then starts its timer. Another window with the letter's caption is the
            // question before a program starts, and anything else is recorded as a failure and
            // answered with OK.
            if (caption == "Bifoga dokument" && !seen.attach) {
                seen.attach = w;
                SetTimer(nullptr, 0, 0, inAttach);
            } else if (caption == "Bifogat" && !seen.compose) {
                seen.compose = w;
                PostMessageA(w, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
            } else if (caption == "Bifogat" && w != seen.compose) {
                // The question before a program starts.
                seen.questions.push_back(DialogDriver::box_text(w));
                PostMessageA(w, WM_COMMAND, IDOK, 0);
            } else if (w != seen.compose && w != seen.attach) {
                char cls[64] = {};
                GetClassNameA(w, cls, sizeof cls);
                seen.failures.push_back(std::string(cls) + " " + caption + ": " +
                                        DialogDriver::box_text(w));
                PostMessageA(w, WM_COMMAND, IDOK, 0);
            }
        });
        ASSERT_TRUE(person.hooked());
        // The Open dialog starts in the current directory.
        char previous[MAX_PATH] = {};
        // The former directory is put back after the call, because a directory in use as the
        // current one could not be removed at the end of the run.
        GetCurrentDirectoryA(MAX_PATH, previous);
        SetCurrentDirectoryA(dir.c_str());
        EXPECT_EQ(api_.sendMail(h, 0, &msg, MAPI_DIALOG, 0), SUCCESS_SUCCESS);
        SetCurrentDirectoryA(previous);
    }
    EXPECT_TRUE(seen.failures.empty()) << seen.failures[0];
    // The list shows the user's last file type.
    EXPECT_EQ(seen.fileType, "Sista filtyp");
    std::string listed;
    for (const std::string& f : seen.listed)
        listed += f + " ";
    // The list must contain the .tbq file and not the text file, although both are taken by their
    // full paths.
    EXPECT_NE(std::find(seen.listed.begin(), seen.listed.end(), "rapport.tbq"), seen.listed.end())
        << listed;
    EXPECT_EQ(std::find(seen.listed.begin(), seen.listed.end(), "mina anteckningar.txt"),
              seen.listed.end())
        << listed;
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[0], "rapport.tbq\tData\t" + doc);
    EXPECT_EQ(seen.rows[1], "mina anteckningar.txt\tText\t" + text);
    EXPECT_EQ(plat::profile_get(profile, "User.Anna", "LastExtension"), "*.tbq");

    // The document's button shows its program's icon.
    HICON icon = ExtractIconA(GetModuleHandleA(nullptr), (dir + "viewer.exe").c_str(), 0);
    ASSERT_NE(icon, nullptr);
    // Compared with the icon taken from viewer.exe itself, and not equal to the picture for binary
    // files, so the button did not fall back to it.
    EXPECT_TRUE(seen.docButton == icon_pixels(icon)) << "the viewer's icon";
    EXPECT_TRUE(seen.docButton != bitmap_pixels(module, 105)) << "not the binary picture";
    // ExtractIcon makes a new icon that belongs to the caller.
    DestroyIcon(icon);

    // Each click asked first, then started the program: the document's on a
    // copy of it, the editor on the text file itself, one argument each.
    ASSERT_EQ(seen.questions.size(), 2u);
    EXPECT_NE(seen.questions[0].find("Testdokument"), std::string::npos) << seen.questions[0];
    ASSERT_EQ(seen.docArgs.size(), 1u);
    // The program gets a different path with the same content, so changes made in it do not reach
    // the user's file. The copy is deleted here.
    EXPECT_NE(seen.docArgs[0], doc);
    EXPECT_EQ(read_file(seen.docArgs[0]), docData);
    DeleteFileA(seen.docArgs[0].c_str());
    ASSERT_EQ(seen.textArgs.size(), 2u);
    EXPECT_EQ(seen.textArgs[0], "-e");
    // The whole path arrives as one argument in spite of the space in "mina anteckningar.txt".
    EXPECT_EQ(seen.textArgs[1], text);

    // The dialogs' colours: edit fields on white, labels on the button face.
    EXPECT_EQ(seen.editBrush, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(seen.editBack, RGB(255, 255, 255));
    EXPECT_EQ(seen.editMode, OPAQUE);
    EXPECT_EQ(seen.staticBrush, GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(seen.staticMode, TRANSPARENT);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);

    // The letter went out with both files as they are.
    StoreReader store;
    ASSERT_TRUE(store.ok());
    std::vector<int32_t> send = store.folder(UaFolderSend);
    ASSERT_EQ(send.size(), 1u);
    StoreReader::Letter l = store.letter(send[0]);
    // The letter had no note, so the two files are its only parts, in the order in which they were
    // attached.
    ASSERT_EQ(l.parts.size(), 2u);
    EXPECT_EQ(l.parts[0].first, UaBodyBilateral);
    EXPECT_EQ(l.parts[0].second, docData);
    EXPECT_EQ(l.parts[1].first, UaBodyIa5);
    EXPECT_EQ(l.parts[1].second, textData);
    // Without a value the entry is removed, and the run for the other Way starts from the same
    // profile.
    plat::profile_write(profile, "User.Anna", "LastExtension", std::nullopt);
    DeleteFileA(doc.c_str());
    DeleteFileA(text.c_str());
}

// Checks that freeing the bound library with a session open also unloads the provider and the two
// libraries it brought in. The first checks need a process in which neither is loaded, so the test
// program itself must not depend on those DLLs.
TEST_P(SimpleMapi, FreeingTheProviderEndsItsSessionsAndFreesWhatItLoaded) {
    ASSERT_EQ(GetModuleHandleA("tbxuaapi.dll"), nullptr);
    ASSERT_EQ(GetModuleHandleA("qvtable.dll"), nullptr);
    LHANDLE h = log_on();
    ASSERT_NE(h, 0u);
    EXPECT_NE(GetModuleHandleA("tbxuaapi.dll"), nullptr);
    EXPECT_NE(GetModuleHandleA("qvtable.dll"), nullptr);
    // Freed with the session still open: the session ends with it.
    ASSERT_TRUE(FreeLibrary(api_.module));
    // The library is already freed; a null module keeps TearDown from freeing it a second time.
    api_.module = nullptr;
    EXPECT_EQ(GetModuleHandleA("tbxmapi.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("tbxuaapi.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("qvtable.dll"), nullptr);

    // Loaded again, it binds afresh and works on the same store.
    ASSERT_TRUE(api_.bind(GetParam() == Way::Mapi32
                              ? LoadLibraryA("mapi32.dll")
                              : LoadLibraryA((program_directory() + "tbxmapi.dll").c_str())));
    h = log_on();
    ULONG rc = 0;
    // The newest letter of the fixture is found, so the session that was cut off has left the
    // store usable.
    EXPECT_EQ(find(h, "", "", 0, &rc), id(f_.vidare));
    EXPECT_EQ(rc, SUCCESS_SUCCESS);
    EXPECT_EQ(api_.logoff(h, 0, 0, 0), SUCCESS_SUCCESS);
    ASSERT_TRUE(FreeLibrary(api_.module));
    api_.module = nullptr;
    EXPECT_EQ(GetModuleHandleA("tbxuaapi.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("qvtable.dll"), nullptr);
}

// Runs every case once for each Way and ends its name in "ThroughMapi32" or "Direct", so a failure
// shows at once which way it came through.
INSTANTIATE_TEST_SUITE_P(Ways, SimpleMapi, ::testing::Values(Way::Mapi32, Way::Direct),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return info.param == Way::Mapi32 ? "ThroughMapi32" : "Direct";
                         });

// Evaluated while the program starts, before the tests run, so the environment is registered
// without a main function here. The framework takes over the object and deletes it.
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace
