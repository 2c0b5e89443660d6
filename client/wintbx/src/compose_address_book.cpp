// The address book of the settings menu: "ADDRLIST" with its names,
// "CREADDR" to define an address through the O/R-name dialog or a form,
// and "CREGROUP" for a list of names.
#include <algorithm>
#include <cstring>

#include "common_win.h"
#include "compose.h"
#include "mail/address_book.h"
#include "mail/forms.h"
#include "resources/compose_res.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr DWORD kHelpList = 20000, kHelpDefineName = 24000, kHelpDefineList = 25000;

// Read from the recipient state at each use, so the dialogs follow a change of address file.
const std::string& BookFile() {
    return RecipientState().addressFile;
}

// The list box search ignores case and starts at the top because of the -1, so "ANNA" is not added
// beside "Anna".
void AddUnlisted(HWND list, const std::string& name) {
    if (SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(name.c_str())) == LB_ERR)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void RemoveListed(HWND list, const std::string& name) {
    LRESULT i = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(name.c_str()));
    if (i != LB_ERR) SendMessageA(list, LB_DELETESTRING, i, 0);
}

// --- CREGROUP ------------------------------------------------------------------

struct GroupRequest {
    bool editing = false;
    std::string key; // the list's key when editing; the key written on OK
    // The ADDRLIST dialog behind this one, whose names are updated on OK.
    HWND book = nullptr;
};

// The list box itself holds the members while the dialog is open, so this is read again wherever
// they are needed.
std::vector<std::string> Members(HWND dialog) {
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, IDC_GROUP_MEMBERS);
    LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
        out.push_back(ListText(list, i));
    return out;
}

void AddMembers(HWND dialog) {
    HWND names = GetDlgItem(dialog, IDC_GROUP_NAMES);
    std::vector<int> chosen = SelectedItems(names);
    if (chosen.empty()) {
        ReportError(dialog, ProgErrNothingSelected);
        return;
    }
    HWND members = GetDlgItem(dialog, IDC_GROUP_MEMBERS);
    for (int i : chosen) {
        std::string name = ListText(names, i);
        // The members are read afresh for each name, so one added earlier in this loop also counts
        // as listed.
        if (!mail::MemberListed(Members(dialog), name))
            SendMessageA(members, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    // Index -1 clears the whole selection. Doing so from code sends no LBN_SELCHANGE, so the
    // button has to be disabled by hand.
    SendMessageA(names, LB_SETSEL, FALSE, -1);
    EnableWindow(GetDlgItem(dialog, IDC_GROUP_ADD), FALSE);
}

void RemoveMembers(HWND dialog) {
    HWND members = GetDlgItem(dialog, IDC_GROUP_MEMBERS);
    std::vector<int> chosen = SelectedItems(members);
    if (chosen.empty()) {
        ReportError(dialog, ProgErrNothingSelected);
        return;
    }
    // Goes from the bottom up, because a deletion moves the rows below it: with 1 and 3 chosen,
    // deleting 1 first would turn row 3 into row 2.
    for (auto i = chosen.rbegin(); i != chosen.rend(); ++i)
        SendMessageA(members, LB_DELETESTRING, *i, 0);
    EnableWindow(GetDlgItem(dialog, IDC_GROUP_REMOVE), FALSE);
}

// Checks and writes the list. False leaves the dialog open: a missing name or member, a No to
// replacing an entry, or a failed write.
bool AcceptGroup(HWND dialog, GroupRequest* g) {
    std::string name = ItemText(dialog, IDC_GROUP_NAME);
    std::vector<std::string> members = Members(dialog);
    if (name.empty() || members.empty()) {
        ReportError(dialog, ProgErrEntryMissing);
        SetFocus(GetDlgItem(dialog, IDC_GROUP_NAME));
        return false;
    }
    std::string key = mail::ListKey(name);
    // Saving a list under its own name, in whatever case, asks nothing. A new list, or one renamed
    // to a key already in the book, asks before replacing that entry.
    bool same = g->editing && lstrcmpiA(key.c_str(), g->key.c_str()) == 0;
    if (!same && mail::AddressBookHas(BookFile(), key)) {
        std::string question = LoadResString(IDS_ASK_REPLACE_SHORT_NAME);
        size_t at = question.find("%s");
        if (at != std::string::npos) question.replace(at, 2, key);
        if (MessageBoxA(dialog, question.c_str(), WindowText(dialog).c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    // The old entry goes before the new one is written. In the other order, a list that keeps its
    // key would be deleted right after being saved, while a renamed one needs its old key removed.
    if (g->editing) {
        mail::DeleteAddressBookEntry(BookFile(), g->key);
        RemoveListed(GetDlgItem(g->book, IDC_BOOK_NAMES), g->key);
    }
    if (int e = mail::WriteAddressBookEntry(BookFile(), key, mail::JoinListMembers(members, key))) {
        ReportError(dialog, err_runtime(e));
        return false;
    }
    // When another entry was replaced its key is already shown, and it must not appear twice.
    AddUnlisted(GetDlgItem(g->book, IDC_BOOK_NAMES), key);
    g->key = key;
    return true;
}

INT_PTR CALLBACK CREGROUPMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the pointer, as Windows sends a dialog some messages
    // before that one.
    auto* g = reinterpret_cast<GroupRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        g = reinterpret_cast<GroupRequest*>(lp);
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        CenterDialog(dialog, 0);
        SendDlgItemMessageA(dialog, IDC_GROUP_NAME, EM_LIMITTEXT, mail::kListNameMax, 0);
        HWND names = GetDlgItem(dialog, IDC_GROUP_NAMES);
        for (const std::string& key : mail::AddressBookKeys(BookFile()))
            SendMessageA(names, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key.c_str()));
        // An edited list starts with its stored name and members. If the key has no value any
        // more, the members start from an empty text.
        if (g->editing) {
            SetDlgItemTextA(dialog, IDC_GROUP_NAME, mail::ListName(g->key).c_str());
            std::string value = mail::AddressBookValue(BookFile(), g->key).value_or("");
            for (const std::string& member : mail::SplitListMembers(value))
                SendDlgItemMessageA(dialog, IDC_GROUP_MEMBERS, LB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(member.c_str()));
        }
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        // The Add button follows the selection, and a double click adds without it.
        case IDC_GROUP_NAMES:
            if (HIWORD(wp) == LBN_SELCHANGE)
                EnableWindow(GetDlgItem(dialog, IDC_GROUP_ADD),
                             !SelectedItems(GetDlgItem(dialog, IDC_GROUP_NAMES)).empty());
            if (HIWORD(wp) == LBN_DBLCLK) AddMembers(dialog);
            return TRUE;
        case IDC_GROUP_MEMBERS:
            if (HIWORD(wp) == LBN_SELCHANGE)
                EnableWindow(GetDlgItem(dialog, IDC_GROUP_REMOVE),
                             !SelectedItems(GetDlgItem(dialog, IDC_GROUP_MEMBERS)).empty());
            return TRUE;
        case IDC_GROUP_ADD:
            AddMembers(dialog);
            return TRUE;
        case IDC_GROUP_REMOVE:
            RemoveMembers(dialog);
            return TRUE;
        case IDOK:
            // The dialog closes with 1 after a successful save; otherwise the user can correct the
            // input and try again.
            if (g && AcceptGroup(dialog, g)) EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    return ComposeDialogDefault(dialog, m, wp, lp, kHelpDefineList, true);
}

// --- CREADDR ---------------------------------------------------------------------

INT_PTR CALLBACK CREADDRMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    // The user word holds the ADDRLIST window, passed in when the dialog is created, so that the
    // new name can be shown there.
    HWND book = reinterpret_cast<HWND>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lp);
        CenterDialog(dialog, 0);
        mail::AddFormNames(ClientHost(), GetDlgItem(dialog, IDC_CREADDR_FORMS), true);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_CREADDR_FORMS:
            // A single click just selects; a double click goes on as if OK had been pressed.
            if (HIWORD(wp) != LBN_DBLCLK) return TRUE;
            [[fallthrough]];
        case IDOK: {
            HWND list = GetDlgItem(dialog, IDC_CREADDR_FORMS);
            LRESULT choice = SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (choice < 0) {
                ReportError(dialog, ProgErrEntryMissing);
                return TRUE;
            }
            OrNameRequest q;
            q.addressBook = true;
            bool ok = false;
            // Row 0 stands for the O/R-name dialog. The other rows are forms, and their section in
            // the forms file is found from the language and the row's text.
            if (choice == 0) {
                ok = OrNameDialog(dialog, &q);
            } else {
                const mail::RecipientContext& context = RecipientState();
                ok = AddressFormDialog(dialog,
                                       mail::FormSection(context.language, ListText(list, choice)),
                                       &q, nullptr);
            }
            // Cancelling the inner dialog returns to this one, where another form can be chosen.
            if (!ok) return TRUE;
            if (int e = mail::WriteAddressBookEntry(BookFile(), q.shortName, q.address)) {
                ReportError(dialog, err_runtime(e));
                return TRUE;
            }
            HWND names = GetDlgItem(book, IDC_BOOK_NAMES);
            std::vector<std::string> listed;
            LRESULT n = SendMessageA(names, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i)
                listed.push_back(ListText(names, i));
            // The entry may have replaced one of the same name, so the name is added just when it
            // is not listed yet.
            if (!mail::MemberListed(listed, q.shortName))
                SendMessageA(names, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(q.shortName.c_str()));
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return ComposeDialogDefault(dialog, m, wp, lp, kHelpDefineName, false);
}

// --- ADDRLIST ---------------------------------------------------------------------

void EditBookEntry(HWND dialog) {
    HWND names = GetDlgItem(dialog, IDC_BOOK_NAMES);
    LRESULT cur = SendMessageA(names, LB_GETCURSEL, 0, 0);
    if (cur < 0) {
        ReportError(dialog, ProgErrNothingSelected);
        return;
    }
    std::string key = ListText(names, cur);
    std::string value =
        mail::AddressBookValue(BookFile(), key, mail::kAddressValueMax).value_or("");
    // One list shows both kinds of entry, and the stored value decides the editor: what is not an
    // editable O/R address opens as a list of names. The request can live on the stack because the
    // dialog is modal.
    if (!mail::IsEditableOrAddress(value)) {
        GroupRequest g;
        g.editing = true;
        g.key = key;
        g.book = dialog;
        DialogBoxParamA(app().instance, "CREGROUP", dialog, CREGROUPMSGPROC,
                        reinterpret_cast<LPARAM>(&g));
        return;
    }
    OrNameRequest q;
    q.addressBook = true;
    q.editing = true;
    q.shortName = key;
    q.address = value;
    // Cancel leaves the book and the list as they were.
    if (!OrNameDialog(dialog, &q)) return;
    // Removed before the write, so that a changed short name leaves no old entry and an unchanged
    // one is not deleted after being saved.
    mail::DeleteAddressBookEntry(BookFile(), key);
    RemoveListed(names, key);
    if (int e = mail::WriteAddressBookEntry(BookFile(), q.shortName, q.address))
        ReportError(dialog, err_runtime(e));
    AddUnlisted(names, q.shortName);
}

void DeleteBookEntry(HWND dialog) {
    HWND names = GetDlgItem(dialog, IDC_BOOK_NAMES);
    LRESULT cur = SendMessageA(names, LB_GETCURSEL, 0, 0);
    if (cur < 0) return;
    // The file comes first: if the deletion fails, the name stays in the list, as it is still in
    // the book.
    if (int e = mail::DeleteAddressBookEntry(BookFile(), ListText(names, cur))) {
        ReportError(dialog, err_runtime(e));
        return;
    }
    LRESULT left = SendMessageA(names, LB_DELETESTRING, cur, 0);
    // LB_DELETESTRING returns the number of rows left. The selection moves to the row that took
    // the deleted one's place, or to the last: deleting row 4 of 5 leaves 4 rows, and min(4, 3)
    // selects row 3. An empty list disables the Delete button.
    if (left > 0) {
        SendMessageA(names, LB_SETCURSEL, std::min<LRESULT>(cur, left - 1), 0);
    } else {
        EnableWindow(GetDlgItem(dialog, IDC_BOOK_DELETE), FALSE);
    }
}

INT_PTR CALLBACK ADDRLISTMSGPROC(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_INITDIALOG: {
        CenterDialog(dialog, 0);
        HWND names = GetDlgItem(dialog, IDC_BOOK_NAMES);
        for (const std::string& key : mail::AddressBookKeys(BookFile()))
            SendMessageA(names, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key.c_str()));
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_BOOK_NAMES:
            if (HIWORD(wp) == LBN_SELCHANGE)
                EnableWindow(GetDlgItem(dialog, IDC_BOOK_DELETE), TRUE);
            if (HIWORD(wp) == LBN_DBLCLK) EditBookEntry(dialog);
            return TRUE;
        case IDC_BOOK_NEW_ADDRESS:
            DialogBoxParamA(app().instance, "CREADDR", dialog, CREADDRMSGPROC,
                            reinterpret_cast<LPARAM>(dialog));
            return TRUE;
        case IDC_BOOK_NEW_LIST: {
            GroupRequest g;
            // Editing stays false, so CREGROUP opens with no name and no members.
            g.book = dialog;
            DialogBoxParamA(app().instance, "CREGROUP", dialog, CREGROUPMSGPROC,
                            reinterpret_cast<LPARAM>(&g));
            return TRUE;
        }
        case IDC_BOOK_DELETE:
            DeleteBookEntry(dialog);
            return TRUE;
        case IDC_BOOK_EDIT:
            EditBookEntry(dialog);
            return TRUE;
        }
        break;
    }
    return ComposeDialogDefault(dialog, m, wp, lp, kHelpList, true);
}

} // namespace

ErrCode AddressBookCommand() {
    // Modal: returns when the book is closed. The changes are written while it is open, so the
    // dialog's own result is not needed.
    DialogBoxA(app().instance, "ADDRLIST", app().frame, ADDRLISTMSGPROC);
    return 0;
}

} // namespace wintbx
