// The client's DDE service "Telbrix": the item Mailcount, the help texts
// and the execute commands. Executes run inside the DDEML callback; most of
// them post a frame command.
#include <cstring>
#include <string>
#include <vector>

#include "later.h"
#include "mail/dde_commands.h"
#include "mail/dde_ddeml.h"
#include "resources/wintbx_dde_res.h"
#include "uaapi/attr_folder.h"
#include "util/err_program.h"
#include "wintbx.h"
// After windows.h, whose types it uses.
#include <shlobj.h>

namespace wintbx {
namespace {

namespace dde = mail::dde;
using dde::Bytes;
using dde::TelbrixCommand;

// At most this much of an execute text goes into the error box.
constexpr size_t kShownExecuteText = 256;

// A refusal the user chose: it fails the command but is no error to show.
bool g_userDeclined = false;

void PostFrameCommand(UINT command, LPARAM lParam = 0) {
    PostMessageA(app().frame, WM_COMMAND, command, lParam);
}

void RestoreIconicFrame() {
    if (IsIconic(app().frame)) ShowWindow(app().frame, SW_RESTORE);
}

bool Confirmed(const std::string& text) {
    App& a = app();
    bool yes = MessageBoxA(a.frame, text.c_str(), WindowText(a.frame).c_str(),
                           MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
    if (!yes) g_userDeclined = true;
    return yes;
}

// Controls and commands of the write window.
constexpr int kWriteRecipients = 999, kWriteSubject = 1003, kWriteBody = 1004;
constexpr UINT kWriteToOuttray = 1009;
constexpr UINT kWriteCaption = 100; // "Skrivfönster"

// The write window that OpenWriteWindow made: the active MDI child when it
// is one.
HWND NewWriteWindow() {
    App& a = app();
    if (!a.mdiClient) return nullptr;
    HWND child = reinterpret_cast<HWND>(SendMessageA(a.mdiClient, WM_MDIGETACTIVE, 0, 0));
    if (!child) return nullptr;
    LONG_PTR type = GetWindowLongPtrA(child, 0);
    return type >= frame::MdiWriteFirst && type <= frame::MdiWriteLast ? child : nullptr;
}

// The name and extension of a document path; "" when it names no file.
std::string DocumentName(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return "";
    return name;
}

// The client's own copy of the document, under the document's name in a
// directory of the client: "" and *error when it cannot be made.
std::string CopyDocument(const std::string& path, ErrCode* error) {
    App& a = app();
    std::string name = DocumentName(path);
    if (name.empty()) {
        *error = err_make(ErrError, mail::ClassMissingFile, 100 + ERROR_FILE_NOT_FOUND);
        return "";
    }
    if (a.tempDir.empty()) {
        char base[MAX_PATH] = {};
        GetTempPathA(sizeof base, base);
        std::string dir = std::string(base) + "TBX" + std::to_string(GetCurrentProcessId());
        if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = err_make(ErrError, mail::ClassSystemError, GetLastError());
            return "";
        }
        a.tempDir = dir + "\\";
    }
    std::string copy = a.tempDir;
    if (copy.back() != '\\') copy += '\\';
    copy += name;
    if (!CopyFileA(path.c_str(), copy.c_str(), FALSE)) {
        *error = err_make(ErrError, mail::ClassMissingFile, 100 + GetLastError());
        return "";
    }
    return copy;
}

// A write window whose letter was stored closes: it is gone, or its
// WM_MDIDESTROY waits in the queue.
bool WindowClosing(HWND window) {
    if (!IsWindow(window)) return true;
    MSG msg;
    if (PeekMessageA(&msg, app().mdiClient, WM_MDIDESTROY, WM_MDIDESTROY, PM_NOREMOVE))
        return reinterpret_cast<HWND>(msg.wParam) == window;
    return false;
}

// Hands a file to the write window as a dropped file, the way it takes
// attachments from outside.
void DropFile(HWND window, const std::string& path) {
    size_t size = sizeof(DROPFILES) + path.size() + 2;
    HGLOBAL memory = GlobalAlloc(GHND, size);
    if (!memory) return;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size());
    GlobalUnlock(memory);
    // The window frees it (DragFinish).
    SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

bool DdeCreateMessage(const std::vector<std::string>& args) {
    App& a = app();
    std::optional<dde::CreateMessageRequest> request = dde::ParseCreateMessage(args);
    if (!request) return false;
    if (!request->storeOrSend()) RestoreIconicFrame();
    // A document sent at once from another program needs the user's word;
    // without it the letter stays open for the user.
    if (!request->document.empty() && request->storeOrSend()) {
        char text[1024];
        wsprintfA(text, LoadResString(IDS_DDE_CONFIRM_DOCUMENT).c_str(),
                  request->subject.substr(0, 200).c_str(),
                  request->document.substr(0, 400).c_str());
        RestoreIconicFrame();
        if (!Confirmed(text)) request->flags = 0;
    }
    OpenWriteWindow(frame::MdiWriteFirst);
    HWND window = NewWriteWindow();
    if (!window) {
        ReportError(a.frame, ProgErrNoWindow);
        RestoreIconicFrame();
        return false;
    }
    bool failed = false;
    SetDlgItemTextA(window, kWriteSubject, request->subject.c_str());
    SetWindowTextA(window, (LoadResString(kWriteCaption) + request->subject).c_str());
    if (!request->document.empty()) {
        ErrCode error = 0;
        std::string copy = CopyDocument(request->document, &error);
        if (copy.empty()) {
            ReportError(window, error, 0, 0, request->document.c_str());
            RestoreIconicFrame();
            return false;
        }
        DropFile(window, copy);
    }
    std::string recipients;
    for (const std::string& r : request->recipients)
        recipients += (recipients.empty() ? "" : ", ") + r;
    SetDlgItemTextA(window, kWriteRecipients, recipients.c_str());
    if (HWND focus = GetDlgItem(window, recipients.empty() ? kWriteRecipients : kWriteBody))
        SetFocus(focus);
    if (recipients.empty() && request->storeOrSend()) failed = true;
    if (request->storeOrSend() && !failed) {
        SendMessageA(window, WM_COMMAND, kWriteToOuttray, 0);
        failed = !WindowClosing(window);
        if (!failed && request->send()) PostFrameCommand(frame::CmdSend);
    }
    if (failed) RestoreIconicFrame();
    if (IsWindow(window)) ShowWindow(window, SW_SHOW);
    return !failed && !g_userDeclined;
}

bool DdeRunCommand(const dde::ParsedCommand& c) {
    App& a = app();
    if (dde::RestoresFrame(c.name)) RestoreIconicFrame();
    switch (dde::FindTelbrixCommand(c.name)) {
    case TelbrixCommand::CreateMessage:
        return DdeCreateMessage(c.args);
    case TelbrixCommand::SendAndReceive:
        if (!Confirmed(LoadResString(IDS_DDE_CONFIRM_SEND_AND_FETCH))) return false;
        PostFrameCommand(frame::CmdSendAndFetch);
        return true;
    case TelbrixCommand::DornResume:
        // The response file is still being written while dorn runs.
        if (CommunicationProgramLoaded()) return false;
        return ResumeCommunication() == 0;
    case TelbrixCommand::Refresh: {
        std::optional<int32_t> selector = dde::RefreshSelector(c.args);
        if (!selector) return false;
        PostFrameCommand(frame::CmdRefresh, static_cast<LPARAM>(*selector));
        return true;
    }
    case TelbrixCommand::About:
        PostFrameCommand(frame::CmdAbout);
        return true;
    case TelbrixCommand::Quit:
        PostMessageA(a.frame, WM_CLOSE, 0, 0);
        return true;
    case TelbrixCommand::Tile:
        if (a.mdiClient) SendMessageA(a.mdiClient, WM_MDITILE, MDITILE_HORIZONTAL, 0);
        return true;
    case TelbrixCommand::Cascade:
        if (a.mdiClient) SendMessageA(a.mdiClient, WM_MDICASCADE, 0, 0);
        return true;
    case TelbrixCommand::Echo:
        for (const std::string& arg : c.args)
            OutputDebugStringA((arg + "\n").c_str());
        return true;
    case TelbrixCommand::Help:
        MessageBoxA(a.frame, dde::TelbrixSyntaxText, dde::TelbrixSyntaxCaption, MB_OK);
        return true;
    case TelbrixCommand::Unknown:
        break;
    }
    return false;
}

bool DdeParseCommand(const std::string& text) {
    return DdeRunCommand(dde::ParseCommand(text, dde::BlankRule::Drop));
}

dde::ExecuteAnswer DdeExecuteItem(const uint8_t* data, size_t size) {
    std::string text = dde::ExecuteText(data, size);
    g_userDeclined = false;
    dde::ExecuteResult r = dde::RunExecute(text, DdeParseCommand);
    if (r.ok) return dde::ExecuteAnswer::Acknowledged;
    bool declinedOnly = g_userDeclined && !r.unterminated;
    g_userDeclined = false;
    if (!declinedOnly) {
        std::string shown = text.substr(0, kShownExecuteText);
        ReportError(app().frame, ProgErrDdeExecuteFailed, 0, 0, shown.c_str());
    }
    return dde::ExecuteAnswer::NotProcessed;
}

bool DdeHelpItem(Bytes& data) {
    data = dde::TextData(dde::TelbrixHelpText);
    return true;
}

// The number of unread letters, or the text of the error that kept it.
bool DdeMailcountItem(Bytes& data) {
    App& a = app();
    if (!a.session) return false;
    UaHandle folder = 0;
    int32_t count = 0;
    ErrCode rc = UaOpen(a.session, &folder, UaKindFolder, UaFolderUnread, 0, UaAccessRead);
    if (rc == 0) {
        UaAttr attr{UaAttrFolderUserEntries, &count, sizeof count, nullptr};
        rc = UaRAttr(a.session, folder, 0, 2, 1, &attr);
        UaClose(a.session, &folder);
    }
    if (rc == 0) {
        data = dde::TextData(std::to_string(count));
        return true;
    }
    const char* text = UaGetMessage(a.session, &a.msg, static_cast<int16_t>(err_number(rc)),
                                    static_cast<int16_t>(err_class_and_severity(rc)));
    data = dde::TextData(text ? text : "");
    return true;
}

dde::DdeFormatRecord Text(dde::RequestHandler request) {
    return dde::DdeFormatRecord{"TEXT", dde::CfText, nullptr, std::move(request)};
}

// The service's table. The item list of "Mail" is the framework's (its
// TopicItemList is not bound to the help text).
dde::DdeServiceRecord& ClientDdeService() {
    static dde::DdeServiceRecord service = [] {
        dde::DdeServiceRecord s;
        s.name = dde::TelbrixService;
        dde::DdeItemRecord executeItem{"", DdeExecuteItem, {Text(DdeHelpItem)}};
        s.topics = {
            {dde::TelbrixMailTopic,
             {{dde::MailcountItem, nullptr, {Text(DdeMailcountItem)}}, executeItem}},
            {dde::SystemTopic, {{dde::HelpItem, nullptr, {Text(DdeHelpItem)}}, executeItem}},
        };
        return s;
    }();
    return service;
}

} // namespace

void DdeServerStart() {
    DWORD instance = 0;
    mail::dde::DdeServerStart(nullptr, &instance, &ClientDdeService(), CBF_SKIP_ALLNOTIFICATIONS,
                              app().instance);
}

void DdeServerStop() {
    mail::dde::DdeServerStop();
}

} // namespace wintbx
