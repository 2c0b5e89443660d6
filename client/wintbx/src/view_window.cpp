// The view-letter window: one message of the store with its header line,
// one button per document, the information buttons and the read-only text.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "common_win.h"
#include "later.h"
#include "lms/lms.h"
#include "mail/dates.h"
#include "qvtable/qvtable.h"
#include "resources/wintbx_view_res.h"
#include "uaapi/attr_bodypart.h"
#include "uaapi/attr_entry.h"
#include "uaapi/attr_folder.h"
#include "util/err_ua.h"
#include "view.h"
#include "view/view_data.h"
#include "view_documents.h"
#include "wintbx.h"

namespace wintbx {
namespace {

using namespace frame;

// Window words.
constexpr int kWordKind = 0, kWordText = sizeof(LONG_PTR), kWordData = 2 * sizeof(LONG_PTR);
constexpr int kFolderTable = 1070;
constexpr int kButtonSize = 32, kIconSize = 16;
// Store status flags of a listed message.
constexpr int32_t kMsContentRemote = 1 << 7, kMsMarkedForFetch = 1 << 11;
constexpr int32_t kMsgReplyRequested = 1 << 4;
// Entry kinds.
constexpr int kKindSent = 1, kKindReceived = 2, kKindForwardedPart = 7;
// The notification code of a WM_COMMAND from an accelerator.
constexpr int kAcceleratorCode = 1;

// The view that OpenLetterWindow refills when it is not asked for a new window. Creation, focus
// and activation set it and WM_DESTROY clears it, so it still names the view used last while a
// folder window is active.
HWND g_currentView = nullptr;
// Set by the window procedure when the edit control reports that it takes no more text, and read
// by ShowTextPart between two pieces. The control notifies its parent from within EM_REPLACESEL,
// so the flag is up to date when that call returns.
bool g_textFull = false;

HWND TextArea(HWND w) {
    return reinterpret_cast<HWND>(GetWindowLongPtrA(w, kWordText));
}

// Gives the window word that decides between the From and To labels. Received messages and
// forwarded parts count as answerable; an entry that is no message gives 0, which Activated treats
// as MdiViewOther.
uint16_t WindowKindOf(const UaEntryRecord& r) {
    if (!RecIsMessage(r)) return 0;
    int k = ua_rec_kind(r);
    return k == kKindReceived || k == kKindForwardedPart ? MdiViewAnswerable : MdiViewOther;
}

bool IsReEditStatus(ErrCode status) {
    return status == UaStatusDraft || status == UaStatusReadyToSend || status == UaStatusFailed ||
           status == UaStatusPresentationProblem;
}

std::vector<view::PartSummary> Summaries(const ViewLetterData& d) {
    std::vector<view::PartSummary> s;
    for (const AttachmentEntry& p : d.parts)
        s.push_back({p.type, p.size, p.typeName, p.ole2});
    return s;
}

// --- Layout ------------------------------------------------------------------------

void LayoutViewLetter(HWND w, int width = 0) {
    // WM_SIZE can arrive while the window is still being created, before it has data, so d may be
    // null throughout this function.
    ViewLetterData* d = ViewData(w);
    RECT rc;
    GetClientRect(w, &rc);
    // A width of 0, the default and also what WM_SIZE gives for a minimised window, means the
    // client area as it is.
    if (width <= 0) width = rc.right;
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, app().viewFont ? app().viewFont : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    int cw = std::max<int>(1, tm.tmAveCharWidth), lh = tm.tmHeight + tm.tmExternalLeading;
    int W = std::max(width, 35 * cw);
    MoveWindow(GetDlgItem(w, IDC_VIEW_LABEL), cw / 2, lh / 4, 7 * cw, lh + lh / 2, TRUE);
    MoveWindow(GetDlgItem(w, IDC_VIEW_SENDER), cw / 2 + 7 * cw, lh / 4,
               std::max(0, W - 32 * cw - cw / 2 - 16), lh + lh / 2, TRUE);
    int y = lh / 4 + lh + lh / 2;
    int x = cw / 2;
    bool any = false;
    for (int i = 0; d && i < static_cast<int>(d->parts.size()); ++i) {
        HWND b = GetDlgItem(w, view::kFirstDocumentButton + i);
        if (!b) continue;
        // The first button stays on the first row. With W 600 and cw 8 the buttons start at 4, 40,
        // 76 and so on; the sixteenth, at 544, still ends at 576, while the next would run from
        // 580 to 612 and so begins a new row.
        if (any && x + kButtonSize > W) {
            x = cw / 2;
            y += lh / 2 + kButtonSize;
        }
        MoveWindow(b, x, y, kButtonSize, kButtonSize, TRUE);
        x += kButtonSize + cw / 2;
        any = true;
    }
    if (any) y += kButtonSize + lh / 4;
    // The icons are set from the right edge inwards, and a missing one takes no room. With W 600
    // and cw 8 three icons start at 580, 560 and 540.
    int iconX = W;
    for (int id : {IDC_VIEW_REPLY, IDC_VIEW_CONFIDENTIAL, IDC_VIEW_IMPORTANT})
        if (HWND icon = GetDlgItem(w, id)) {
            iconX -= cw / 2 + kIconSize;
            MoveWindow(icon, iconX, lh / 4, kIconSize, kIconSize, TRUE);
        }
    int top = y + (d && d->replyRequested ? 2 : 0);
    MoveWindow(TextArea(w), 0, top, rc.right, std::max<int>(0, rc.bottom - top), TRUE);
}

// --- Subclassed controls ---------------------------------------------------------

WNDPROC g_buttonProc = nullptr, g_textProc = nullptr, g_infoProc = nullptr;

// Moves the focus among the visible WS_TABSTOP children in their window order, wrapping at both
// ends. With three controls, going back from index 0 gives (0 + 3 - 1) % 3 = 2. An empty list has
// to return early, as the remainder would divide by zero.
void MoveFocus(HWND from, bool back) {
    HWND parent = GetParent(from);
    std::vector<HWND> order;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(c)) order.push_back(c);
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), from);
    size_t i = it == order.end() ? 0 : static_cast<size_t>(it - order.begin());
    i = back ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
    SetFocus(order[i]);
}

void OpenCurrentDocument(HWND button) {
    HWND w = GetParent(button);
    ViewLetterData* d = ViewData(w);
    if (!d) return;
    // A button's id is kFirstDocumentButton plus the index of its part. CreateViewControls sets it
    // so, and DragDocument, DrawViewButton and the WM_COMMAND handling rely on it too.
    int i = GetDlgCtrlID(button) - view::kFirstDocumentButton;
    if (i < 0 || i >= static_cast<int>(d->parts.size())) return;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    HCURSOR old = SetCursor(app().wait);
    OpenAttachment(w, d->refno, &d->parts[static_cast<size_t>(i)], true, ctrl,
                   GetWindowLongPtrA(w, kWordKind) == MdiViewAnswerable, &d->tempFiles);
    SetCursor(old);
}

// --- Dragging a document ----------------------------------------------------------

HWND AcceptingWindow(HWND h) {
    // Looks at the window and its parent, no further: a control directly inside an accepting
    // window counts, one two levels down does not.
    for (int up = 0; h && up < 2; ++up, h = GetParent(h))
        if (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return h;
    return nullptr;
}

bool IsClass(HWND h, const char* name) {
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    return std::strcmp(cls, name) == 0;
}

// A dropped-files block (DROPFILES and one NUL-ended name, then a NUL) for
// the target, which owns and frees it.
bool PostDroppedFile(HWND target, POINT screen, const std::string& file) {
    // The two extra bytes, zeroed by GMEM_ZEROINIT, are the NUL that ends the name and the one
    // that ends the list.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE,
                            sizeof(DROPFILES) + file.size() + 2);
    if (!g) return false;
    auto* df = static_cast<DROPFILES*>(GlobalLock(g));
    df->pFiles = sizeof(DROPFILES);
    POINT client = screen;
    ScreenToClient(target, &client);
    df->pt = client;
    LRESULT hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    df->fNC = hit != HTCLIENT;
    df->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), file.c_str(), file.size());
    GlobalUnlock(g);
    if (PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(g), 0)) return true;
    GlobalFree(g);
    return false;
}

// Gives one document to the window it was dropped on: printed, attached to a letter being written,
// or posted as a file. DragDocument has checked index. A temporary file made here is entered in
// d->tempFiles, so that it is removed with the window's data.
void DropDocument(HWND w, int index, HWND target, POINT screen) {
    App& a = app();
    ViewLetterData* d = ViewData(w);
    if (!d) {
        ReportError(w, ProgErrNoWindowData);
        return;
    }
    AttachmentEntry& p = d->parts[static_cast<size_t>(index)];
    if (IsClass(target, "PrintManager")) {
        d->currentPart = index;
        PrintActiveWindow(w, true);
        return;
    }
    std::string file = p.tempFile;
    // No file is made for a forwarded message. It can still be attached by its reference, but a
    // drop on a window that only takes files ends quietly at the empty test below.
    if (file.empty() && p.type != view::PartForwarded) {
        if (ErrCode rc = PartToTempFile(a.session, d->refno, p, &file)) {
            ReportError(w, rc);
            return;
        }
        d->tempFiles.push_back(file);
    }
    if (IsClass(target, "WRITLETT") || target == a.frame) {
        ErrCode rc = AttachDroppedDocument(target == a.frame ? nullptr : target, d->refno,
                                           p.reference, p.type, file);
        if (rc) ReportError(w, rc);
        return;
    }
    if (file.empty()) return;
    if (!PostDroppedFile(target, screen, file)) ReportError(w, ProgErrOutOfMemory);
}

// Drags document button b: the cursor shows whether the window under it
// takes files; a release over the button itself is a click.
void DragDocument(HWND b) {
    HWND w = GetParent(b);
    ViewLetterData* d = ViewData(w);
    int index = GetDlgCtrlID(b) - view::kFirstDocumentButton;
    if (!d || index < 0 || index >= static_cast<int>(d->parts.size())) return;
    HCURSOR single = LoadCursorA(app().instance, "DRPFIL_SINGLE");
    HCURSOR refused = LoadCursorA(app().instance, "DRPFIL_NOTALLOWED");
    if (!single) single = LoadCursorA(nullptr, IDC_ARROW);
    if (!refused) refused = LoadCursorA(nullptr, IDC_NO);
    SetCapture(b);
    POINT pt{};
    HWND target = nullptr;
    bool released = false;
    MSG msg;
    // A message loop of its own, kept up while b holds the mouse. Losing the capture, Escape and
    // WM_QUIT end it without a release, and then nothing is dropped. Mouse moves and the release
    // are used up here and not dispatched, so the button does not see them.
    while (GetCapture() == b) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT is put back, since the application's main loop needs it to end.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            GetCursorPos(&pt);
            target = AcceptingWindow(WindowFromPoint(pt));
            SetCursor(target ? single : refused);
            if (msg.message == WM_LBUTTONUP) {
                released = true;
                break;
            }
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (GetCapture() == b) ReleaseCapture();
    SetCursor(app().arrow ? app().arrow : LoadCursorA(nullptr, IDC_ARROW));
    if (!released) return;
    RECT r;
    GetWindowRect(b, &r);
    if (PtInRect(&r, pt)) {
        SendMessageA(b, BM_CLICK, 0, 0);
        return;
    }
    // A target under another top-level window is taken as it is. Under the view's own top-level
    // window only a writing window or the frame itself will do, so a drop on another child there
    // goes nowhere.
    if (target && GetAncestor(target, GA_ROOT) != GetAncestor(w, GA_ROOT))
        DropDocument(w, index, target, pt);
    else if (target && (IsClass(target, "WRITLETT") || target == app().frame))
        DropDocument(w, index, target, pt);
}

LRESULT CALLBACK SUBCLASSVIEWBUTTONPROC(HWND b, UINT m, WPARAM wp, LPARAM lp) {
    // Shared by the document buttons. BM_CLICK puts the former value back rather than false, so a
    // click that sets off another one leaves it right.
    static bool clicking = false;
    switch (m) {
    case BM_CLICK: {
        // The button's own click presses and releases it: no drag then.
        bool was = clicking;
        clicking = true;
        LRESULT r = CallWindowProcA(g_buttonProc, b, m, wp, lp);
        clicking = was;
        return r;
    }
    case WM_LBUTTONDOWN:
        // The press simulated by BM_CLICK must reach the button's own procedure. DragDocument
        // itself sends BM_CLICK for a release over the button, so without this test a click would
        // start a drag again.
        if (clicking) break;
        SetFocus(b);
        DragDocument(b);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTTAB;
    case WM_KEYDOWN:
        if (wp == VK_TAB) {
            MoveFocus(b, GetKeyState(VK_SHIFT) < 0);
            return 0;
        }
        // Space opens the document at WM_CHAR; the key press is swallowed so that the button does
        // not also click itself.
        if (wp == VK_SPACE) return 0;
        break;
    case WM_CHAR:
        if (wp == ' ') {
            OpenCurrentDocument(b);
            return 0;
        }
        if (wp == '\t') return 0;
        break;
    case WM_LBUTTONDBLCLK:
        OpenCurrentDocument(b);
        return 0;
    }
    return CallWindowProcA(g_buttonProc, b, m, wp, lp);
}

// Keeps the user from editing while the control stays writable for ShowTextPart: typing and the
// editing commands are stopped here, but WM_SETTEXT and EM_REPLACESEL pass.
LRESULT CALLBACK SUBCLASSVIEWTEXTPROC(HWND t, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_CHAR:
        if (wp == '\t') {
            MoveFocus(t, GetKeyState(VK_SHIFT) < 0);
        } else if (wp != 3) { // Ctrl+C copies
            MessageBeep(MB_ICONHAND);
        }
        if (wp != 3) return 0;
        break;
    case WM_KEYDOWN:
        if (wp == VK_DELETE || wp == VK_BACK) {
            MessageBeep(MB_ICONHAND);
            return 0;
        }
        break;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        // The text is the message's: nothing changes it.
        return 0;
    }
    return CallWindowProcA(g_textProc, t, m, wp, lp);
}

LRESULT CALLBACK SUBCLASSINFOBUTTONPROC(HWND b, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_KEYDOWN && wp == VK_TAB) {
        MoveFocus(b, GetKeyState(VK_SHIFT) < 0);
        return 0;
    }
    return CallWindowProcA(g_infoProc, b, m, wp, lp);
}

HWND Child(HWND w, const char* cls, const char* text, DWORD style, int id) {
    HWND c =
        CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, w,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), app().instance, nullptr);
    if (c && app().viewFont)
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(app().viewFont), 0);
    return c;
}

// SetWindowLongPtrA returns the procedure it replaces. The first one is kept for all controls that
// share the same old pointer, which works because they are of one window class; later calls leave
// it as it is.
void Subclass(HWND c, WNDPROC proc, WNDPROC* old) {
    WNDPROC prev = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    if (!*old) *old = prev;
}

// Needs the kind word and the filled part list. In a reused window the label and sender are still
// there, and only the label's text is set again; the buttons were taken away by
// DestroyDocumentButtons and are made anew. Children are created without a size, so the layout has
// to come last.
void CreateViewControls(HWND w, ViewLetterData* d) {
    uint16_t kind = static_cast<uint16_t>(GetWindowLongPtrA(w, kWordKind));
    if (!GetDlgItem(w, IDC_VIEW_LABEL))
        Child(w, "STATIC",
              LoadResString(kind == MdiViewAnswerable ? IDS_VIEW_FROM : IDS_VIEW_TO).c_str(),
              SS_LEFT, IDC_VIEW_LABEL);
    else
        SetDlgItemTextA(
            w, IDC_VIEW_LABEL,
            LoadResString(kind == MdiViewAnswerable ? IDS_VIEW_FROM : IDS_VIEW_TO).c_str());
    if (!GetDlgItem(w, IDC_VIEW_SENDER)) Child(w, "STATIC", "", SS_LEFTNOWORDWRAP, IDC_VIEW_SENDER);
    if (view::ShowsDocumentButtons(Summaries(*d)))
        for (size_t i = 0; i < d->parts.size() && i < view::kDocumentButtonMax; ++i) {
            const AttachmentEntry& p = d->parts[i];
            // The button's window text is the name of its bitmap; DrawViewButton reads it back to
            // choose the picture.
            HWND b =
                Child(w, "BUTTON", view::PartBitmapName({p.type, p.size, p.typeName, p.ole2}),
                      BS_OWNERDRAW | WS_TABSTOP, view::kFirstDocumentButton + static_cast<int>(i));
            if (b) Subclass(b, SUBCLASSVIEWBUTTONPROC, &g_buttonProc);
        }
    auto info = [&](int id, const char* bitmap) {
        if (HWND b = Child(w, "BUTTON", bitmap, BS_OWNERDRAW | WS_TABSTOP, id))
            Subclass(b, SUBCLASSINFOBUTTONPROC, &g_infoProc);
    };
    if (d->importance == 2 || d->priority == 2) info(IDC_VIEW_IMPORTANT, "BMEXCLAMATION");
    if (d->sensitivity != 0) info(IDC_VIEW_CONFIDENTIAL, "BMCONFIDENTIAL");
    if (d->replyRequested) info(IDC_VIEW_REPLY, "BMQUESTION");
    LayoutViewLetter(w);
}

void DestroyDocumentButtons(HWND w) {
    // The handles are gathered first: destroying a child while stepping with GW_HWNDNEXT would
    // break the chain that the loop follows.
    std::vector<HWND> gone;
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        if ((id >= view::kFirstDocumentButton &&
             id < view::kFirstDocumentButton + view::kDocumentButtonMax) ||
            id == IDC_VIEW_IMPORTANT || id == IDC_VIEW_CONFIDENTIAL || id == IDC_VIEW_REPLY)
            gone.push_back(c);
    }
    for (HWND c : gone)
        DestroyWindow(c);
}

void RemoveTempFiles(ViewLetterData* d) {
    for (const std::string& f : d->tempFiles)
        DeleteFileA(f.c_str());
    d->tempFiles.clear();
}

// Closes the views opened from this message's forwarded parts, innermost first. WM_MDIDESTROY does
// not pass through WM_CLOSE, where a view otherwise closes its forwarded ones, hence the recursion
// before it. IsWindow skips a view that the user has already closed.
void CloseForwardedViews(HWND w) {
    ViewLetterData* d = ViewData(w);
    if (!d) return;
    for (AttachmentEntry& p : d->parts)
        if (p.forwardedView && IsWindow(p.forwardedView)) {
            CloseForwardedViews(p.forwardedView);
            SendMessageA(app().mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(p.forwardedView),
                         0);
            p.forwardedView = nullptr;
        }
}

// Releases what the view's data owns: the parts' icons, the temporary files and the data itself.
// The window word is cleared before the delete, so ViewData gives null from then on and a second
// call, such as the one in WM_DESTROY after a failed opening, does nothing.
void FreeViewData(HWND w) {
    ViewLetterData* d = ViewData(w);
    if (!d) return;
    for (AttachmentEntry& p : d->parts)
        if (p.icon) DestroyIcon(p.icon);
    RemoveTempFiles(d);
    SetWindowLongPtrA(w, kWordData, 0);
    delete d;
}

// Empties a view for refilling; pointers taken from ViewData are dead afterwards. Forwarded views
// have to be closed first, as their handles are kept in the data that FreeViewData deletes.
void ClearViewLetter(HWND w, bool closeForwarded) {
    if (closeForwarded) CloseForwardedViews(w);
    DestroyDocumentButtons(w);
    FreeViewData(w);
    if (HWND t = TextArea(w)) SetWindowTextA(t, "");
}

// --- Text ------------------------------------------------------------------------

void ShowTextPart(HWND w, int32_t refno, AttachmentEntry* part, bool repaint) {
    // Fills the text area from one part. Reference 0, as in the default entry that
    // CmdShowRawHeader passes, also puts the path of the part's file above the content. Redrawing
    // is off while the pieces go in, so each way on from there, errors included, has to pass the
    // line that switches it on again.
    App& a = app();
    ViewLetterData* d = ViewData(w);
    HWND t = TextArea(w);
    if (!t) return;
    if (part->size > view::kViewTextLimit) {
        AskToOpenWithEditor(w, refno, part, IDS_TOO_LARGE, d ? &d->tempFiles : nullptr);
        return;
    }
    SendMessageA(t, WM_SETREDRAW, FALSE, 0);
    SetWindowTextA(t, "");
    OpenedPart opened(a.session, refno, part->reference);
    ErrCode rc = opened.status();
    if (!rc) {
        UaHandle h = opened.handle();
        if (part->reference == 0) {
            std::string path;
            ReadPartPath(a.session, h, &path);
            path += "\r\n";
            SendMessageA(t, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(path.c_str()));
        }
        view::EditLineEnds ends;
        g_textFull = false;
        // Each piece goes in where the last one ended, as EM_REPLACESEL inserts at the caret and
        // leaves it behind the new text. One ends object serves the whole content, since a line
        // end may be split between two pieces. Answering false once the control is full stops
        // ReadPartContent, which then returns 0.
        rc = ReadPartContent(a.session, h, [&](const std::string& piece) {
            std::string shown = ends.Convert(piece);
            SendMessageA(t, EM_SETSEL, static_cast<WPARAM>(-1), -1);
            SendMessageA(t, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(shown.c_str()));
            return !g_textFull;
        });
    }
    SendMessageA(t, EM_SETSEL, 0, 0);
    SendMessageA(t, EM_SCROLLCARET, 0, 0);
    SendMessageA(t, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(t, nullptr, TRUE);
    if (repaint) UpdateWindow(w);
    if (rc) ReportError(w, rc);
    // A full control does not show in rc, so it is checked apart; the user is then offered the
    // editor, as for a part above the size limit.
    if (g_textFull) {
        g_textFull = false;
        ReportError(w, ProgErrOutOfMemory);
        AskToOpenWithEditor(w, refno, part, IDS_TOO_LARGE, d ? &d->tempFiles : nullptr);
    }
    SetFocus(t);
}

// --- Folder rows -------------------------------------------------------------------

HWND FolderTable(HWND folderWindow) {
    return folderWindow && IsWindow(folderWindow) ? GetDlgItem(folderWindow, kFolderTable)
                                                  : nullptr;
}

// Selected rows, ascending (one TBL_GETSEL per row: no pointer crosses to
// the table).
std::vector<int> SelectedRows(HWND table) {
    std::vector<int> out;
    int n = static_cast<int>(SendMessageA(table, TBL_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (SendMessageA(table, TBL_GETSEL, static_cast<WPARAM>(i), 0) > 0) out.push_back(i);
    return out;
}

int32_t RowRef(HWND table, int row) {
    return static_cast<int32_t>(SendMessageA(table, TBL_GETROWDATA, static_cast<WPARAM>(row), 0));
}

int FindRowByRef(HWND table, int32_t refno) {
    int n = static_cast<int>(SendMessageA(table, TBL_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (RowRef(table, i) == refno) return i;
    return -1;
}

// The fetch mark of a listed message opened without a folder window.
ErrCode MarkEntryForFetch(int32_t refno, int32_t msFlags, bool on) {
    App& a = app();
    UaHandle e = 0;
    ErrCode rc = UaOpen(a.session, &e, UaKindEntry, refno, 0, UaAccessWrite);
    if (rc) return rc;
    // Only the mark changes; the other bits are written back as the caller read them. With msFlags
    // 128, on gives 128 | 2048 = 2176, and off takes 2176 back to 128.
    int32_t flags = on ? msFlags | kMsMarkedForFetch : msFlags & ~kMsMarkedForFetch;
    int32_t fetchFolder = UaFolderP7Fetch;
    UaAttr flagItem{UaAttrMsFlags, &flags, 4, nullptr};
    UaAttr folderItem{UaAttrFolderNumber, &fetchFolder, 4, nullptr};
    rc = UaWAttr(a.session, e, 1, &flagItem);
    // The flag and the folder number go together: marking writes the fetch folder's number,
    // unmarking deletes it. If the flag cannot be written, the folder attribute is left alone.
    if (!rc)
        rc = on ? UaWAttr(a.session, e, 1, &folderItem) : UaDAttr(a.session, e, 1, &folderItem);
    if (ErrCode c = UaClose(a.session, &e); !rc) rc = c;
    return rc;
}

void StepLetter(HWND w, int direction) {
    ViewLetterData* d = ViewData(w);
    if (!d) return;
    HWND table = FolderTable(d->folderWindow);
    if (!table) return;
    int row = d->row;
    // The row kept at opening is only a hint, as the table may have changed since. It counts only
    // if it still shows this refno; otherwise the rows are searched, and a message no longer
    // listed ends the step.
    if (row < 0 || RowRef(table, row) != d->refno) row = FindRowByRef(table, d->refno);
    if (row < 0) return;
    int count = static_cast<int>(SendMessageA(table, TBL_GETCOUNT, 0, 0));
    std::vector<int> selected = SelectedRows(table);
    int next = view::StepRow(row, direction, count, selected);
    if (next < 0) return;
    // Copied out now, because OpenLetterWindow refills the current view and may free d.
    HWND folder = d->folderWindow;
    int32_t refno = RowRef(table, next);
    // With one row or none selected, the selection follows the letter. With several, they are the
    // group being stepped through, so only the caret moves and the selection is kept for the next
    // step. Either way the table changes only after the letter has opened.
    if (selected.size() <= 1) {
        if (OpenLetterWindow(folder, refno, next, false)) {
            SendMessageA(table, TBL_SETSEL, FALSE, row);
            SendMessageA(table, TBL_SETSEL, TRUE, next);
        } else {
            MessageBeep(MB_ICONEXCLAMATION);
        }
    } else {
        if (OpenLetterWindow(folder, refno, next, false))
            SendMessageA(table, TBL_SETCARETINDEX, static_cast<WPARAM>(next), 0);
        else
            MessageBeep(MB_ICONEXCLAMATION);
    }
    UpdateMenuState(app().mdiChildType);
}

// --- Saving documents --------------------------------------------------------------

ErrCode SaveMessageParts(HWND owner, int32_t refno, int row, int partIndex, int depth, HWND view);

// Saves one part under a name the user picks. A forwarded message goes back to SaveMessageParts
// one level deeper and has its own parts saved in turn; an empty part is passed over.
ErrCode SavePart(HWND owner, int32_t refno, const std::string& subject, int index,
                 AttachmentEntry* p, int depth, HWND viewWindow) {
    App& a = app();
    if (p->type == view::PartForwarded)
        return SaveMessageParts(owner, p->reference, -1, -1, depth + 1, nullptr);
    if (p->size == 0) return 0;
    if (p->ole2 && p->fileMissing && p->tempFile.empty()) {
        std::string file;
        if (ErrCode rc = PartToTempFile(a.session, refno, *p, &file)) return rc;
        p->tempFile = file;
        if (viewWindow && depth == 1)
            SetDlgItemTextA(viewWindow, IDC_VIEW_TEXT, p->typeName.c_str());
    }
    char filter[256];
    std::string allFiles = LoadResString(IDS_ALL_FILES);
    std::vector<char> f = mail::BuildFilterString(allFiles, sizeof filter);
    std::memset(filter, 0, sizeof filter);
    std::copy(f.begin(), f.end(), filter);
    std::string title = view::SaveDialogTitle(LoadResString(IDS_SAVE_TITLE), subject);
    std::string name = view::DefaultSaveName(subject, index, p->extension, p->type);
    char file[MAX_PATH + 1] = {};
    CharToOemBuffA(name.c_str(), file, static_cast<DWORD>(std::min<size_t>(name.size(), MAX_PATH)));
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = a.instance;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK;
    ofn.lpfnHook = COMMDLGHOOK;
    // No extended error means that the user cancelled. That gives 0, so SaveMessageParts goes on
    // to offer the next part.
    if (!GetSaveFileNameA(&ofn)) {
        DWORD e = CommDlgExtendedError();
        return e ? err_make(ErrError, mail::ClassSystemError, e & 0xFFFF) : 0;
    }
    std::string target = file;
    // A temporary copy is moved rather than written again. MoveFileA does not replace a file,
    // hence the DeleteFileA before it; if the move is refused, copying and deleting do the same.
    // The name is cleared because nothing is left there, and a later save has to read the store.
    if (!p->tempFile.empty()) {
        DeleteFileA(target.c_str());
        if (!MoveFileA(p->tempFile.c_str(), target.c_str())) {
            if (!CopyFileA(p->tempFile.c_str(), target.c_str(), FALSE))
                return err_make(ErrError, mail::ClassSystemError, GetLastError() & 0xFFFF);
            DeleteFileA(p->tempFile.c_str());
        }
        p->tempFile.clear();
        return 0;
    }
    UaHandle h = 0;
    ErrCode rc = UaOpen(a.session, &h, UaKindBodyPart, refno, p->reference, UaAccessRead);
    if (rc) return rc;
    // The user confirmed replacing an existing file.
    DeleteFileA(target.c_str());
    rc = WritePartToFile(a.session, target, h);
    UaClose(a.session, &h);
    return rc;
}

// Saves one part of a message, or all of them when partIndex is negative, and then marks a
// received unread message as read if no error came up. It calls itself through SavePart for
// forwarded messages.
ErrCode SaveMessageParts(HWND owner, int32_t refno, int row, int partIndex, int depth,
                         HWND viewWindow) {
    App& a = app();
    // Bounds messages nested by forwarding. Counting starts at 1, so 32 levels are saved and the
    // 33rd fails.
    if (depth > 32) return UaErrForwardDepth;
    UaHandle e = 0;
    ErrCode rc = UaOpen(a.session, &e, UaKindEntry, refno, 0, UaAccessWrite);
    if (rc) return rc;
    UaEntryRecord rec{};
    std::string subject;
    rc = ReadEntryRecord(a.session, e, &rec, &subject);
    std::vector<AttachmentEntry> own;
    std::vector<AttachmentEntry>* parts = &own;
    // The window's own list is used only at the first level and for the message it shows, so that
    // changes SavePart makes to tempFile stay with the window. Otherwise the list is read into
    // own, whose icons are destroyed below; the window's icons are left to FreeViewData.
    ViewLetterData* d = viewWindow && depth == 1 ? ViewData(viewWindow) : nullptr;
    if (!rc) {
        if (d && d->refno == refno) {
            parts = &d->parts;
        } else {
            rc = ReadPartList(a.session, e, &own);
            RecogniseSettings rs = CurrentRecogniseSettings();
            for (AttachmentEntry& p : own)
                if (!rc && p.type != view::PartForwarded) RecognisePart(a.session, refno, &p, rs);
        }
    }
    for (int i = 0; !rc && i < static_cast<int>(parts->size()); ++i)
        if (partIndex < 0 || i == partIndex)
            rc = SavePart(owner, refno, subject, i, &(*parts)[static_cast<size_t>(i)], depth,
                          viewWindow);
    if (!rc && ua_rec_kind(rec) == kKindReceived && RecordUnread(rec)) {
        if ((rc = UaMarkAsRead(a.session, e)) == 0 && row >= 0 && d)
            UpdateFolderRow(d->folderWindow, row, refno);
    }
    for (AttachmentEntry& p : own)
        if (p.icon) DestroyIcon(p.icon);
    UaClose(a.session, &e);
    return rc;
}

void SaveSelectedMessages(HWND owner) {
    App& a = app();
    HWND child = a.activeChild;
    if (!child) return;
    ErrCode rc = 0;
    if (ViewLetterData* d = ViewData(child)) {
        // currentPart is -1 while no document is current, as after opening a message that starts
        // with a forwarded one; then all parts are saved.
        rc = SaveMessageParts(owner, d->refno, d->row, d->currentPart, 1, child);
    } else if (KindOf(a.mdiChildType) == ChildKind::Folder) {
        HWND table = FolderTable(child);
        if (!table) return;
        std::vector<int> rows = SelectedRows(table);
        if (rows.empty()) rc = ProgErrNothingSelected;
        for (int row : rows)
            if ((rc = SaveMessageParts(owner, RowRef(table, row), row, -1, 1, nullptr)) != 0) break;
    }
    if (rc) ReportError(owner, rc);
}

// --- Window procedure --------------------------------------------------------------

void DocumentClicked(HWND w, int index) {
    ViewLetterData* d = ViewData(w);
    if (!d || index < 0 || index >= static_cast<int>(d->parts.size())) return;
    HCURSOR old = SetCursor(app().wait);
    if (d->currentPart != index) {
        if (HWND b = GetDlgItem(w, view::kFirstDocumentButton + d->currentPart))
            InvalidateRect(b, nullptr, FALSE);
        d->currentPart = index;
    }
    AttachmentEntry& p = d->parts[static_cast<size_t>(index)];
    if (p.type == view::PartForwarded) {
        // A forwarded message already on screen is brought forward instead of being opened twice.
        // Its window may have been closed since, so IsWindow is asked first.
        if (p.forwardedView && IsWindow(p.forwardedView)) {
            if (IsIconic(p.forwardedView))
                SendMessageA(app().mdiClient, WM_MDIRESTORE,
                             reinterpret_cast<WPARAM>(p.forwardedView), 0);
            SendMessageA(app().mdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(p.forwardedView),
                         0);
        } else {
            HWND fw = OpenLetterWindow(nullptr, p.reference, -1, true);
            // The pointer may have moved while the new window was filled.
            if ((d = ViewData(w)) != nullptr && index < static_cast<int>(d->parts.size()))
                d->parts[static_cast<size_t>(index)].forwardedView = fw;
        }
    } else if (view::IsTextPart(p.type) && p.typeName.empty() && GetKeyState(VK_CONTROL) >= 0) {
        ShowTextPart(w, d->refno, &p, true);
    } else {
        SetWindowTextA(TextArea(w), PartTypeText(p).c_str());
    }
    SetCursor(old);
}

// Tells what an information button stands for. The sensitivity message is a base code plus the
// value held to 0 to 3, so 7 would give the same text as 3. A replyBy of 0 means that an answer is
// wanted but no date is set.
void InfoButton(HWND w, int id) {
    ViewLetterData* d = ViewData(w);
    if (!d) return;
    if (id == IDC_VIEW_IMPORTANT)
        ReportError(w, d->priority == 2 ? ProgMsgUrgent : ProgMsgHighImportance);
    else if (id == IDC_VIEW_CONFIDENTIAL)
        ReportError(w, ProgMsgSensitivity + static_cast<ErrCode>(std::clamp(d->sensitivity, 0, 3)));
    else if (id == IDC_VIEW_REPLY) {
        if (d->replyBy == 0) {
            ReportError(w, ProgMsgReplyRequested);
        } else {
            std::string t = mail::FormatStoreTime(mail::ReadIntlSettings(), d->replyBy, 0, true);
            ReportError(w, ProgMsgReplyRequestedBy, 0, 0, t.c_str());
        }
    }
}

void DrawViewButton(HWND w, const DRAWITEMSTRUCT* di) {
    ViewLetterData* d = ViewData(w);
    int id = static_cast<int>(di->CtlID);
    char bitmap[32] = {};
    GetWindowTextA(di->hwndItem, bitmap, sizeof bitmap);
    int index = id - view::kFirstDocumentButton;
    bool document = d && index >= 0 && index < static_cast<int>(d->parts.size());
    if (document && d->parts[static_cast<size_t>(index)].icon)
        DrawItemIcon(di, d->parts[static_cast<size_t>(index)].icon);
    else
        DrawItemBitmap(di, Picture(bitmap));
    if (document) {
        // A button being pressed becomes current at once, so the frame moves while the mouse is
        // still down. DocumentClicked then finds currentPart already set and has nothing to
        // repaint.
        if ((di->itemState & ODS_SELECTED) && d->currentPart != index) {
            int previous = d->currentPart;
            d->currentPart = index;
            if (HWND b = GetDlgItem(w, view::kFirstDocumentButton + previous))
                InvalidateRect(b, nullptr, FALSE);
        }
        if (d->currentPart == index) DrawItemFrame(di);
    }
    DrawItemFocus(di);
}

void Activated(HWND w) {
    App& a = app();
    g_currentView = w;
    a.activeChild = w;
    a.mdiChildType = static_cast<uint16_t>(GetWindowLongPtrA(w, kWordKind));
    // The word is still 0 while WM_MDICREATE runs, since OpenLetterWindow sets it afterwards.
    if (a.mdiChildType == 0) a.mdiChildType = MdiViewOther;
    if (!a.starting) UpdateMenuState(a.mdiChildType);
}

} // namespace

// Takes a null or dead handle and windows of other classes, giving null for them, which the
// commands use to tell a view from a folder window. A view without data gives null as well. The
// class has to be checked before the window word is read, because other classes may keep something
// else there.
ViewLetterData* ViewData(HWND view) {
    if (!view || !IsWindow(view)) return nullptr;
    char cls[16] = {};
    GetClassNameA(view, cls, sizeof cls);
    if (std::strcmp(cls, "VIEWLETT") != 0) return nullptr;
    return reinterpret_cast<ViewLetterData*>(GetWindowLongPtrA(view, kWordData));
}

int32_t ViewWindowRef(HWND view) {
    ViewLetterData* d = ViewData(view);
    return d ? d->refno : 0;
}

// Tells where the shown message stands in its folder's table. The result is true in each case; the
// fields say whether there is a view and a table. The row is checked against refno as in
// StepLetter, and index becomes -1 for a message no longer listed.
bool CurrentViewPosition(ViewPosition* p) {
    ViewLetterData* d = ViewData(app().activeChild);
    if (!d) {
        p->hasViewRecord = false;
        return true;
    }
    HWND table = FolderTable(d->folderWindow);
    p->folderWindowExists = table != nullptr;
    if (!table) return true;
    p->index = d->row;
    if (d->row < 0 || RowRef(table, d->row) != d->refno) p->index = FindRowByRef(table, d->refno);
    p->rowCount = static_cast<int32_t>(SendMessageA(table, TBL_GETCOUNT, 0, 0));
    for (int r : SelectedRows(table))
        p->selectedRows.push_back(r);
    return true;
}

// Shows a message and returns its window, or null if none was filled. With newWindow false the
// current view is refilled if there is one, and a failed reading is left to the caller: StepLetter
// beeps for it. A row of -1 means that no row is known, -2 sets fromWriteWindow. For a message
// that is shown, the entry stays open until the end, so that its parts are read and it is marked
// as read through one handle.
HWND OpenLetterWindow(HWND folderWindow, int32_t refno, int row, bool newWindow) {
    App& a = app();
    HCURSOR oldCursor = SetCursor(a.wait);
    struct CursorBack {
        HCURSOR c;
        ~CursorBack() { SetCursor(c); }
    } back{oldCursor};
    UaHandle e = 0;
    ErrCode rc = UaOpen(a.session, &e, UaKindEntry, refno, 0, UaAccessWrite);
    UaEntryRecord rec{};
    std::string subject;
    if (!rc) rc = ReadEntryRecord(a.session, e, &rec, &subject);
    if (rc) {
        if (e) UaClose(a.session, &e);
        if (newWindow) ReportError(a.frame, rc);
        return nullptr;
    }
    int kind = ua_rec_kind(rec);
    int32_t msFlags = RecLong(rec, UaOffMsFlags);
    // The content has still to be fetched, so opening such a message switches its fetch mark on or
    // off instead. Stepping onto one (newWindow false) changes nothing and returns null.
    if (kind == kKindReceived && (msFlags & kMsContentRemote)) {
        UaClose(a.session, &e);
        if (newWindow) {
            bool on = (msFlags & kMsMarkedForFetch) == 0;
            ErrCode m = folderWindow ? MarkForFetch(folderWindow, on)
                                     : MarkEntryForFetch(refno, msFlags, on);
            if (m) ReportError(a.frame, m);
        }
        return nullptr;
    }
    if (kind == kKindSent && IsReEditStatus(static_cast<ErrCode>(RecLong(rec, UaOffStatus)))) {
        UaClose(a.session, &e);
        if (ErrCode r = StartReEdit(refno, 0)) ReportError(a.frame, r);
        return nullptr;
    }

    HWND w =
        newWindow ? nullptr : (g_currentView && IsWindow(g_currentView) ? g_currentView : nullptr);
    bool created = false;
    if (!w) {
        BOOL maximised = FALSE;
        SendMessageA(a.mdiClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
        MDICREATESTRUCTA mc{};
        mc.szClass = "VIEWLETT";
        mc.szTitle = subject.c_str();
        mc.hOwner = a.instance;
        mc.x = mc.y = mc.cx = mc.cy = CW_USEDEFAULT;
        mc.style = maximised ? WS_MAXIMIZE : 0;
        w = reinterpret_cast<HWND>(
            SendMessageA(a.mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
        if (!w) {
            UaClose(a.session, &e);
            ReportError(a.frame, ProgErrNoWindow);
            return nullptr;
        }
        created = true;
    } else {
        SetWindowTextA(w, subject.c_str());
        // Redrawing stays off until the refilled view is complete and is switched on again near
        // the end. ClearViewLetter frees the former message's data, so a caller's pointer to it is
        // dead from here on.
        SendMessageA(w, WM_SETREDRAW, FALSE, 0);
        ClearViewLetter(w, false);
    }
    SetWindowLongPtrA(w, kWordKind, WindowKindOf(rec));
    auto* d = new ViewLetterData;
    d->refno = refno;
    d->folderWindow = folderWindow;
    d->row = row;
    d->fromWriteWindow = row == -2;
    d->importance = RecordImportance(rec);
    d->priority = RecordPriority(rec);
    d->sensitivity = RecordSensitivity(rec);
    d->replyRequested = (RecordMessageFlags(rec) & kMsgReplyRequested) != 0;
    d->replyBy = RecLong(rec, UaOffReplyBy);
    d->subject = subject;
    d->record = rec;
    // From here the window owns d. It is attached before any text is shown, because the window
    // procedure ignores notifications while ViewData is null, and ShowTextPart would not learn
    // that the control is full.
    SetWindowLongPtrA(w, kWordData, reinterpret_cast<LONG_PTR>(d));

    rc = ReadPartList(a.session, e, &d->parts);
    RecogniseSettings rs = CurrentRecogniseSettings();
    bool magicReported = false;
    for (AttachmentEntry& p : d->parts) {
        if (rc) break;
        if (p.type == view::PartForwarded) continue;
        ErrCode r = RecognisePart(a.session, refno, &p, rs);
        // A missing magic file is reported once per message and the parts are still shown; another
        // error gives up the opening.
        if (r == ProgErrNoMagicFile) {
            if (!magicReported) ReportError(w, r);
            magicReported = true;
        } else if (r) {
            rc = r;
        }
    }
    // The window goes whether it was new or reused, since a reused one has already lost its former
    // message. FreeViewData clears the window word first, so WM_DESTROY finds nothing left to
    // free.
    if (rc) {
        UaClose(a.session, &e);
        if (newWindow) ReportError(a.frame, rc);
        FreeViewData(w);
        if (!created) g_currentView = nullptr;
        SendMessageA(a.mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
        return nullptr;
    }
    // With -1 no document is framed when the first one is a forwarded message, which opens in a
    // window of its own.
    d->currentPart = !d->parts.empty() && d->parts[0].type == view::PartForwarded ? -1 : 0;
    CreateViewControls(w, d);
    SetDlgItemTextA(w, IDC_VIEW_SENDER, RecordText(rec, UaOffSender, UaSenderSize).c_str());
    if (view::ShowsFirstPartAsText(Summaries(*d))) ShowTextPart(w, refno, &d->parts[0], false);

    // Comes after the parts have been listed and recognised, so a message that failed there stays
    // unread.
    if (kind == kKindReceived && RecordUnread(rec)) {
        if (ErrCode m = UaMarkAsRead(a.session, e)) {
            ReportError(w, m);
        } else if (folderWindow) {
            UpdateFolderRow(folderWindow, row, refno);
            if (newWindow && row >= 0)
                if (HWND table = FolderTable(folderWindow)) {
                    if (SendMessageA(table, TBL_GETSELCOUNT, 0, 0) < 2)
                        SendMessageA(table, TBL_SETSEL, TRUE, row);
                    else
                        SendMessageA(table, TBL_SETCARETINDEX, static_cast<WPARAM>(row), 0);
                }
        }
    }
    if (!created) {
        HWND t = TextArea(w);
        SetFocus(t);
        SendMessageA(t, EM_SETSEL, 0, 0);
        SendMessageA(w, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
    }
    RefreshMessageInfoDialogs();
    UaClose(a.session, &e);
    UpdateMenuState(static_cast<uint16_t>(GetWindowLongPtrA(w, kWordKind)));
    return w;
}

ErrCode OpenViewWindow(HWND folderWindow, int32_t refno, int row) {
    OpenLetterWindow(folderWindow, refno, row, true);
    return 0;
}

LRESULT CALLBACK VIEWLETTWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    App& a = app();
    switch (m) {
    case WM_CREATE: {
        HWND t = CreateWindowExA(0, "EDIT", "",
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                                     ES_AUTOVSCROLL | WS_TABSTOP,
                                 0, 0, 0, 0, w, reinterpret_cast<HMENU>(IDC_VIEW_TEXT), a.instance,
                                 nullptr);
        // The result -1 makes the creation fail, and OpenLetterWindow then reports that there is
        // no window.
        if (!t) return -1;
        if (a.viewFont) SendMessageA(t, WM_SETFONT, reinterpret_cast<WPARAM>(a.viewFont), 0);
        // A limit of 0 stands for the largest the control allows in place of its smaller default;
        // ShowTextPart keeps parts above its own limit out.
        SendMessageA(t, EM_LIMITTEXT, 0, 0);
        Subclass(t, SUBCLASSVIEWTEXTPROC, &g_textProc);
        SetWindowLongPtrA(w, kWordText, reinterpret_cast<LONG_PTR>(t));
        g_currentView = w;
        return 0;
    }
    case WM_MDIACTIVATE:
        // lp is the window being activated. On losing activation the shared state is cleared only
        // if it still names this window, so another child that has already taken over is not
        // undone.
        if (reinterpret_cast<HWND>(lp) == w) {
            Activated(w);
        } else if (a.activeChild == w) {
            a.activeChild = nullptr;
            a.mdiChildType = MdiNone;
        }
        break;
    case WM_SETFOCUS:
        if (!a.starting) {
            g_currentView = w;
            if (HWND t = TextArea(w)) SetFocus(t);
        }
        return 0;
    case WM_SIZE:
        LayoutViewLetter(w, LOWORD(lp));
        // DefMDIChildProcA has to see WM_SIZE too, as it keeps track of the child's maximised
        // state.
        break;
    case WM_DRAWITEM:
        DrawViewButton(w, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wp);
        int code = HIWORD(wp);
        // Notifications can come before the view has data or after it is freed; these go to the
        // default procedure.
        if (!ViewData(w)) break;
        if (id == IDC_VIEW_TEXT) {
            if (code == EN_ERRSPACE || code == EN_MAXTEXT) g_textFull = true;
            if (code == EN_SETFOCUS) a.focusKind = 1;
            if (code == EN_KILLFOCUS) a.focusKind = 0;
            return 0;
        }
        if (code == kAcceleratorCode) {
            // Alt+1 .. Alt+0 and Alt+T: the control gets the focus, a button a click.
            HWND c = GetDlgItem(w, id);
            if (!c) return 0;
            SetFocus(c);
            if (id != IDC_VIEW_TEXT) SendMessageA(c, BM_CLICK, 0, 0);
            return 0;
        }
        if (code != BN_CLICKED) return 0;
        if (id >= view::kFirstDocumentButton &&
            id < view::kFirstDocumentButton + view::kDocumentButtonMax)
            DocumentClicked(w, id - view::kFirstDocumentButton);
        else
            InfoButton(w, id);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return MdiChildCtlColor(w, m, wp, lp);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_CLOSE:
        // Must precede the default handling, which destroys the window: WM_DESTROY frees the list
        // of forwarded views without closing them.
        CloseForwardedViews(w);
        break;
    case WM_DESTROY:
        // The text goes before the data, since WM_COMMAND does nothing here once ViewData is null:
        // an EN_KILLFOCUS sent during its destruction can still reset focusKind.
        if (HWND t = TextArea(w)) DestroyWindow(t);
        FreeViewData(w);
        if (g_currentView == w) g_currentView = nullptr;
        if (a.activeChild == w) {
            a.activeChild = nullptr;
            a.mdiChildType = MdiNone;
            UpdateMenuState(MdiNone);
        }
        break;
    case HelpRequestMessage:
        if (!a.helpFile.empty()) WinHelpA(a.frame, a.helpFile.c_str(), HELP_INDEX, 0);
        return 0;
    }
    return DefMDIChildProcA(w, m, wp, lp);
}

ErrCode ViewLetterCommand(UINT command, LPARAM) {
    App& a = app();
    HWND child = a.activeChild;
    switch (command) {
    case CmdSaveAs:
        SaveSelectedMessages(a.frame);
        return 0;
    case CmdPrint:
        PrintActiveWindow(a.frame, false);
        return 0;
    case CmdPreviousLetter:
    case CmdNextLetter:
        if (ViewData(child)) StepLetter(child, command == CmdPreviousLetter ? -1 : 1);
        return 0;
    case CmdShowRawHeader:
        // A default entry has reference 0 and size 0, so ShowTextPart passes its size test and
        // opens part 0.
        if (ViewLetterData* d = ViewData(child)) {
            AttachmentEntry header;
            ShowTextPart(child, d->refno, &header, true);
        }
        return 0;
    }
    return 0;
}

// Lets a test open a letter with a registered message: refno in wParam, the folder window in
// lParam, and the view's handle as the answer. False means that the message was not for this
// function and *result is untouched.
bool ViewTestProbe(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    static const UINT probe = RegisterWindowMessageA("TelbrixOpenLetter");
    // Without a buffer the call returns the length needed, which is at least 1 for a variable that
    // exists, even with an empty value. It is asked once, so a later change has no effect.
    static const bool on = GetEnvironmentVariableA("TELBRIX_TEST", nullptr, 0) > 0;
    if (!on || message != probe) return false;
    HWND folder = reinterpret_cast<HWND>(lParam);
    HWND table = FolderTable(folder);
    int row = table ? FindRowByRef(table, static_cast<int32_t>(wParam)) : -1;
    HWND w = OpenLetterWindow(folder, static_cast<int32_t>(wParam), row, true);
    *result = reinterpret_cast<LRESULT>(w);
    return true;
}

} // namespace wintbx
