// The write-letter window "WRITLETT": its controls and layout, the keys of
// its fields, the recipient summary, closing questions, and the commands of
// its buttons.
#include <algorithm>

#include "common_win.h"
#include "compose.h"
#include "mail/letter.h"
#include "qvtable/qvtable.h"
#include "resources/compose_res.h"
#include "wintbx.h"

namespace wintbx {
namespace {

using namespace frame;

// Posted by the window to itself when F1 is pressed in a menu.
constexpr UINT kHelpMessage = WM_USER + 2;
// Asks the window whether it may go, offering to send the letter. AskBeforeSession gives the
// answer.
constexpr UINT kAskToSend = WM_USER + 3;
// Characters the subject field accepts, set through EM_LIMITTEXT.
constexpr int kSubjectLimit = 128;
constexpr DWORD kHelpContext = 48000;
constexpr int kButtonSize = 32;
constexpr int kFolderTableId = 1070; // a folder window's table

bool g_opening = false; // suppresses layout and menu updates while a window is set up

// Previous window procedures of the subclassed controls, by class.
WNDPROC g_editProc = nullptr, g_buttonProc = nullptr, g_tableProc = nullptr;

int Id(HWND control) {
    return GetDlgCtrlID(control);
}

HWND Item(HWND window, int id) {
    return GetDlgItem(window, id);
}

HWND WindowOf(HWND control) {
    return GetParent(control);
}

// The controls in tab order.
std::vector<HWND> TabOrder(HWND window) {
    std::vector<HWND> order;
    // Controls that don't exist are left out. The quote button, for instance, is made only for a
    // reply.
    for (int id : {IDC_WRITE_QUOTE, IDC_WRITE_ADDRESS_BOOK, IDC_WRITE_NEW_ADDRESS, IDC_WRITE_ATTACH,
                   IDC_WRITE_SEND, IDC_WRITE_RECIPIENTS, IDC_WRITE_SUBJECT})
        if (HWND c = Item(window, id)) order.push_back(c);
    WriteWindowRecord* r = RecordOf(window);
    // The attachment buttons come between the subject and the body, in the order of the record.
    // The recipient table is not in this list, since its own procedure handles Tab.
    for (size_t i = 0; r && i < r->attachments.size(); ++i)
        if (HWND c = Item(window, IDC_WRITE_ATTACHMENT_FIRST + static_cast<int>(i)))
            order.push_back(c);
    if (HWND c = Item(window, IDC_WRITE_BODY)) order.push_back(c);
    return order;
}

// Moves the focus one place along the tab order and wraps at both ends. With eight controls, going
// back from index 0 gives (0 + 8 - 1) % 8 = 7; adding n first keeps the unsigned index from going
// below zero. A control that is not in the list counts as the first.
void FocusNext(HWND control, bool forward) {
    std::vector<HWND> order = TabOrder(WindowOf(control));
    if (order.empty()) return;
    auto at = std::find(order.begin(), order.end(), control);
    size_t i = at == order.end() ? 0 : static_cast<size_t>(at - order.begin());
    size_t n = order.size();
    SetFocus(order[forward ? (i + 1) % n : (i + n - 1) % n]);
}

void ShowRecipientTable(HWND window, bool show) {
    HWND table = RecipientTable(window);
    if (!table) return;
    // An empty table is not shown. Hiding works whatever it holds.
    if (show && SendMessageA(table, TBL_GETCOUNT, 0, 0) <= 0) return;
    ShowWindow(table, show ? SW_SHOW : SW_HIDE);
    // The table lies over the controls below the recipient field, so it has to come to the top of
    // the z-order to be seen.
    if (show) SetWindowPos(table, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// False for a null handle, for windows of other programs and for message boxes, which are their
// own root. Leaving the recipient field for one of these does not parse it.
bool BelongsToClient(HWND w) {
    return w && GetAncestor(w, GA_ROOT) == app().frame;
}

// The recipient field holds the summary it was given, not typed text.
bool ShowsSummary(HWND window) {
    std::string text = WindowText(GetDlgItem(window, IDC_WRITE_RECIPIENTS));
    // Must build the text just as RefreshRecipientSummary does, or an untouched summary would be
    // taken for typed names and parsed again.
    return !text.empty() && text == mail::ToSummary("", RecipientRows(window));
}

// Notes which control has the focus, so that the window's WM_SETFOCUS can give it back later.
void Remember(HWND control) {
    if (WriteWindowRecord* r = RecordOf(WindowOf(control))) r->focus = control;
}

// --- Subclassed controls ------------------------------------------------------

LRESULT CALLBACK SUBCLASSEDITRECIPPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    HWND window = WindowOf(w);
    WriteWindowRecord* r = RecordOf(window);
    switch (m) {
    case WM_SETFOCUS:
        Remember(w);
        ShowRecipientTable(window, true);
        // The field is emptied for new names; the summary can be rebuilt from the table at any
        // time. While parsing is set the field holds refused text, which must stay for correction.
        if (r && !r->parsing) {
            SetWindowTextA(w, "");
            SendMessageA(w, EM_SETSEL, 0, -1);
        }
        break;
    case WM_CHAR:
        // WM_KEYDOWN has already acted on these keys. Their characters are swallowed here, as a
        // single-line edit control would beep at them.
        if (wp == '\r' || wp == '\t') return 0;
        break;
    case WM_KEYDOWN:
        if (wp == VK_RETURN || wp == VK_TAB) {
            bool shift = GetKeyState(VK_SHIFT) < 0;
            if (GetWindowTextLengthA(w) > 0 && !ShowsSummary(window)) {
                // On failure the focus stays here, with the refused text selected by
                // ParseRecipientField.
                if (ParseRecipientField(window)) return 0;
                // The summary comes when the focus leaves the field.
                SetWindowTextA(w, "");
                ShowRecipientTable(window, false);
            }
            HWND table = RecipientTable(window);
            if (wp == VK_RETURN) {
                // Return skips the recipient table, whereas Tab goes through it if it has rows.
                SetFocus(Item(window, IDC_WRITE_SUBJECT));
            } else if (shift) {
                ShowRecipientTable(window, false);
                FocusNext(w, false);
            } else if (table && SendMessageA(table, TBL_GETCOUNT, 0, 0) > 0) {
                ShowRecipientTable(window, true);
                LRESULT cur = SendMessageA(table, TBL_GETCURSEL, 0, 0);
                // Keeps the table's selected row, or takes the first if none is selected, so that
                // Delete and Return have a row to act on.
                SendMessageA(table, TBL_SETCURSEL, cur < 0 ? 0 : cur, 0);
                SetFocus(table);
            } else {
                FocusNext(w, true);
            }
            return 0;
        }
        break;
    case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wp);
        // The edit control finishes its own work on losing the focus before anything below changes
        // its text.
        LRESULT result = CallWindowProcA(g_editProc, w, m, wp, lp);
        // The parsing flag stops a second parse when the error message itself takes the focus.
        // Text is also left alone when the focus goes outside the client's frame.
        if (!r || r->parsing || !BelongsToClient(to)) return result;
        if (GetWindowTextLengthA(w) > 0 && !ShowsSummary(window)) {
            if (ParseRecipientField(window)) {
                int id = Id(to);
                // The focus may have left through a press on one of these buttons. Its pressed
                // look is taken back, since the focus is about to return to the field.
                if (id == IDC_WRITE_ADDRESS_BOOK || id == IDC_WRITE_NEW_ADDRESS ||
                    id == IDC_WRITE_ATTACH || id == IDC_WRITE_SEND || (id >= 1011 && id <= 1013))
                    SendMessageA(to, BM_SETSTATE, 0, 0);
                r->parsing = true;
                // Posted rather than done at once, because the focus is still in the middle of
                // changing. When the message arrives, Command sets the focus to the recipient
                // field.
                PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_WRITE_RECIPIENTS, 1), 0);
                return result;
            }
        }
        // Reached with an empty field, with an unchanged summary and after a good parse. In each
        // case the field then shows what the table holds.
        RefreshRecipientSummary(window);
        return result;
    }
    case WM_LBUTTONDBLCLK:
        // Opens the address book as its button does. Command does not look at the notification
        // code for that id, so 0 will do.
        PostMessageA(window, WM_COMMAND, IDC_WRITE_ADDRESS_BOOK, 0);
        return 0;
    }
    return CallWindowProcA(g_editProc, w, m, wp, lp);
}

LRESULT CALLBACK SUBCLASSEDITSUBJPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    HWND window = WindowOf(w);
    switch (m) {
    case WM_SETFOCUS:
        Remember(w);
        // The open recipient table would cover the controls below its field.
        ShowRecipientTable(window, false);
        break;
    case WM_CHAR:
        if (wp == '\r' || wp == '\t') return 0;
        break;
    case WM_KEYDOWN:
        if (wp == VK_TAB && GetKeyState(VK_SHIFT) < 0) {
            SetFocus(Item(window, IDC_WRITE_RECIPIENTS));
            return 0;
        }
        // Return acts like Tab here: both go to the body and pass over the attachment buttons,
        // which FocusNext would visit.
        if (wp == VK_TAB || wp == VK_RETURN) {
            SetFocus(Item(window, IDC_WRITE_BODY));
            return 0;
        }
        break;
    case WM_KILLFOCUS:
        // The window title is derived from the subject, so it is brought up to date when the user
        // leaves the field.
        SetWriteTitle(window);
        break;
    }
    return CallWindowProcA(g_editProc, w, m, wp, lp);
}

LRESULT CALLBACK SUBCLASSEDITTEXTPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    HWND window = WindowOf(w);
    switch (m) {
    case WM_SETFOCUS:
        Remember(w);
        ShowRecipientTable(window, false);
        break;
    case WM_KEYDOWN:
        // Only Shift+Tab leaves the body. A plain Tab reaches the edit control and is typed into
        // the letter.
        if (wp == VK_TAB && GetKeyState(VK_SHIFT) < 0) {
            FocusNext(w, false);
            return 0;
        }
        break;
    case WM_CHAR:
        // Otherwise the Shift+Tab that leaves the body would also put a tab character into it.
        if (wp == '\t' && GetKeyState(VK_SHIFT) < 0) return 0;
        break;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        // Scrolling the body by bar or wheel need not move the focus, so the table is hidden here
        // too.
        ShowRecipientTable(window, false);
        break;
    }
    return CallWindowProcA(g_editProc, w, m, wp, lp);
}

LRESULT CALLBACK SUBCLASSBUTTONPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_SETFOCUS:
        Remember(w);
        break;
    case WM_KEYDOWN:
        if (wp == VK_TAB) {
            // GetKeyState is negative while a key is down, so without Shift this goes forward.
            FocusNext(w, GetKeyState(VK_SHIFT) >= 0);
            return 0;
        }
        break;
    case WM_GETDLGCODE:
        // Asks for Tab, so that the case above handles it rather than dialog navigation.
        return DLGC_WANTTAB | CallWindowProcA(g_buttonProc, w, m, wp, lp);
    }
    return CallWindowProcA(g_buttonProc, w, m, wp, lp);
}

LRESULT CALLBACK SUBCLASSLISTRECIPPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    HWND window = WindowOf(w);
    switch (m) {
    case WM_SETFOCUS:
        Remember(w);
        break;
    case WM_KEYDOWN:
        switch (wp) {
        case VK_DELETE: {
            LRESULT cur = SendMessageA(w, TBL_GETCURSEL, 0, 0);
            if (cur >= 0) {
                // The table answers with the number of rows left, which decides the selection and
                // whether the table stays open.
                LRESULT left = SendMessageA(w, TBL_DELETEROW, static_cast<WPARAM>(cur), 0);
                // The selection stays at the same position, or moves to the new last row. After
                // deleting row 2 of rows 0 to 2, two are left and min(2, 1) selects row 1.
                if (left > 0) SendMessageA(w, TBL_SETCURSEL, std::min<LRESULT>(cur, left - 1), 0);
                RefreshRecipientSummary(window);
                if (left <= 0) {
                    // With no rows left there is nothing to select or edit, so the table closes
                    // and the focus returns to the field.
                    ShowRecipientTable(window, false);
                    SetFocus(Item(window, IDC_WRITE_RECIPIENTS));
                }
            }
            return 0;
        }
        case VK_RETURN:
            if (ErrCode rc = EditRecipientRow(window)) ReportError(app().frame, rc);
            return 0;
        case VK_TAB:
            if (GetKeyState(VK_SHIFT) < 0) {
                SetFocus(Item(window, IDC_WRITE_RECIPIENTS));
            } else {
                // Going forward closes the table. Going back with Shift+Tab or Escape leads to the
                // recipient field, which keeps it open.
                ShowRecipientTable(window, false);
                SetFocus(Item(window, IDC_WRITE_SUBJECT));
            }
            return 0;
        case VK_ESCAPE:
            SetFocus(Item(window, IDC_WRITE_RECIPIENTS));
            return 0;
        }
        break;
    case WM_GETDLGCODE:
        // Return, Tab and Escape are all handled above, so the table claims every key.
        return DLGC_WANTALLKEYS | CallWindowProcA(g_tableProc, w, m, wp, lp);
    }
    return CallWindowProcA(g_tableProc, w, m, wp, lp);
}

// Puts proc in place of the control's procedure. Only the first previous procedure is kept;
// controls of one window class share it, which lets the three edit procedures all call g_editProc.
template <class Proc> void Subclass(HWND control, WNDPROC* previous, Proc proc) {
    WNDPROC old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    if (!*previous) *previous = old;
}

// Makes a child control without a size; LayOutWriteWindow places it later. It is hidden unless
// style has WS_VISIBLE.
HWND MakeControl(HWND window, const char* cls, const char* text, DWORD style, int id,
                 DWORD exStyle = 0) {
    HWND c =
        CreateWindowExA(exStyle, cls, text, WS_CHILD | style, 0, 0, 0, 0, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), app().instance, nullptr);
    if (c && app().viewFont)
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(app().viewFont), 0);
    return c;
}

// --- Closing ---------------------------------------------------------------------

bool HasAttachments(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    return r && !r->attachments.empty();
}

bool HasText(HWND window, int id) {
    return GetWindowTextLengthA(Item(window, id)) > 0;
}

bool HasRecipients(HWND window) {
    HWND table = RecipientTable(window);
    // Both places count: the field is emptied whenever it gets the focus, while the recipients
    // entered earlier stay in the table.
    return HasText(window, IDC_WRITE_RECIPIENTS) ||
           (table && SendMessageA(table, TBL_GETCOUNT, 0, 0) > 0);
}

// What the system menu's close asks about.
bool WorthKeeping(HWND window) {
    // Recipients alone don't count, so a window with nothing but addresses closes without a
    // question.
    return HasText(window, IDC_WRITE_SUBJECT) || HasText(window, IDC_WRITE_BODY) ||
           HasAttachments(window);
}

// What closing the session (and WM_USER+3) asks about.
bool WorthSending(HWND window) {
    // A subject counts only together with recipients, while body text or an attachment is enough
    // by itself. A window with only a subject is therefore asked about on a system menu close, but
    // not here.
    return (HasRecipients(window) && HasText(window, IDC_WRITE_SUBJECT)) ||
           HasText(window, IDC_WRITE_BODY) || HasAttachments(window);
}

int Ask(HWND window, UINT stringId) {
    // The window's own title is the caption, so the user can tell which letter is meant when
    // several are open.
    return MessageBoxA(window, LoadResString(stringId).c_str(), WindowText(window).c_str(),
                       MB_YESNOCANCEL | MB_ICONQUESTION);
}

void Destroy(HWND window) {
    // Posted, so that the window is destroyed only after the handler that asked for it has
    // returned.
    PostMessageA(app().mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
}

// --- Window procedure pieces -------------------------------------------------

void Activate(HWND window, bool on) {
    // Keeps the application's idea of the active child in step with this window. It runs on MDI
    // activation and whenever the window itself gets the focus.
    App& a = app();
    WriteWindowRecord* r = RecordOf(window);
    if (on) {
        a.activeChild = window;
        // During creation the window has no record yet and counts as the first kind;
        // CreateWriteWindow sets the real one afterwards.
        a.mdiChildType = static_cast<uint16_t>(r ? r->kind : MdiWriteFirst);
        if (!g_opening) UpdateMenuState(a.mdiChildType);
    } else {
        // Another window may already have made itself active, and its entry must not be wiped.
        if (a.activeChild == window) {
            a.activeChild = nullptr;
            a.mdiChildType = MdiNone;
        }
        HWND focus = GetFocus();
        // The control that had the focus is noted, so that the user comes back to it when the
        // window is activated again.
        if (r && focus && IsChild(window, focus)) r->focus = focus;
    }
}

void Command(HWND window, WPARAM wp, LPARAM lp) {
    int id = LOWORD(wp), code = HIWORD(wp);
    WriteWindowRecord* r = RecordOf(window);
    if (!r) return;
    HWND from = reinterpret_cast<HWND>(lp);
    ErrCode rc = 0;
    // Windows sends an accelerator's command with code 1 and no control handle.
    bool accelerator = code == 1 && !from;
    // For these four buttons an accelerator does the button's work. For other ids it only moves
    // the focus to the control.
    if (accelerator && id != IDC_WRITE_ADDRESS_BOOK && id != IDC_WRITE_NEW_ADDRESS &&
        id != IDC_WRITE_ATTACH && id != IDC_WRITE_SEND) {
        if (HWND c = Item(window, id)) SetFocus(c);
        return;
    }
    switch (id) {
    case IDC_WRITE_RECIPIENTS:
        // A failed parse on leaving the field: the focus comes back to it.
        if (code == 1 && !from) {
            HWND field = Item(window, IDC_WRITE_RECIPIENTS);
            SetFocus(field);
            SendMessageA(field, EM_SETSEL, 0, -1);
            r->parsing = false;
        }
        return;
    case IDC_WRITE_ADDRESS_BOOK:
        // Set before the dialog opens, so that the window gives the focus to the subject when it
        // gets it back, not to the button just used.
        r->focus = Item(window, IDC_WRITE_SUBJECT);
        rc = AddressBookDialog(window);
        break;
    case IDC_WRITE_NEW_ADDRESS:
        r->focus = Item(window, IDC_WRITE_SUBJECT);
        rc = AddressFormsDialog(window);
        break;
    case IDC_WRITE_ATTACH:
        rc = ChooseAttachmentFiles(window);
        break;
    case IDC_WRITE_SEND:
        // A button in the window also sends other notifications; only a click or the accelerator
        // may send the letter.
        if (code != BN_CLICKED && !accelerator) return;
        // The window goes only once the letter is stored. After a failure it stays open for
        // another attempt. StoreWriteWindow has already reported the error, hence the plain
        // return.
        if (StoreWriteWindow(window, true) == 0) Destroy(window);
        return;
    case IDC_WRITE_QUOTE:
        if (code == BN_CLICKED) rc = QuoteSourceMessage(window);
        break;
    case IDC_WRITE_RECIPIENT_TABLE:
        if (code == TBLN_DBLCLK) rc = EditRecipientRow(window);
        break;
    // A move and a copy are treated alike. The handle in lParam is the table the rows come from.
    case kFolderTableId:
        // Rows of a folder window dropped here.
        if (code == TBLN_DROPMOVE || code == TBLN_DROPCOPY) rc = AttachFolderMessages(from, window);
        break;
    default:
        // The ids of the attachment buttons are consecutive, so the offset from the first is the
        // index in the record.
        if (id >= IDC_WRITE_ATTACHMENT_FIRST && id <= IDC_WRITE_ATTACHMENT_LAST &&
            code == BN_CLICKED) {
            r->selectedAttachment = id - IDC_WRITE_ATTACHMENT_FIRST;
            OpenWriteAttachment(window, r->selectedAttachment);
        }
        return;
    }
    // The cases that end in break leave their error in rc, to be recorded and reported here once.
    if (rc) {
        app().lastError = rc;
        ReportError(app().frame, rc);
    }
}

void DrawAttachment(HWND window, const DRAWITEMSTRUCT* d) {
    WriteWindowRecord* r = RecordOf(window);
    // The subtraction is unsigned, so an id below the first attachment wraps to a huge index,
    // which the test below rejects.
    size_t i = d->CtlID - IDC_WRITE_ATTACHMENT_FIRST;
    if (!r || i >= r->attachments.size()) return;
    const WriteAttachment& e = r->attachments[i];
    FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    // An icon found for the attachment is preferred. Without one, a built-in picture is chosen by
    // the body type: text, forwarded letter, or binary for the rest.
    if (e.icon) {
        DrawItemIcon(d, e.icon);
    } else {
        int32_t type = e.letter.type;
        const char* picture = "BMBINARY";
        if (type == mail::BodyIa5Text || type == mail::BodyTeletex ||
            type == mail::BodyEightBitText)
            picture = "BMTEXT";
        else if (type == mail::BodyForwarded)
            picture = "BMIPMESSAGE";
        DrawItemBitmap(d, Picture(picture));
    }
    if (d->itemState & ODS_SELECTED) {
        // Drawing a pressed button also makes it the selected attachment.
        r->selectedAttachment = static_cast<int>(i);
        InvertRect(d->hDC, &d->rcItem);
        DrawItemFrame(d);
    }
    if (d->itemState & ODS_FOCUS) DrawItemFocus(d);
}

LRESULT SysCommand(HWND window, WPARAM wp, LPARAM lp) {
    // Windows uses the low four bits of the command itself, so they are masked off before
    // comparing.
    if ((wp & 0xFFF0) == SC_CLOSE && WorthKeeping(window)) {
        switch (Ask(window, IDS_ASK_SAVE)) {
        case IDYES:
            // A failed save keeps the window open, or the letter would be lost.
            if (StoreWriteWindow(window, false) != 0) return 0;
            break;
        case IDNO:
            break;
        // Cancel, or closing the question, leaves the window as it is.
        default:
            return 0;
        }
    }
    // Reached for every other system command, and for a close after a successful save, an answer
    // of No or nothing worth keeping. The default handling then carries it out.
    return DefMDIChildProcA(window, WM_SYSCOMMAND, wp, lp);
}

// WM_QUERYENDSESSION and WM_USER+3: whether the window may go.
LRESULT AskBeforeSession(HWND window, bool send) {
    // With send set the answer is 0 to stay, 1 to go without sending and 2 for sent. Otherwise it
    // is the TRUE or FALSE that WM_QUERYENDSESSION expects.
    if (!WorthSending(window)) return send ? 1 : TRUE;
    switch (Ask(window, send ? IDS_ASK_SEND : IDS_ASK_SAVE)) {
    case IDYES:
        if (StoreWriteWindow(window, send) != 0) return send ? 0 : FALSE;
        return send ? 2 : TRUE;
    case IDNO:
        return send ? 1 : TRUE;
    default:
        return send ? 0 : FALSE;
    }
}

} // namespace

// Null for windows of another class, and for a write window whose record is not yet stored or
// already deleted. Callers have to test for it, since messages arrive at both of those times.
WriteWindowRecord* RecordOf(HWND window) {
    if (!IsWriteWindow(window)) return nullptr;
    return reinterpret_cast<WriteWindowRecord*>(GetWindowLongPtrA(window, kWriteWordRecord));
}

bool IsWriteWindow(HWND window) {
    // Room enough for the class name and its terminator. A longer name is cut to 15 characters and
    // so still differs.
    char cls[16] = {};
    return window && GetClassNameA(window, cls, sizeof cls) && lstrcmpA(cls, "WRITLETT") == 0;
}

HWND RecipientTable(HWND window) {
    return Item(window, IDC_WRITE_RECIPIENT_TABLE);
}

// Makes the MDI child and its record, but no controls. For kinds other than the first the window
// stays hidden until ShowWriteWindow. Returns null on failure, with g_opening cleared again.
HWND CreateWriteWindow(int kind) {
    App& a = app();
    std::string title = LoadResString(kind == frame::MdiWriteFirst + 2   ? IDS_REPLY_TITLE
                                      : kind == frame::MdiWriteFirst + 3 ? IDS_FORWARD_TITLE
                                                                         : IDS_WRITE_TITLE);
    BOOL maximised = FALSE;
    // Asks whether the active child is maximised, so that the new window opens in the same state.
    SendMessageA(a.mdiClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
    // Wide enough for 80 average characters. If the metrics are not known, 8 pixels each are
    // assumed, which gives 640.
    int width = 80 * (a.frameMetrics.tmAveCharWidth ? a.frameMetrics.tmAveCharWidth : 8);
    // Stays set after a successful return, until ShowWriteWindow clears it. Meanwhile WM_SIZE does
    // no layout and activation doesn't update the menu.
    g_opening = true;
    MDICREATESTRUCTA mc{};
    mc.szClass = "WRITLETT";
    mc.szTitle = title.c_str();
    mc.hOwner = a.instance;
    mc.x = mc.y = mc.cy = CW_USEDEFAULT;
    mc.cx = width;
    mc.style = maximised ? WS_MAXIMIZE : 0;
    HWND w = reinterpret_cast<HWND>(
        SendMessageA(a.mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    if (!w) {
        g_opening = false;
        return nullptr;
    }
    // A fresh window is visible; kinds 7 to 9 stay hidden until set up.
    if (kind != frame::MdiWriteFirst) ShowWindow(w, SW_HIDE);
    auto* r = new (std::nothrow) WriteWindowRecord;
    if (!r) {
        // The window can't work without its record, so it is taken down again.
        SendMessageA(a.mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
        g_opening = false;
        return nullptr;
    }
    r->kind = kind;
    // The user's settings are the starting values for each new letter. Later changes apply to this
    // record alone.
    r->receiptLevel = static_cast<int>(a.settings.notifications);
    r->importance = static_cast<int>(a.settings.importance);
    r->priority = static_cast<int>(a.settings.priority);
    r->sensitivity = static_cast<int>(a.settings.sensitivity);
    SetWindowLongPtrA(w, kWriteWordKind, kind);
    // From here on the window owns the record, and WM_DESTROY deletes it.
    SetWindowLongPtrA(w, kWriteWordRecord, reinterpret_cast<LONG_PTR>(r));
    // These two properties of the table class go with the drop notifications that Command handles.
    // WM_DESTROY removes them.
    SetPropA(w, TABLE_DROPCOPY_PROP, reinterpret_cast<HANDLE>(1));
    SetPropA(w, TABLE_DROPMOVE_PROP, reinterpret_cast<HANDLE>(1));
    DragAcceptFiles(w, TRUE);
    // Activation during creation ran without a record, so the active child, its kind and the menu
    // are set here with the right values.
    a.activeChild = w;
    a.mdiChildType = static_cast<uint16_t>(kind);
    UpdateMenuState(a.mdiChildType);
    return w;
}

void CreateWriteControls(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    // Does nothing if the controls exist already, so OpenWriteWindow can call it once more after
    // any kind of set-up.
    if (!r || Item(window, IDC_WRITE_RECIPIENTS)) return;
    auto button = [&](int id, UINT text) {
        HWND b = MakeControl(window, "BUTTON", LoadResString(text).c_str(),
                             WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, id);
        Subclass(b, &g_buttonProc, SUBCLASSBUTTONPROC);
    };
    if (r->kind == frame::MdiWriteFirst + 2) button(IDC_WRITE_QUOTE, IDS_WRITE_QUOTE);
    button(IDC_WRITE_ADDRESS_BOOK, IDS_WRITE_ADDRESS_BOOK);
    button(IDC_WRITE_NEW_ADDRESS, IDS_WRITE_NEW_ADDRESS);
    button(IDC_WRITE_ATTACH, IDS_WRITE_ATTACH);
    button(IDC_WRITE_SEND, IDS_WRITE_SEND);
    MakeControl(window, "STATIC", LoadResString(IDS_WRITE_TO).c_str(), WS_VISIBLE,
                IDC_WRITE_TO_LABEL);
    HWND field = MakeControl(window, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                             IDC_WRITE_RECIPIENTS, WS_EX_CLIENTEDGE);
    Subclass(field, &g_editProc, SUBCLASSEDITRECIPPROC);
    // Made without WS_VISIBLE: ShowRecipientTable shows it when the recipient field gets the
    // focus.
    HWND table = MakeControl(window, TABLE_CLASS, "", WS_BORDER | WS_VSCROLL | TBLS_NOTIFY,
                             IDC_WRITE_RECIPIENT_TABLE);
    if (table) {
        SendMessageA(table, TBL_SETTITLES, 0,
                     reinterpret_cast<LPARAM>(LoadResString(IDS_RECIPIENT_COLUMNS).c_str()));
        if (app().viewFont)
            SendMessageA(table, TBL_SETDEFAULTFONT, reinterpret_cast<WPARAM>(app().viewFont), 0);
        Subclass(table, &g_tableProc, SUBCLASSLISTRECIPPROC);
    }
    MakeControl(window, "STATIC", LoadResString(IDS_WRITE_SUBJECT).c_str(), WS_VISIBLE,
                IDC_WRITE_SUBJECT_LABEL);
    HWND subject = MakeControl(window, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                               IDC_WRITE_SUBJECT, WS_EX_CLIENTEDGE);
    SendMessageA(subject, EM_LIMITTEXT, kSubjectLimit, 0);
    Subclass(subject, &g_editProc, SUBCLASSEDITSUBJPROC);
    // Never shown or placed by the layout. It holds the rows that SetAttachmentRows writes.
    MakeControl(window, TABLE_CLASS, "", TBLS_NOTIFY, IDC_WRITE_ATTACHMENTS);
    HWND body = MakeControl(window, "EDIT", "",
                            WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                ES_WANTRETURN | ES_NOHIDESEL,
                            IDC_WRITE_BODY, WS_EX_CLIENTEDGE);
    // A limit of 0 means the largest the control allows, in place of its smaller default.
    SendMessageA(body, EM_LIMITTEXT, 0, 0);
    Subclass(body, &g_editProc, SUBCLASSEDITTEXTPROC);
    // Attachments put into the record before the controls existed get their buttons here. This
    // also lays out the window.
    CreateAttachmentButtons(window);
}

// Places the controls from the client size and the font. It returns early before the controls
// exist, so it may be called at any time.
void LayOutWriteWindow(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r || !Item(window, IDC_WRITE_RECIPIENTS)) return;
    RECT rc;
    GetClientRect(window, &rc);
    HDC dc = GetDC(window);
    // Measured in the font the controls use, since all distances below are multiples of its
    // character width A and line height L.
    HGDIOBJ old = app().viewFont ? SelectObject(dc, app().viewFont) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(window, dc);
    // The lower bounds keep the sizes and steps below from becoming zero.
    int A = std::max<int>(tm.tmAveCharWidth, 1),
        L = std::max<int>(tm.tmHeight + tm.tmExternalLeading, 8);
    // A window smaller than 35 characters by 10 lines is laid out as if it had that size, and its
    // edges are cut off.
    int W = std::max<int>(rc.right, 35 * A), H = std::max<int>(rc.bottom, 10 * L);
    bool quote = Item(window, IDC_WRITE_QUOTE) != nullptr;
    // The width is split into D equal parts. Without the quote button the row takes a margin of 1,
    // then 8+2+8+2+8+2+6, so 37 of 38. With it, 1 and 4+1+8+1+8+1+8+1+6 make 39. At a width of 760
    // without the button, one part is 20 pixels and the first two buttons start at 20 and 220.
    int D = quote ? 39 : 38, gap = quote ? 1 : 2, part = W / D;
    int x = part, y = L / 4, bh = L * 3 / 2;
    auto place = [&](int id, int parts) {
        // A missing button takes up no room, so the next one moves into its place.
        if (HWND c = Item(window, id)) {
            MoveWindow(c, x, y, parts * part, bh, TRUE);
            x += (parts + gap) * part;
        }
    };
    place(IDC_WRITE_QUOTE, 4);
    place(IDC_WRITE_ADDRESS_BOOK, 8);
    place(IDC_WRITE_NEW_ADDRESS, 8);
    place(IDC_WRITE_ATTACH, 8);
    place(IDC_WRITE_SEND, 6);
    y += bh + L / 4;
    // The fields start 10.5 characters in, to the right of the labels, and end two characters
    // short of the edge. With A = 8 and W = 640 they start at 84 and are 540 wide.
    int fieldX = A * 21 / 2, fieldW = W - 2 * A - fieldX;
    MoveWindow(Item(window, IDC_WRITE_TO_LABEL), A / 2, y + L / 4, 9 * A, bh, TRUE);
    MoveWindow(Item(window, IDC_WRITE_RECIPIENTS), fieldX, y, fieldW, bh, TRUE);
    if (HWND table = RecipientTable(window)) {
        // The table hangs below the recipient field, over whatever lies there. The layout reserves
        // no space for it.
        SetWindowPos(table, HWND_TOP, fieldX + 5 * A, y + bh, W - A - fieldX - 5 * A, L * 17 / 2,
                     SWP_NOREDRAW);
        short widths[] = {45, static_cast<short>(std::max(fieldW - 30, 40)), 0};
        SendMessageA(table, TBL_SETCOLUMNS, 3, reinterpret_cast<LPARAM>(widths));
        SendMessageA(table, TBL_SETTITLES, 0,
                     reinterpret_cast<LPARAM>(LoadResString(IDS_RECIPIENT_COLUMNS).c_str()));
    }
    y += bh + L / 4;
    MoveWindow(Item(window, IDC_WRITE_SUBJECT_LABEL), A / 2, y + L / 4, 9 * A, bh, TRUE);
    MoveWindow(Item(window, IDC_WRITE_SUBJECT), fieldX, y, fieldW, bh, TRUE);
    y += bh;
    if (!r->attachments.empty()) {
        y += L / 4;
        int bx = A / 2;
        for (size_t i = 0; i < r->attachments.size(); ++i) {
            // Starts a new row when the next button would cross the right edge, unless the row is
            // still empty; a very narrow window thus gets one per row. With A = 8 and W = 280 the
            // buttons start at 4, 40 and so on up to 220, and the eighth, at 256, wraps.
            if (bx + kButtonSize > W && bx > A / 2) {
                bx = A / 2;
                y += L / 2 + kButtonSize;
            }
            MoveWindow(Item(window, IDC_WRITE_ATTACHMENT_FIRST + static_cast<int>(i)), bx, y,
                       kButtonSize, kButtonSize, TRUE);
            bx += kButtonSize + A / 2;
        }
        y += kButtonSize + L / 8;
    } else {
        y += L / 4;
    }
    HWND body = Item(window, IDC_WRITE_BODY);
    // The body takes the remaining height, but at least one line.
    MoveWindow(body, 0, y, W, std::max<int>(H - y, L), TRUE);
    // The body wraps at MaxLineLength characters, or short of the width.
    RECT client;
    GetClientRect(body, &client);
    int lineWidth =
        static_cast<int>(app().settings.maxLineLength > 0 ? app().settings.maxLineLength : 75) * A;
    // With A = 8 and 75 characters a line takes 600 pixels. In a width of 640 that stands; in a
    // width of 600 it is cut to 584, so that the text doesn't touch the edge.
    if (lineWidth >= W) lineWidth = W - 2 * A;
    RECT format{client.left, client.top, client.left + std::max(lineWidth, A), client.bottom};
    SendMessageA(body, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
}

// Ends the set-up that CreateWriteWindow began. The flag is cleared first, so that the size
// messages caused by showing the window are answered with a layout again.
void ShowWriteWindow(HWND window, HWND focus) {
    g_opening = false;
    LayOutWriteWindow(window);
    ShowWindow(window, SW_SHOW);
    SendMessageA(app().mdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window), 0);
    UpdateMenuState(app().mdiChildType);
    // Comes last, because activating the window can itself move the focus to the remembered
    // control.
    if (focus) SetFocus(focus);
}

void SetWriteTitle(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r) return;
    std::string subject = WindowText(Item(window, IDC_WRITE_SUBJECT));
    // A reply and a forward have their own title forms; new and re-edited letters share the third.
    std::string title = r->kind == frame::MdiWriteFirst + 2   ? mail::ReplyTitle(subject)
                        : r->kind == frame::MdiWriteFirst + 3 ? mail::ForwardTitle(subject)
                                                              : mail::ReEditTitle(subject);
    SetWindowTextA(window, title.c_str());
}

// Reads the recipients back from the table, in row order. The table is where the window keeps
// them, so there is no second list to hold in step. Without a table the result is empty.
std::vector<mail::RecipientRow> RecipientRows(HWND window) {
    std::vector<mail::RecipientRow> rows;
    HWND table = RecipientTable(window);
    if (!table) return rows;
    LRESULT n = SendMessageA(table, TBL_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        LRESULT len = SendMessageA(table, TBL_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // One byte more than the text, for the terminator the table writes.
        std::string text(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, '\0');
        LRESULT got = SendMessageA(table, TBL_GETTEXT, static_cast<WPARAM>(i),
                                   reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, len)));
        // A row keeps part of its data in two words beside its text. AddRecipientRow stores them,
        // and RowFromTable joins them with the text again.
        auto w1 = static_cast<uint32_t>(SendMessageA(table, TBL_GETROWDATA, i, 0));
        auto w2 = static_cast<uint32_t>(SendMessageA(table, TBL_GETROWDATA2, i, 0));
        rows.push_back(mail::RowFromTable(text, w1, w2));
    }
    return rows;
}

// A position above 0 inserts the row there; 0 or less appends it.
void AddRecipientRow(HWND window, const mail::RecipientRow& row, int position) {
    HWND table = RecipientTable(window);
    if (!table) return;
    std::string text = row.Text();
    LRESULT i = position > 0
                    ? SendMessageA(table, TBL_INSERTROW, static_cast<WPARAM>(position),
                                   reinterpret_cast<LPARAM>(text.c_str()))
                    : SendMessageA(table, TBL_ADDROW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The row was not added, so there is no index to attach the data words to.
    if (i < 0) return;
    SendMessageA(table, TBL_SETROWDATA, static_cast<WPARAM>(i),
                 static_cast<LPARAM>(row.DataWord1()));
    SendMessageA(table, TBL_SETROWDATA2, static_cast<WPARAM>(i),
                 static_cast<LPARAM>(row.DataWord2()));
    // The new row becomes the selected one.
    SendMessageA(table, TBL_SETCURSEL, static_cast<WPARAM>(i), 0);
}

// Rewrites the recipient field from the table, replacing whatever text is in it. Call it after
// changing the table, but not while typed names still wait to be parsed.
void RefreshRecipientSummary(HWND window) {
    std::vector<mail::RecipientRow> rows = RecipientRows(window);
    SetWindowTextA(Item(window, IDC_WRITE_RECIPIENTS), mail::ToSummary("", rows).c_str());
}

// One context serves all write windows. The file names are taken from the settings on every call,
// so changed settings take effect at once. The receipt level and reply request remain from the
// last user, so each caller sets its own before parsing or storing.
mail::RecipientContext& RecipientState() {
    static mail::RecipientContext context;
    const settings::ClientSettings& s = app().settings;
    context.formsFile = s.formsFile.empty() ? "FORMS.INI" : s.formsFile;
    context.addressFile = s.addressFile.empty() ? "ADDRESS.INI" : s.addressFile;
    return context;
}

// Turns the typed names into table rows. On success the field shows the new summary and the result
// is 0. On failure the error has been reported here and the text is back in the field, so callers
// only need to stop.
ErrCode ParseRecipientField(HWND window) {
    WriteWindowRecord* r = RecordOf(window);
    HWND field = Item(window, IDC_WRITE_RECIPIENTS);
    std::string text = WindowText(field);
    std::vector<mail::RecipientRow> rows;
    mail::RecipientContext& context = RecipientState();
    if (r) {
        context.receiptLevel = r->receiptLevel;
        context.replyRequested = r->replyRequested;
    }
    mail::RecipientParse parse = mail::ParseRecipientText(text, context, &rows);
    // The rows that the parse hands back go into the table even if it also reports an error.
    for (const mail::RecipientRow& row : rows)
        AddRecipientRow(window, row);
    if (parse.result) {
        // The message box takes the focus and gives it back. Without the flag, WM_KILLFOCUS could
        // parse the text again and WM_SETFOCUS would empty the field.
        if (r) r->parsing = true;
        ReportError(app().frame, parse.result, 0, 0, parse.firstUnknown.c_str());
        SetWindowTextA(field, text.c_str());
        SendMessageA(field, EM_SETSEL, 0, -1);
        if (r) r->parsing = false;
        return parse.result;
    }
    RefreshRecipientSummary(window);
    return 0;
}

LRESULT CALLBACK WRITLETTWNDPROC(HWND window, UINT m, WPARAM wp, LPARAM lp) {
    App& a = app();
    switch (m) {
    case WM_SIZE:
        if (!g_opening) LayOutWriteWindow(window);
        break;
    case WM_MDIACTIVATE:
        // lParam names the window being activated, so the same message tells one window that it
        // gains the place and another that it loses it.
        Activate(window, reinterpret_cast<HWND>(lp) == window);
        break;
    case WM_SETFOCUS: {
        Activate(window, true);
        ShowRecipientTable(window, false);
        WriteWindowRecord* r = RecordOf(window);
        // The window passes the focus on to the control last used. That control may be gone, as
        // the attachment buttons are rebuilt, hence the IsWindow test.
        if (r && r->focus && IsWindow(r->focus)) SetFocus(r->focus);
        return 0;
    }
    case WM_COMMAND:
        Command(window, wp, lp);
        return 0;
    case WM_DRAWITEM:
        DrawAttachment(window, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_DROPFILES:
        AttachDroppedFiles(window, reinterpret_cast<HDROP>(wp));
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return MdiChildCtlColor(window, m, wp, lp);
    case WM_ENTERIDLE:
        // An open menu has its own message loop, and the owner is told when that is idle. That is
        // where F1 is noticed; the help itself is posted and so shown later.
        if (wp == MSGF_MENU && GetKeyState(VK_F1) < 0) {
            a.helpMode = true;
            PostMessageA(window, kHelpMessage, 0, 0);
        }
        break;
    case kHelpMessage:
        if (!a.helpFile.empty()) WinHelpA(a.frame, a.helpFile.c_str(), HELP_CONTEXT, kHelpContext);
        return 0;
    case kAskToSend:
        return AskBeforeSession(window, true);
    case WM_QUERYENDSESSION:
        return AskBeforeSession(window, false);
    case WM_SYSCOMMAND:
        return SysCommand(window, wp, lp);
    case WM_DESTROY: {
        WriteWindowRecord* r = RecordOf(window);
        // Cleared before the delete, so that messages still to come, such as those of the controls
        // being destroyed, get null from RecordOf and not a freed record.
        SetWindowLongPtrA(window, kWriteWordRecord, 0);
        delete r;
        RemovePropA(window, TABLE_DROPCOPY_PROP);
        RemovePropA(window, TABLE_DROPMOVE_PROP);
        // Another window may already be the active child, and then its state and menu stay.
        if (a.activeChild == window) {
            a.activeChild = nullptr;
            a.mdiChildType = MdiNone;
            UpdateMenuState(MdiNone);
        }
        break;
    }
    }
    return DefMDIChildProcA(window, m, wp, lp);
}

// Makes a window of the given kind, fills it and shows it. Errors are reported here and the result
// is 0 in every case, so a caller can't tell from it whether a window was opened.
ErrCode OpenWriteWindow(int kind, const WriteSource* source) {
    if (kind < frame::MdiWriteFirst || kind > frame::MdiWriteLast) return 0;
    HWND w = CreateWriteWindow(kind);
    if (!w) {
        g_opening = false;
        app().lastError = ProgErrNoWindow;
        ReportError(app().frame, ProgErrNoWindow);
        return 0;
    }
    ErrCode rc = 0;
    HWND focus = nullptr;
    switch (kind) {
    case frame::MdiWriteFirst:
        CreateWriteControls(w);
        // Comes after the controls, because the signature goes into the body field.
        LoadSignature(w);
        focus = GetDlgItem(w, IDC_WRITE_RECIPIENTS);
        break;
    case frame::MdiWriteFirst + 1:
        // Without a source the window still opens, and the error is reported after it is shown.
        rc = source ? SetUpReEdit(w, *source) : ProgErrNothingSelected;
        focus = GetDlgItem(w, IDC_WRITE_SUBJECT);
        break;
    case frame::MdiWriteFirst + 2:
        CreateWriteControls(w);
        // Loaded while the body is still empty, as LoadSignature inserts nothing into a filled
        // one.
        LoadSignature(w);
        rc = source ? SetUpReply(w, *source) : ProgErrNothingSelected;
        focus = GetDlgItem(w, IDC_WRITE_BODY);
        break;
    case frame::MdiWriteFirst + 3:
        rc = source ? SetUpForward(w, *source) : ProgErrNothingSelected;
        focus = GetDlgItem(w, IDC_WRITE_RECIPIENTS);
        break;
    }
    // The set-up may have closed the window, and then there is nothing left to show.
    if (!IsWindow(w)) return 0;
    // The window is shown after its set-up, also after a failure, with
    // what was filled in.
    CreateWriteControls(w);
    // The lookup above gives null if the controls were not made at that point. They exist now, so
    // the recipient field can be used.
    if (!focus) focus = GetDlgItem(w, IDC_WRITE_RECIPIENTS);
    ShowWriteWindow(w, focus);
    if (rc) {
        app().lastError = rc;
        ReportError(app().frame, rc);
    }
    return 0;
}

void OpenWriteWindowWithFiles(HDROP drop) {
    // OpenWriteWindow returns 0 even on failure, so the class of the active child is what shows
    // that there is a window to attach to. Either branch releases the drop handle once, the first
    // through AttachDroppedFiles.
    if (OpenWriteWindow(frame::MdiWriteFirst) == 0 && IsWriteWindow(app().activeChild))
        AttachDroppedFiles(app().activeChild, drop);
    else
        DragFinish(drop);
}

// Copies the window's current fields out without storing the letter. If the window has no record
// the result is false and the outputs are left untouched.
bool WriteWindowDraft(HWND window, std::string* subject, std::string* recipients, int* priority,
                      std::vector<std::string>* lines) {
    WriteWindowRecord* r = RecordOf(window);
    if (!r) return false;
    *subject = WindowText(GetDlgItem(window, IDC_WRITE_SUBJECT));
    *recipients = WindowText(GetDlgItem(window, IDC_WRITE_RECIPIENTS));
    *priority = r->priority;
    // Whole lines: the layout wraps a line wider than the page.
    std::string text = WindowText(GetDlgItem(window, IDC_WRITE_BODY));
    lines->clear();
    size_t start = 0;
    // The comparison includes the end of the text, so an empty body gives one empty line and a
    // final line break gives an empty last line: "a\r\n" becomes "a" and "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The edit control ends its lines with "\r\n". The search splits at the second character,
        // so the first is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

} // namespace wintbx
