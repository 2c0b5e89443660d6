// "&Ny adress..." and the editing of a recipient row of the compose
// dialog, on the address dialogs the provider shares with the mail client.
#include "address_forms.h"
#include "attach.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogs.h"
#include "mail/address_dialogs.h"
#include "mail/window_text.h"
#include "provider.h"
#include "qvtable/qvtable.h"
#include "resources/tbxmapi_res.h"
#include "util/err_program.h"

// The dialog procedures at the library's exports.
extern "C" {
INT_PTR CALLBACK MapiFormsMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MapiX400MsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MapiAddressFormMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace mapi {
namespace {

mail::AddressDialogHost host_of(HWND compose, const std::string& addressFile,
                                const std::string& formsFile) {
    mail::AddressDialogHost host;
    host.instance = Instance();
    host.frame = compose;
    host.addressFile = addressFile;
    host.formsFile = formsFile;
    host.language = ProviderLanguage();
    if (const UaEntries* ua = Ua()) host.codec = {ua->orDecode, ua->orEncode, ua->orFree};
    host.report = [](HWND owner, ErrCode code, int32_t value1, int32_t value2, const char* text) {
        MapiErrorBox(owner, code, value1, value2, text);
    };
    host.center = [](HWND dialog) { CenterWindow(dialog); };
    host.ctlColor = DialogColours;
    host.help = [](HWND dialog, DWORD topic) { ShowHelp(dialog, topic); };
    host.enterNested = [] { PushHelpHook(); };
    host.leaveNested = [] { PopHelpHook(); };
    host.orNameProc = MapiX400MsgProc;
    host.formProc = MapiAddressFormMsgProc;
    host.chooserProc = MapiFormsMsgProc;
    return host;
}

HWND rows_of(HWND compose) {
    return GetDlgItem(compose, IDC_MAPI_COMPOSE_ROWS);
}

// A row the dialogs made, of their kind (0 to, 1 copy, 2 blind copy), at
// index at (or appended when at is past the last row), made current.
void put_row(HWND table, LRESULT at, int kind, const std::string& text, uint32_t receiptWord) {
    std::string row =
        mail::ResourceString(Instance(),
                             IDS_MAPI_KIND_TO + static_cast<UINT>(std::clamp(kind, 0, 2))) +
        "\t" + text;
    LRESULT count = SendMessageA(table, TBL_GETCOUNT, 0, 0);
    LRESULT index = at >= 0 && at < count
                        ? SendMessageA(table, TBL_INSERTROW, static_cast<WPARAM>(at),
                                       reinterpret_cast<LPARAM>(row.c_str()))
                        : SendMessageA(table, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(row.c_str()));
    if (index < 0) return;
    SendMessageA(table, TBL_SETROWDATA, static_cast<WPARAM>(index),
                 static_cast<LPARAM>(static_cast<uint32_t>(kind) << 16 | kRowFromDialog));
    SendMessageA(table, TBL_SETROWDATA2, static_cast<WPARAM>(index),
                 static_cast<LPARAM>(receiptWord));
    SendMessageA(table, TBL_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        size_t tab = row.find('\t', start);
        cells.push_back(row.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return cells;
        start = tab + 1;
    }
}

std::string row_text(HWND table, LRESULT i) {
    LRESULT len = SendMessageA(table, TBL_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (len < 0) return "";
    std::string text(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(table, TBL_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

} // namespace

uint32_t RowReceiptWord(int receiptRequest, bool replyRequested) {
    return (static_cast<uint32_t>(std::clamp(receiptRequest, 0, 0xFFFF)) << 16) |
           (replyRequested ? 1u : 0u);
}

void NewAddressDialog(HWND compose, const std::string& addressFile, const std::string& formsFile) {
    mail::AddressDialogHost host = host_of(compose, addressFile, formsFile);
    HWND table = rows_of(compose);
    mail::FormChooser chooser;
    chooser.hasRows = SendMessageA(table, TBL_GETCOUNT, 0, 0) > 0;
    chooser.reportNothingChosen = false;
    chooser.receiptLevel = std::clamp(Settings().notifications, 0, mail::kReceiptLevels - 1);
    chooser.replyRequested = false;
    chooser.letter.window = compose;
    chooser.letter.subjectId = IDC_MAPI_COMPOSE_SUBJECT;
    chooser.letter.bodyId = IDC_MAPI_COMPOSE_BODY;
    chooser.addRow = [table](const mail::OrNameRequest& q) {
        mail::RecipientRow row = mail::RowFromDialog(q.kind, q.receiptLevel, q.replyRequested,
                                                     q.address, q.display, q.shortName, false);
        put_row(table, -1, q.kind, row.display + "\t" + row.address,
                RowReceiptWord(q.receiptLevel, q.replyRequested));
    };
    chooser.send = [compose] {
        PostMessageA(compose, WM_COMMAND, MAKEWPARAM(IDC_MAPI_COMPOSE_SEND, BN_CLICKED), 0);
    };
    PushHelpHook();
    mail::FormChooserDialog(host, compose, chooser);
    PopHelpHook();
}

void EditComposeRow(HWND compose, const std::string& addressFile, const std::string& formsFile) {
    HWND table = rows_of(compose);
    LRESULT at = SendMessageA(table, TBL_GETCURSEL, 0, 0);
    if (at < 0) {
        MapiErrorBox(compose, ProgErrNothingSelected, 0, 0, nullptr);
        return;
    }
    std::vector<std::string> cells = cells_of(row_text(table, at));
    std::string address = cells.size() > 2 ? cells[2] : "";
    if (!mail::IsEditableOrAddress(address)) {
        MapiErrorBox(compose, ProgErrNotOrAddress, 0, 0, address.c_str());
        return;
    }
    auto receiptWord =
        static_cast<uint32_t>(SendMessageA(table, TBL_GETROWDATA2, static_cast<WPARAM>(at), 0));
    mail::OrNameRequest q;
    q.editing = true;
    q.address = address;
    q.shortName = cells.size() > 3 ? cells[3] : "";
    q.receiptLevel = std::clamp(static_cast<int>(receiptWord >> 16), 0, mail::kReceiptLevels - 1);
    q.replyRequested = (receiptWord & 0xFFFF) != 0;
    mail::AddressDialogHost host = host_of(compose, addressFile, formsFile);
    if (!mail::OrNameDialog(host, compose, &q)) return;
    mail::KeepDialogShortName(addressFile, q);
    mail::RecipientRow row = mail::RowFromDialog(q.kind, q.receiptLevel, q.replyRequested,
                                                 q.address, q.display, q.shortName, true);
    std::string text = row.display + "\t" + row.address;
    if (!row.shortName.empty()) text += "\t" + row.shortName;
    SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(at), 0);
    put_row(table, at, q.kind, text, receiptWord);
}

} // namespace mapi

extern "C" {

INT_PTR CALLBACK MapiFormsMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return mail::FormChooserDialogProc(dialog, message, wParam, lParam);
}
INT_PTR CALLBACK MapiX400MsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return mail::OrNameDialogProc(dialog, message, wParam, lParam);
}
INT_PTR CALLBACK MapiAddressFormMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return mail::AddressFormDialogProc(dialog, message, wParam, lParam);
}

} // extern "C"
