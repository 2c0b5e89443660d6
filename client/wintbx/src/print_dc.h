// Printing messages onto a device context: the header block, the text
// parts with word wrap and the page breaks (client/view/logic's layout on a
// GDI surface). Takes the session and what the caller must do itself as
// arguments, so a test can print a store of its own into a metafile.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "view/print_layout.h"
#include "view_store.h"

namespace wintbx {

// Text output through two fonts of a device context. On a printer DC the
// pages are started and ended; on any other DC (a metafile) they are not.
class DcSurface : public view::PrintSurface {
  public:
    DcSurface(HDC dc, HFONT normal, HFONT bold, bool printer)
        : dc_(dc), normal_(normal), bold_(bold), printer_(printer) {}
    int TextWidth(const std::string& text, bool bold) override;
    void Text(int x, int y, const std::string& text, bool bold) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void StartPage() override;
    void EndPage() override;
    bool failed() const { return failed_; }

  private:
    HDC dc_;
    HFONT normal_, bold_;
    bool printer_;
    bool failed_ = false;
};

struct PrintJob {
    UaSession* session = nullptr;
    int headerLevel = view::kHeaderLarge;
    std::string printerFont; // "PrinterFont"; "" or unreadable: Times New Roman 12 pt
    std::string userName;
    bool printerDc = true;
    int pageWidth = 0, pageHeight = 0; // 0: the device's
    // The parts of a message, recognised (default: as stored).
    std::function<ErrCode(int32_t refno, UaHandle entry, std::vector<AttachmentEntry>*)> loadParts;
    // A part its own program prints (a document with program and extension).
    std::function<void(int32_t refno, AttachmentEntry*)> printWithProgram;
    // A store error of one message; the job goes on with the next.
    std::function<void(ErrCode)> report;
};

// One message of a print job.
struct PrintItem {
    int32_t refno = 0;
    int partIndex = -1; // -1: every part
    int row = -1;       // its row in the folder window printed from
    const std::vector<AttachmentEntry>* viewParts = nullptr; // the view window's list
};

// One print document for the items, named by the first item's subject.
// 0, or the error that stopped the document.
ErrCode PrintMessages(const PrintJob& job, HDC dc, const std::vector<PrintItem>& items);

// The letter of a write window: its header block and text lines.
ErrCode PrintDraftDocument(const PrintJob& job, HDC dc, const view::DraftHeaderText& header,
                           const std::vector<std::string>& lines);

} // namespace wintbx
