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

// Prints the contents of the active child window. PrintActiveWindow collects either the draft of a
// write window or a list of messages, shows the common print dialog, and hands the device context
// to the print job. The job calls back into LoadRecognisedParts for a message's parts and into
// PrintPartWithProgram for documents that another program has to print. Messages printed from a
// folder window are then marked as read.
constexpr INT_PTR kShellSuccessAbove = 32;
constexpr int kFolderTable = 1070;
constexpr WORD kMaxPage = 65534;
constexpr int kKindReceived = 2;

// Writes the part to a temporary file and has the program registered for its extension print it;
// without an extension there is nothing to choose a program by. The file is not deleted here,
// because ShellExecuteA may return before that program has read it.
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
    // ShellExecuteA reports failure by values up to 32. A result of 31, no program for this
    // extension, is shown as the base code plus 31.
    if (r <= kShellSuccessAbove)
        ReportError(a.frame, mail::ErrProgramNotStarted + static_cast<ErrCode>(r));
}

// Fills parts from an open entry and returns the error if the list cannot be read. Forwarded
// letters keep the type they were read with; the other parts go through RecognisePart, all with
// the same settings.
ErrCode LoadRecognisedParts(int32_t refno, UaHandle entry, std::vector<AttachmentEntry>* parts) {
    App& a = app();
    if (ErrCode rc = ReadPartList(a.session, entry, parts)) return rc;
    RecogniseSettings rs = CurrentRecogniseSettings();
    for (AttachmentEntry& p : *parts)
        if (p.type != view::PartForwarded) RecognisePart(a.session, refno, &p, rs);
    return 0;
}

// A view window gives one item with its current part, a folder window one item for each selected
// row. An empty selection is reported here and sets none; any other kind of window gives an empty
// list without a message.
std::vector<PrintItem> ItemsOfActiveWindow(HWND owner, bool* none) {
    App& a = app();
    std::vector<PrintItem> items;
    *none = false;
    HWND child = a.activeChild;
    if (ViewLetterData* d = ViewData(child)) {
        PrintItem item;
        item.refno = d->refno;
        item.partIndex = d->currentPart;
        // Points at the view window's own list, not a copy, so that window has to stay open until
        // the job is done.
        item.viewParts = &d->parts;
        items.push_back(item);
    } else if (frame::KindOf(a.mdiChildType) == frame::ChildKind::Folder) {
        HWND table = GetDlgItem(child, kFolderTable);
        int n = table ? static_cast<int>(SendMessageA(table, TBL_GETSELCOUNT, 0, 0)) : 0;
        std::vector<short> rows(static_cast<size_t>(n > 0 ? n : 0));
        // The count is replaced by the number of rows the table really filled in, so the loop
        // below reads no unfilled entry.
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

// A received message printed from a folder window has been read.
void MarkPrintedRead(HWND folder, const PrintItem& item) {
    App& a = app();
    UaHandle e = 0;
    // Write access is needed for marking. An entry that cannot be opened is passed over without a
    // message, as it has been printed already.
    if (UaOpen(a.session, &e, UaKindEntry, item.refno, 0, UaAccessWrite) != 0) return;
    UaEntryRecord rec{};
    ErrCode rc = ReadEntryRecord(a.session, e, &rec, nullptr);
    if (!rc && ua_rec_kind(rec) == kKindReceived && RecordUnread(rec)) {
        // The row is redrawn only if marking worked; otherwise rc keeps the error, which is
        // reported after the entry has been closed.
        if ((rc = UaMarkAsRead(a.session, e)) == 0) UpdateFolderRow(folder, item.row, item.refno);
    }
    UaClose(a.session, &e);
    if (rc) ReportError(folder, rc);
}

// With defaultPrinter set, PrintDlgA shows no dialog and returns the default printer's device
// context. That mode requires hDevMode and hDevNames to be null on entry, which the zeroed
// structure ensures.
void PrintActiveWindow(HWND owner, bool defaultPrinter) {
    App& a = app();
    if (!a.activeChild) return;
    bool none = false;
    bool write = frame::KindOf(a.mdiChildType) == frame::ChildKind::Write;
    view::DraftHeaderText draft;
    std::vector<std::string> draftLines;
    std::vector<PrintItem> items;
    if (write) {
        draft.userName = a.userName;
        if (!WriteWindowDraft(a.activeChild, &draft.subject, &draft.recipients, &draft.priority,
                              &draftLines))
            return;
    } else {
        items = ItemsOfActiveWindow(owner, &none);
        if (none || items.empty()) return;
    }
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
    // Cancelling ends the command here, before the wait cursor is set.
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
    ErrCode rc = write ? PrintDraftDocument(job, pd.hDC, draft, draftLines)
                       : PrintMessages(job, pd.hDC, items);
    if (rc) ReportError(owner, rc);
    // Only items listed from a folder window are marked; a draft has none, and a message in a view
    // window is left as it is.
    if (!write && frame::KindOf(a.mdiChildType) == frame::ChildKind::Folder)
        for (const PrintItem& item : items)
            MarkPrintedRead(a.activeChild, item);
    // PD_RETURNDC and the dialog leave the device context and both memory blocks to the caller,
    // who has to release them.
    DeleteDC(pd.hDC);
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    SetCursor(old);
}

} // namespace wintbx
