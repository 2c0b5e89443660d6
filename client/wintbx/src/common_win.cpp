// The drawing half of the client's common helpers: owner-draw pictures and
// items, the common-dialog hook, colours of the MDI children, fonts from
// their profile descriptions and the font dialog, filter strings, system
// folder texts, small store queries and the (absent) 3-D control library.
#include "common_win.h"

#include <commdlg.h>
#include <tlhelp32.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "qvtable/qvtable.h"
#include "view.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr int kFolderTable = 1070;

const char* const kPictures[] = {"BMTEXT",        "BMBINARY",       "BMOLE2",     "BMIPMESSAGE",
                                 "BMEXCLAMATION", "BMNOTIFICATION", "BMQUESTION", "BMCONFIDENTIAL",
                                 "BMTO",          "BMCC",           "BMBCC"};
// Runs parallel to kPictures: a handle has the index of its name. The handles are owned here and
// freed by DeleteBitmaps.
HBITMAP g_pictures[std::size(kPictures)];
bool g_picturesLoaded = false;

// The reverse of ToLogFont, for what the font dialog returns. The numbers are cut to 16 bits,
// which leaves ordinary heights such as -13 and weights such as 700 unchanged.
mail::FontSpec FromLogFont(const LOGFONTA& lf) {
    mail::FontSpec f;
    f.height = static_cast<int16_t>(lf.lfHeight);
    f.width = static_cast<int16_t>(lf.lfWidth);
    f.escapement = static_cast<int16_t>(lf.lfEscapement);
    f.orientation = static_cast<int16_t>(lf.lfOrientation);
    f.weight = static_cast<int16_t>(lf.lfWeight);
    f.italic = lf.lfItalic;
    f.underline = lf.lfUnderline;
    f.strikeOut = lf.lfStrikeOut;
    f.charSet = lf.lfCharSet;
    f.outPrecision = lf.lfOutPrecision;
    f.clipPrecision = lf.lfClipPrecision;
    f.quality = lf.lfQuality;
    f.pitchAndFamily = lf.lfPitchAndFamily;
    f.faceName = lf.lfFaceName;
    // A face name cannot hold the description's separator.
    for (char& c : f.faceName)
        if (c == ',') c = ' ';
    return f;
}

} // namespace

LOGFONTA ToLogFont(const mail::FontSpec& f) {
    LOGFONTA lf{};
    lf.lfHeight = f.height;
    lf.lfWidth = f.width;
    lf.lfEscapement = f.escapement;
    lf.lfOrientation = f.orientation;
    lf.lfWeight = f.weight;
    lf.lfItalic = f.italic;
    lf.lfUnderline = f.underline;
    lf.lfStrikeOut = f.strikeOut;
    lf.lfCharSet = f.charSet;
    lf.lfOutPrecision = f.outPrecision;
    lf.lfClipPrecision = f.clipPrecision;
    lf.lfQuality = f.quality;
    lf.lfPitchAndFamily = f.pitchAndFamily;
    // Copies at most LF_FACESIZE - 1 characters and ends them with a zero, so a longer face name
    // is cut.
    lstrcpynA(lf.lfFaceName, f.faceName.c_str(), LF_FACESIZE);
    return lf;
}

std::string GetApiMessage(ErrCode code) {
    App& a = app();
    if (!a.catalogueOpen) return "";
    // The message flags are set to 0 for this one lookup and put back afterwards, so other users
    // of the shared catalogue find their own setting.
    uint32_t flags = a.msg.flags;
    a.msg.flags = 0;
    // A session looks the text up through the Ua call; without one the catalogue is asked
    // directly, so errors before sign-on have texts too.
    const char* text = a.session
                           ? UaGetMessage(a.session, &a.msg, static_cast<int16_t>(err_number(code)),
                                          static_cast<int16_t>(err_class_and_severity(code)))
                           : MsGetMessage(&a.msg, static_cast<uint16_t>(err_number(code)),
                                          static_cast<uint16_t>(err_class_and_severity(code)));
    a.msg.flags = flags;
    return text ? text : "";
}

int LoadFilterString(UINT id, char* buffer, size_t size) {
    std::vector<char> filter = mail::BuildFilterString(LoadResString(id), size);
    // Nothing is copied unless the whole list fits, so on 0 the buffer is as the caller left it.
    if (filter.empty() || filter.size() > size) return 0;
    std::memcpy(buffer, filter.data(), filter.size());
    return 1;
}

void SystemFolderTexts(int32_t number, std::string* name, std::string* description) {
    if (number < 0 || number > 31) return;
    std::string text = LoadResString(IDS_SYSFOLDER_FIRST + static_cast<UINT>(number));
    if (text.empty()) return;
    // The string is name TAB description. Without a tab the whole text counts as the name, cut to
    // 20 characters, and the description becomes empty.
    size_t tab = text.find('\t');
    *name = text.substr(0, tab).substr(0, 20);
    *description = tab == std::string::npos ? std::string() : text.substr(tab + 1).substr(0, 80);
}

ErrCode FolderEntryCount(int32_t* count, int32_t folderNumber) {
    App& a = app();
    if (!a.session || !a.user) return UaErrBadHandle;
    // The attribute item points at info, which the read fills. On an error the code is returned
    // and *count keeps its old value.
    LmsFolderInfo info{};
    UaAttr item{UaAttrFolderInfo, &info, 0, nullptr};
    if (ErrCode rc = UaRAttr(a.session, a.user, folderNumber, 2, 1, &item)) return rc;
    *count = info.totalEntries;
    return 0;
}

// Looks through the running processes, not the loaded libraries. The name matches with or without
// its extension and in either case, so both "notepad" and "NOTEPAD.EXE" find notepad.exe.
bool IsModuleLoaded(const char* module) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 pe{};
    // Process32First fails unless the structure's size is set beforehand.
    pe.dwSize = sizeof pe;
    bool found = false;
    std::string want = module;
    for (BOOL ok = Process32First(snap, &pe); ok && !found; ok = Process32Next(snap, &pe)) {
        std::string exe = pe.szExeFile;
        size_t dot = exe.find_last_of('.');
        std::string base = dot == std::string::npos ? exe : exe.substr(0, dot);
        found =
            lstrcmpiA(base.c_str(), want.c_str()) == 0 || lstrcmpiA(exe.c_str(), want.c_str()) == 0;
    }
    CloseHandle(snap);
    return found;
}

int32_t CurrentMessageRef() {
    App& a = app();
    switch (frame::KindOf(a.mdiChildType)) {
    case frame::ChildKind::View:
        return ViewWindowRef(a.activeChild);
    case frame::ChildKind::Folder: {
        HWND table = a.activeChild ? GetDlgItem(a.activeChild, kFolderTable) : nullptr;
        // One selected row is asked for. A count below 1 means that nothing is selected, and the
        // result is then 0, as for a child window of another kind.
        short row = -1;
        if (!table || SendMessageA(table, TBL_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&row)) < 1)
            return 0;
        return static_cast<int32_t>(
            SendMessageA(table, TBL_GETROWDATA, static_cast<WPARAM>(row), 0));
    }
    default:
        return 0;
    }
}

// A picture that fails to load stays null and is skipped when drawn; a missing BMCONFIDENTIAL is
// also recorded as the last error. Call DeleteBitmaps before loading again, since the old handles
// are overwritten.
void LoadBitmaps() {
    App& a = app();
    for (size_t i = 0; i < std::size(kPictures); ++i) {
        g_pictures[i] = LoadBitmapA(a.instance, kPictures[i]);
        if (!g_pictures[i] && std::strcmp(kPictures[i], "BMCONFIDENTIAL") == 0)
            a.lastError = ProgErrNoPicture;
    }
    g_picturesLoaded = true;
}

void DeleteBitmaps() {
    if (!g_picturesLoaded) return;
    for (HBITMAP& b : g_pictures) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
    g_picturesLoaded = false;
}

// The handle stays owned by the table: callers must not delete it, nor use it after DeleteBitmaps.
// An unknown name gives null, which DrawItemBitmap accepts.
HBITMAP Picture(const char* name) {
    for (size_t i = 0; i < std::size(kPictures); ++i)
        if (std::strcmp(kPictures[i], name) == 0) return g_pictures[i];
    return nullptr;
}

void DrawItemBitmap(const DRAWITEMSTRUCT* d, HBITMAP bitmap) {
    if (!bitmap) return;
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(d->hDC);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // The whole bitmap is stretched to the item's rectangle, so its proportions follow the item. A
    // selected item is drawn with inverted colours.
    StretchBlt(d->hDC, d->rcItem.left, d->rcItem.top, d->rcItem.right - d->rcItem.left,
               d->rcItem.bottom - d->rcItem.top, mem, 0, 0, bm.bmWidth, bm.bmHeight,
               (d->itemState & ODS_SELECTED) ? NOTSRCCOPY : SRCCOPY);
    // The bitmap must leave the memory context before that is deleted, as a bitmap can be selected
    // into just one context at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void DrawItemIcon(const DRAWITEMSTRUCT* d, HICON icon) {
    RECT r = d->rcItem;
    // Selection inverts what is already on the screen and draws no icon, so it relies on the item
    // having been drawn unselected before.
    if (d->itemState & ODS_SELECTED) {
        InvertRect(d->hDC, &r);
        return;
    }
    FillRect(d->hDC, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (icon) DrawIcon(d->hDC, r.left, r.top, icon);
}

void DrawItemFocus(const DRAWITEMSTRUCT* d) {
    // The focus rectangle is drawn by XOR: a second call on the same rectangle removes it.
    if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &d->rcItem);
}

void DrawItemFrame(const DRAWITEMSTRUCT* d) {
    // The frame is a tenth of the mean of width and height: 34 by 26 gives 60 / 20 = 3. Items
    // whose sides add up to less than 20 give 0 and get a width of 1.
    int width = ((d->rcItem.right - d->rcItem.left) + (d->rcItem.bottom - d->rcItem.top)) / 20;
    HPEN pen = CreatePen(PS_INSIDEFRAME, width > 0 ? width : 1, GetSysColor(COLOR_ACTIVECAPTION));
    HGDIOBJ oldPen = SelectObject(d->hDC, pen);
    HGDIOBJ oldBrush = SelectObject(d->hDC, GetStockObject(NULL_BRUSH));
    Rectangle(d->hDC, d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom);
    // The pen has to be out of the device context before DeleteObject can free it.
    SelectObject(d->hDC, oldBrush);
    SelectObject(d->hDC, oldPen);
    DeleteObject(pen);
}

// Gives the common dialogs the program's colours by answering the colour messages with a brush.
// The 0 for other messages leaves them to the dialog itself.
UINT_PTR CALLBACK COMMDLGHOOK(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
        return static_cast<UINT_PTR>(DialogCtlColor(message, wParam, lParam));
    }
    return 0;
}

LRESULT MdiChildCtlColor(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    // A zero brush means that the program has no colour of its own for this control, and the MDI
    // default decides.
    if (INT_PTR brush = DialogCtlColor(message, wParam, lParam)) return brush;
    return DefMDIChildProcA(child, message, wParam, lParam);
}

int LoadCtl3d() {
    // The three-dimensional controls library belongs to 16-bit Windows; a
    // 32-bit program draws its controls in 3-D itself.
    App& a = app();
    // The first call with the setting on turns it off and returns 0; later calls find it off and
    // return -1.
    if (!a.settings.ctl3d) return -1;
    a.settings.ctl3d = 0;
    return 0;
}

void FreeCtl3d() {}

int CreateFontFromSpec(const std::string& description, LOGFONTA* out, HFONT* font) {
    mail::FontSpec spec;
    int rc = mail::ParseFontSpec(description, &spec);
    LOGFONTA lf = ToLogFont(spec);
    // After a failed parse the font is built anew from fixed values, so nothing half read from the
    // description remains. The -1 still tells the caller, who gets a usable font all the same and
    // must delete it.
    if (rc != 0) {
        lf = LOGFONTA{};
        lf.lfHeight = -13;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfOutPrecision = OUT_STRING_PRECIS;
        lf.lfClipPrecision = CLIP_STROKE_PRECIS;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        lstrcpynA(lf.lfFaceName, "MS Sans Serif", LF_FACESIZE);
    }
    if (out) *out = lf;
    if (font) *font = CreateFontIndirectA(&lf);
    return rc == 0 ? 0 : -1;
}

void ChooseProfileFont(int kind) {
    App& a = app();
    settings::ClientSettings& s = a.settings;
    std::string* current = kind == 0                  ? &s.printerFont
                           : (kind == 2 || kind == 3) ? &s.folderFont
                                                      : &s.viewFont;
    // This choice must follow the one above, or the font would be saved under another font's key.
    const char* key = kind == 0                  ? "PrinterFont"
                      : (kind == 2 || kind == 3) ? "FolderFont"
                                                 : "ViewFont";
    LOGFONTA lf{};
    // No font is made here, just the description's values, which the dialog shows as its first
    // choice. An unreadable description starts it at the fallback font.
    CreateFontFromSpec(*current, &lf, nullptr);
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = a.frame;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK;
    cf.lpfnHook = COMMDLGHOOK;
    // Cancel ends here, before any setting or font has changed.
    if (!ChooseFontA(&cf)) return;
    std::string description = mail::WriteFontSpec(FromLogFont(lf));
    *current = description;
    // Fonts in use are replaced at once, the old ones deleted first. The bold folder font is 300
    // heavier than the chosen one, so 400 becomes 700. A printer font has no handle here and is
    // just stored as a description.
    if (kind == 2 || kind == 3) {
        if (a.folderFont) DeleteObject(a.folderFont);
        if (a.folderBold) DeleteObject(a.folderBold);
        a.folderFont = CreateFontIndirectA(&lf);
        LOGFONTA bold = lf;
        bold.lfWeight += 300;
        a.folderBold = CreateFontIndirectA(&bold);
    } else if (kind != 0) {
        if (a.viewFont) DeleteObject(a.viewFont);
        a.viewFont = CreateFontIndirectA(&lf);
    }
    settings::WriteUserSetting(s, key, description);
}

} // namespace wintbx
