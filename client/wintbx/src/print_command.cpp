// The print command: the common print dialog, the job's fonts and items
// from the active window, and documents handed to their own program.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include "common_win.h"
#include "later.h"
#include "print_dc.h"
#include "qvtable/qvtable.h"
#include "view.h"
#include "view/view_data.h"
#include "view_documents.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr INT_PTR kShellSuccessAbove = 32;
constexpr int kFolderTable = 1070;
constexpr WORD kMaxPage = 65534;

void PrintPartWithProgram(int32_t refno, AttachmentEntry* part) {
    App& a = app();
    if (part->extension.empty()) return;
    std::string file;
    if (ErrCode rc = PartToTempFile(a.session, refno, *part, &file)) {
        ReportError(a.frame, rc);
        return;
    }
    INT_PTR r = reinterpret_cast<INT_PTR>(
        ShellExecuteA(a.frame, "print", file.c_str(), nullptr, nullptr, SW_SHOWMINIMIZED));
    if (r <= kShellSuccessAbove)
        ReportError(a.frame, mail::ErrProgramNotStarted + static_cast<ErrCode>(r));
}

ErrCode LoadRecognisedParts(int32_t refno, UaHandle entry, std::vector<AttachmentEntry>* parts) {
    App& a = app();
    if (ErrCode rc = ReadPartList(a.session, entry, parts)) return rc;
    RecogniseSettings rs = CurrentRecogniseSettings();
    for (AttachmentEntry& p : *parts)
        if (p.type != view::PartForwarded) RecognisePart(a.session, refno, &p, rs);
    return 0;
}

std::vector<PrintItem> ItemsOfActiveWindow(HWND owner, bool* none) {
    App& a = app();
    std::vector<PrintItem> items;
    *none = false;
    HWND child = a.activeChild;
    if (ViewLetterData* d = ViewData(child)) {
        PrintItem item;
        item.refno = d->refno;
        item.partIndex = d->currentPart;
        item.viewParts = &d->parts;
        items.push_back(item);
    } else if (frame::KindOf(a.mdiChildType) == frame::ChildKind::Folder) {
        HWND table = GetDlgItem(child, kFolderTable);
        int n = table ? static_cast<int>(SendMessageA(table, TBL_GETSELCOUNT, 0, 0)) : 0;
        std::vector<short> rows(static_cast<size_t>(n > 0 ? n : 0));
        if (n > 0)
            n = static_cast<int>(SendMessageA(table, TBL_GETSELITEMS, static_cast<WPARAM>(n),
                                              reinterpret_cast<LPARAM>(rows.data())));
        if (n <= 0) {
            ReportError(owner, ProgErrNothingSelected);
            *none = true;
        }
        for (int i = 0; i < n; ++i) {
            PrintItem item;
            item.refno = static_cast<int32_t>(SendMessageA(
                table, TBL_GETROWDATA, static_cast<WPARAM>(rows[static_cast<size_t>(i)]), 0));
            items.push_back(item);
        }
    }
    return items;
}

} // namespace

void PrintActiveWindow(HWND owner, bool defaultPrinter) {
    App& a = app();
    if (!a.activeChild) return;
    bool none = false;
    std::vector<PrintItem> items = ItemsOfActiveWindow(owner, &none);
    if (none || items.empty()) return;
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    pd.Flags = PD_ENABLESETUPHOOK | PD_ENABLEPRINTHOOK | PD_RETURNDC | PD_NOPAGENUMS |
               PD_NOSELECTION | (defaultPrinter ? PD_RETURNDEFAULT : 0);
    pd.nFromPage = pd.nToPage = pd.nMinPage = 1;
    pd.nMaxPage = kMaxPage;
    pd.nCopies = 1;
    pd.lpfnPrintHook = COMMDLGHOOK;
    pd.lpfnSetupHook = COMMDLGHOOK;
    if (!PrintDlgA(&pd) || !pd.hDC) return;
    HCURSOR old = SetCursor(a.wait);
    PrintJob job;
    job.session = a.session;
    job.headerLevel = static_cast<int>(a.settings.printHeader);
    job.printerFont = a.settings.printerFont;
    job.userName = a.userName;
    job.loadParts = LoadRecognisedParts;
    job.printWithProgram = PrintPartWithProgram;
    job.report = [owner](ErrCode rc) { ReportError(owner, rc); };
    if (ErrCode rc = PrintMessages(job, pd.hDC, items)) ReportError(owner, rc);
    DeleteDC(pd.hDC);
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    SetCursor(old);
}

} // namespace wintbx
