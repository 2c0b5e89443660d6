// The masked date and time entry field (date_edit.h).
#include "date_edit.h"

#include "mail/dates.h"

namespace wintbx {
namespace {

constexpr const char* kOldProc = "TbxDateEditProc";
constexpr const char* kField = "TbxDateEditField";
constexpr const char* kSwallowUp = "TbxDateEditSwallowUp";

mail::DateEditField* FieldOf(HWND w) {
    return static_cast<mail::DateEditField*>(GetPropA(w, kField));
}

LRESULT CallOld(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kOldProc));
    return old ? CallWindowProcA(old, w, m, wp, lp) : DefWindowProcA(w, m, wp, lp);
}

void Show(HWND w, const mail::DateEditField& f) {
    CallOld(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(f.text().c_str()));
    CallOld(w, EM_SETSEL, static_cast<WPARAM>(f.caret()), static_cast<LPARAM>(f.caret()));
}

// Runs one step; a refused step beeps.
void Step(HWND w, mail::DateEditField& f, bool ok) {
    if (!ok) MessageBeep(0);
    Show(w, f);
}

} // namespace

LRESULT CALLBACK DATEEDITPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    mail::DateEditField* f = FieldOf(w);
    if (!f) return CallOld(w, m, wp, lp);
    switch (m) {
    case DateEditSetUp:
        f->SetUp(mail::ReadIntlSettings());
        Show(w, *f);
        return 0;
    case DateEditStepRight:
        Step(w, *f, f->StepRight());
        return 0;
    case DateEditStepLeft:
        Step(w, *f, f->StepLeft());
        return 0;
    case DateEditTypeBlank:
        Step(w, *f, f->TypeBlank());
        return 0;
    case DateEditDelete:
        Step(w, *f, f->DeleteAtCaret());
        return 0;
    case DateEditHome:
        f->Home();
        Show(w, *f);
        return 0;
    case WM_SETFOCUS:
    case WM_LBUTTONDOWN: {
        LRESULT r = CallOld(w, m, wp, lp);
        f->Home();
        CallOld(w, EM_SETSEL, 0, 0);
        return r;
    }
    case WM_KEYDOWN:
        switch (wp) {
        case VK_END:
            f->End();
            Show(w, *f);
            return 0;
        case VK_HOME:
            f->Home();
            Show(w, *f);
            return 0;
        case VK_LEFT:
        case VK_UP:
            Step(w, *f, f->StepLeft());
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
            Step(w, *f, f->StepRight());
            return 0;
        case VK_INSERT:
            MessageBeep(0);
            return 0;
        case VK_DELETE:
            if (!f->DeleteAtCaret()) return CallOld(w, m, wp, lp);
            Show(w, *f);
            return 0;
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
            return CallOld(w, m, wp, lp);
        default:
            // Characters arrive as WM_CHAR; every other key is the field's.
            if ((wp >= '0' && wp <= '9') || (wp >= 'A' && wp <= 'Z') ||
                (wp >= VK_NUMPAD0 && wp <= VK_NUMPAD9) || wp == VK_SPACE)
                return CallOld(w, m, wp, lp);
            SetPropA(w, kSwallowUp, reinterpret_cast<HANDLE>(1));
            return 0;
        }
    case WM_KEYUP:
        if (GetPropA(w, kSwallowUp)) {
            RemovePropA(w, kSwallowUp);
            return 0;
        }
        return CallOld(w, m, wp, lp);
    case WM_CHAR:
        if (wp == VK_BACK) {
            Step(w, *f, f->Backspace());
            return 0;
        }
        if (wp == VK_TAB || wp == VK_RETURN || wp == VK_ESCAPE) return CallOld(w, m, wp, lp);
        if (wp == ' ') {
            Step(w, *f, f->TypeBlank());
            return 0;
        }
        Step(w, *f, f->TypeChar(static_cast<char>(wp)));
        return 0;
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
        MessageBeep(0);
        return 0;
    case WM_NCDESTROY: {
        delete f;
        RemovePropA(w, kField);
        RemovePropA(w, kSwallowUp);
        auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kOldProc));
        RemovePropA(w, kOldProc);
        if (old) {
            SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            return CallWindowProcA(old, w, m, wp, lp);
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    }
    return CallOld(w, m, wp, lp);
}

bool MakeDateEdit(HWND edit) {
    if (!edit || GetPropA(edit, kField)) return false;
    SetPropA(edit, kField, new mail::DateEditField);
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DATEEDITPROC)));
    SetPropA(edit, kOldProc, reinterpret_cast<HANDLE>(old));
    SendMessageA(edit, DateEditSetUp, 0, 0);
    return true;
}

} // namespace wintbx
