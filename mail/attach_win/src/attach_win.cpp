// The Attach dialog's hook, an attachment's program and icon, and opening
// an attachment of a letter being written.
#include "mail/attach_win.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "mail/common.h"
#include "mail/start_command.h"
#include "mail/window_text.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "qvtable/qvtable.h"
#include "util/err_program.h"

namespace mail {

const int32_t kSelectableAttachmentTypes[4] = {BodyIa5Text, BodyEightBitText, BodyTeletex,
                                               BodyBilateral};

namespace {

constexpr int kAttachName = 1152, kAttachFiles = 1120, kAttachFilter = 1136, kAttachDirs = 1121,
              kAttachDrives = 1137, kAttachAdd = 1024, kAttachRemove = 1025, kAttachTable = 1021,
              kAttachType = 1023;
constexpr UINT kAttachHelpMessage = WM_USER + 2;
constexpr size_t kLastExtensionMax = 5;
constexpr size_t kCustomFilterSize = 80;
constexpr const char* kLastExtension = "LastExtension";
constexpr INT_PTR kShellSuccessAbove = 32;
constexpr INT_PTR kShellNoAssociation = SE_ERR_NOASSOC; // 31
constexpr int kNoProgramFound = 269;
constexpr size_t kFilterBuffer = 512;
constexpr int kTempNameAttempts = 100;
const char kDialogState[] = "TbxAttachDialog";

// One Attach dialog while it is open.
struct AttachDialogState {
    const AttachContext* context = nullptr;
    std::vector<AttachmentItem> rows;
    bool filterPending = false;
};

std::string DialogText(HWND dialog, int id) {
    char text[MAX_PATH + 1] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string WindowTitle(HWND w) {
    char text[256] = {};
    if (w) GetWindowTextA(w, text, sizeof text);
    return text;
}

bool IsTextType(int32_t type) {
    return type == BodyIa5Text || type == BodyTeletex || type == BodyEightBitText;
}

ErrCode MissingFile() {
    DWORD e = GetLastError();
    return err_make(ErrError, ClassMissingFile, 100 + (e ? e : ERROR_FILE_NOT_FOUND));
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

AttachDialogState* StateOf(HWND dialog) {
    return reinterpret_cast<AttachDialogState*>(GetPropA(dialog, kDialogState));
}

void FillAttachTable(HWND dialog, const AttachDialogState& s) {
    HWND table = GetDlgItem(dialog, kAttachTable);
    SendMessageA(table, TBL_DELETEROW, static_cast<WPARAM>(-1), 0);
    for (const AttachmentItem& e : s.rows)
        SendMessageA(table, TBL_ADDROW, 0,
                     reinterpret_cast<LPARAM>(AttachmentRowText(*s.context, e).c_str()));
}

void ShowRowType(HWND dialog, const AttachDialogState& s, int row) {
    bool any = row >= 0 && static_cast<size_t>(row) < s.rows.size();
    EnableWindow(GetDlgItem(dialog, kAttachRemove), any);
    if (!any) return;
    int32_t type = s.rows[static_cast<size_t>(row)].letter.type;
    auto at = std::find(std::begin(kSelectableAttachmentTypes),
                        std::end(kSelectableAttachmentTypes), type);
    SendDlgItemMessageA(dialog, kAttachType, CB_SETCURSEL,
                        at == std::end(kSelectableAttachmentTypes)
                            ? static_cast<WPARAM>(-1)
                            : static_cast<WPARAM>(at - std::begin(kSelectableAttachmentTypes)),
                        0);
}

void SelectRow(HWND dialog, const AttachDialogState& s, int row) {
    SendDlgItemMessageA(dialog, kAttachTable, TBL_SETCURSEL, static_cast<WPARAM>(row), 0);
    ShowRowType(dialog, s, row);
}

int CurrentRow(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageA(dialog, kAttachTable, TBL_GETCURSEL, 0, 0));
}

// "B&ifoga": the typed name, joined to the current directory.
void AttachTypedName(HWND dialog, AttachDialogState& s) {
    std::string name = DialogText(dialog, kAttachName);
    if (name.empty()) return;
    std::string path = name;
    if (name.find(":\\") == std::string::npos) {
        char dir[MAX_PATH] = {};
        GetCurrentDirectoryA(sizeof dir, dir);
        std::string d = dir;
        path = d + (!d.empty() && d.back() == '\\' ? "" : "\\") + name;
    }
    OemToCharBuffA(path.data(), path.data(), static_cast<DWORD>(path.size()));
    if (!IsFile(path)) {
        if (name.find('*') != std::string::npos) {
            // A pattern: the dialog's own OK makes it the list's filter.
            s.filterPending = true;
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return;
        }
        s.context->report(dialog, MissingFile(), nullptr);
        return;
    }
    AttachmentItem entry;
    if (ErrCode rc = MakeFileAttachment(*s.context, path, &entry)) {
        s.context->report(dialog, rc, nullptr);
        return;
    }
    s.rows.push_back(std::move(entry));
    FillAttachTable(dialog, s);
    SelectRow(dialog, s, static_cast<int>(s.rows.size()) - 1);
}

void ChangeRowType(HWND dialog, AttachDialogState& s) {
    int row = CurrentRow(dialog);
    LRESULT choice = SendDlgItemMessageA(dialog, kAttachType, CB_GETCURSEL, 0, 0);
    if (row < 0 || static_cast<size_t>(row) >= s.rows.size() || choice < 0 ||
        choice >= static_cast<LRESULT>(std::size(kSelectableAttachmentTypes)))
        return;
    AttachmentItem& e = s.rows[static_cast<size_t>(row)];
    // A forwarded message stays a message.
    if (e.letter.source != LetterAttachment::Source::Forwarded)
        e.letter.type = kSelectableAttachmentTypes[choice];
    FillAttachTable(dialog, s);
    SelectRow(dialog, s, row);
}

void RemoveRow(HWND dialog, AttachDialogState& s) {
    int row = CurrentRow(dialog);
    if (row < 0 || static_cast<size_t>(row) >= s.rows.size()) {
        s.context->report(dialog, ErrAttachNothingSelected, nullptr);
        return;
    }
    s.rows.erase(s.rows.begin() + row);
    FillAttachTable(dialog, s);
    if (s.rows.empty())
        ShowRowType(dialog, s, -1);
    else
        SelectRow(dialog, s, std::min(row, static_cast<int>(s.rows.size()) - 1));
}

// Icons of program files, extracted once per file for the run.
HICON IconOfProgramFile(const std::string& file) {
    static std::mutex mutex;
    static std::map<std::string, HICON> icons;
    std::lock_guard<std::mutex> lock(mutex);
    auto at = icons.find(file);
    if (at != icons.end()) return at->second;
    HICON icon = ExtractIconA(GetModuleHandleA(nullptr), file.c_str(), 0);
    if (reinterpret_cast<UINT_PTR>(icon) < 2) icon = nullptr;
    icons[file] = icon;
    return icon;
}

std::string Format1(const std::string& pattern, const std::string& arg) {
    std::string out = pattern;
    if (size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

} // namespace

AttachTexts LoadAttachTexts(HINSTANCE instance) {
    auto text = [instance](UINT id) { return ResourceString(instance, id); };
    AttachTexts t;
    t.title = text(kStringAttachTitle);
    t.filters = text(kStringAttachFilters);
    t.lastFileType = text(kStringLastFileType);
    t.columns = text(kStringAttachColumns);
    t.letter = text(kStringTypeLetter);
    t.cannotShow = text(kStringCannotShow);
    t.askStart = text(kStringAskStart);
    return t;
}

int RecogniseByMagic(const std::string& path, const std::string& magicFile, RecognisedFile* out,
                     MagicFields* fields) {
    MagicFields f;
    MagicRequest request;
    request.file = path.c_str();
    request.magicFile = magicFile.c_str();
    int recognised = DFORMAT(request, &f);
    if (recognised == kMagicMatched) {
        out->program = f.program;
        out->typeName = f.typeName;
        out->converter = f.converter;
        out->extension = !f.program.empty() && f.program[0] == '.' ? f.program : f.extension;
    }
    if (fields) *fields = std::move(f);
    return recognised;
}

ErrCode MakeFileAttachment(const AttachContext& context, const std::string& path,
                           AttachmentItem* out) {
    if (!IsFile(path)) return MissingFile();
    AttachmentItem entry;
    entry.name = FileNameOf(path);
    entry.letter.source = LetterAttachment::Source::File;
    entry.letter.path = path;
    RecognisedFile r;
    if (context.recognise) r = context.recognise(path);
    entry.letter.type = r.type;
    entry.program = r.program;
    entry.typeName = r.typeName;
    entry.converter = r.converter;
    entry.extension =
        r.extension.empty() ? ExtensionOf(path).substr(0, kExtensionMax) : r.extension;
    *out = std::move(entry);
    return 0;
}

std::string AttachmentRowText(const AttachContext& context, const AttachmentItem& e) {
    if (e.letter.source == LetterAttachment::Source::Forwarded)
        return e.name + "\t" + context.texts.letter;
    return e.name + "\t" + context.typeText(e.letter.type) + "\t" + e.letter.path;
}

std::vector<char> LastFileTypeFilter(const AttachContext& context, DWORD* filterIndex) {
    std::string pattern =
        context.userSection.empty()
            ? std::string()
            : plat::profile_get(context.profileFile, context.userSection, kLastExtension);
    *filterIndex = pattern.empty() ? 1 : 0;
    if (pattern.empty()) pattern = "*.*";
    const std::string& text = context.texts.lastFileType;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    buffer.insert(buffer.end(), pattern.begin(), pattern.end());
    buffer.resize(std::max<size_t>(buffer.size() + 1, kCustomFilterSize), '\0');
    return buffer;
}

void KeepLastFileType(const AttachContext& context, const std::vector<char>& filter) {
    if (context.userSection.empty() || filter.empty()) return;
    const char* pattern = filter.data() + strnlen(filter.data(), filter.size()) + 1;
    if (pattern >= filter.data() + filter.size()) return;
    size_t n = strnlen(pattern, filter.size() - static_cast<size_t>(pattern - filter.data()));
    if (n > 0 && n <= kLastExtensionMax)
        plat::profile_write(context.profileFile, context.userSection, kLastExtension,
                            std::string(pattern, n));
}

ErrCode ChooseAttachmentFiles(HWND owner, const AttachContext& context, LPOFNHOOKPROC hook,
                              std::vector<AttachmentItem>* items, bool* chosen) {
    *chosen = false;
    std::vector<char> filters = BuildFilterString(context.texts.filters, kFilterBuffer);
    char name[MAX_PATH] = {};
    AttachDialogState state;
    state.context = &context;
    state.rows = *items;
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = context.instance;
    ofn.lpstrFilter = filters.empty() ? nullptr : filters.data();
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrTitle = context.texts.title.c_str();
    ofn.lpTemplateName = "ATTACHDOC";
    std::vector<char> custom = LastFileTypeFilter(context, &ofn.nFilterIndex);
    ofn.lpstrCustomFilter = custom.data();
    ofn.nMaxCustFilter = static_cast<DWORD>(custom.size());
    ofn.lpfnHook = hook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&state);
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE |
                OFN_ENABLEHOOK;
    BOOL ok = GetOpenFileNameA(&ofn);
    if (!ok) {
        DWORD e = CommDlgExtendedError();
        return e ? err_make(ErrError, ClassSystemError, e & 0xFFFF) : 0;
    }
    KeepLastFileType(context, custom);
    *items = std::move(state.rows);
    *chosen = true;
    return 0;
}

UINT_PTR AttachDocHook(HWND dialog, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_INITDIALOG) {
        auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lp);
        auto* s = ofn ? reinterpret_cast<AttachDialogState*>(ofn->lCustData) : nullptr;
        if (!s || !s->context) return FALSE;
        SetPropA(dialog, kDialogState, s);
        HWND table = GetDlgItem(dialog, kAttachTable);
        short widths[] = {75, 90, 0};
        SendMessageA(table, TBL_SETCOLUMNS, 3, reinterpret_cast<LPARAM>(widths));
        SendMessageA(table, TBL_SETTITLES, 0,
                     reinterpret_cast<LPARAM>(s->context->texts.columns.c_str()));
        FillAttachTable(dialog, *s);
        for (int32_t type : kSelectableAttachmentTypes)
            SendDlgItemMessageA(dialog, kAttachType, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(s->context->typeText(type).c_str()));
        SendDlgItemMessageA(dialog, kAttachType, CB_SETCURSEL, 0, 0);
        // The custom filter (index 0) is the first file type; a dialog that
        // chose none for it gets it chosen, and its list follows.
        HWND types = GetDlgItem(dialog, kAttachFilter);
        if (ofn->nFilterIndex == 0 && SendMessageA(types, CB_GETCURSEL, 0, 0) == CB_ERR &&
            SendMessageA(types, CB_GETCOUNT, 0, 0) > 0) {
            SendMessageA(types, CB_SETCURSEL, 0, 0);
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kAttachFilter, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(types));
        }
        SetFocus(GetDlgItem(dialog, kAttachName));
        return TRUE;
    }
    AttachDialogState* s = StateOf(dialog);
    if (!s) return FALSE;
    switch (m) {
    case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        switch (id) {
        case kAttachAdd: {
            HWND focus = GetFocus();
            int on = focus ? GetDlgCtrlID(focus) : 0;
            if (on == kAttachFilter || on == kAttachDirs || on == kAttachDrives) {
                s->filterPending = true;
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                return TRUE;
            }
            AttachTypedName(dialog, *s);
            return TRUE;
        }
        case kAttachName:
            if (code == EN_CHANGE) EnableWindow(GetDlgItem(dialog, kAttachAdd), TRUE);
            return FALSE;
        case kAttachFiles:
            if (code == LBN_SETFOCUS) EnableWindow(GetDlgItem(dialog, kAttachAdd), TRUE);
            if (code == LBN_DBLCLK) {
                LRESULT cur = SendDlgItemMessageA(dialog, kAttachFiles, LB_GETCURSEL, 0, 0);
                char name[MAX_PATH] = {};
                if (cur >= 0 &&
                    SendDlgItemMessageA(dialog, kAttachFiles, LB_GETTEXTLEN, cur, 0) < MAX_PATH)
                    SendDlgItemMessageA(dialog, kAttachFiles, LB_GETTEXT, cur,
                                        reinterpret_cast<LPARAM>(name));
                SetDlgItemTextA(dialog, kAttachName, name);
                AttachTypedName(dialog, *s);
                return TRUE;
            }
            return FALSE;
        case kAttachTable:
            if (code == TBLN_SELCHANGE) ShowRowType(dialog, *s, CurrentRow(dialog));
            return TRUE;
        case kAttachType:
            if (code == CBN_SELCHANGE) ChangeRowType(dialog, *s);
            return TRUE;
        case kAttachRemove:
            RemoveRow(dialog, *s);
            return TRUE;
        case IDOK:
            if (s->filterPending) {
                s->filterPending = false;
                return FALSE;
            }
            EndDialog(dialog, TRUE);
            return TRUE;
        }
        return FALSE;
    }
    case kAttachHelpMessage:
        if (s->context->help) s->context->help(dialog);
        return TRUE;
    case WM_NCDESTROY:
        RemovePropA(dialog, kDialogState);
        return FALSE;
    }
    return FALSE;
}

ErrCode UniqueTempPath(const std::string& dir, const std::string& source,
                       const std::string& extension, ErrCode allTaken, std::string* out) {
    std::string prefix = FileNameOf(source);
    prefix = prefix.substr(0, prefix.find('.'));
    if (prefix.empty()) prefix = "tbx";
    std::string ext = extension.empty() || extension[0] == '.' ? extension : "." + extension;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        char unique[MAX_PATH + 1] = {};
        if (!GetTempFileNameA(dir.c_str(), prefix.c_str(), 0, unique))
            return err_make(ErrError, ClassSystemError, GetLastError() & 0xFFFF);
        std::string name = unique;
        DeleteFileA(unique);
        if (ext.empty()) {
            *out = name;
            return 0;
        }
        std::string path = name.substr(0, name.rfind('.')) + ext;
        if (!plat::file_exists(path)) {
            *out = path;
            return 0;
        }
    }
    return allTaken;
}

int FindProgramForExtension(const TempFileFunction& tempFile, std::string* program) {
    if (program->empty() || (*program)[0] != '.') return 0;
    std::string ext = program->substr(0, 4);
    std::string dummy;
    if (!tempFile || tempFile("dummy", ext, &dummy) != 0) {
        program->clear();
        return kNoProgramFound;
    }
    {
        plat::File f;
        f.open(dummy, plat::OpenMode::CreateNew);
    }
    char found[MAX_PATH + 1] = {};
    INT_PTR r = reinterpret_cast<INT_PTR>(FindExecutableA(dummy.c_str(), nullptr, found));
    plat::file_remove(dummy);
    if (r <= kShellSuccessAbove || !found[0]) {
        program->clear();
        return kNoProgramFound;
    }
    *program = "\"" + std::string(found) + "\"";
    return 0;
}

void ResolveAttachmentProgram(const AttachContext& context, AttachmentItem* item) {
    if (item->letter.source == LetterAttachment::Source::Forwarded) return;
    bool text = IsTextType(item->letter.type);
    std::string program = item->program;
    if (program.empty() && !text) program = item->extension;
    if (FindProgramForExtension(context.tempFile, &program) == 0)
        item->program = program;
    else if (!item->program.empty() && item->program[0] == '.')
        item->program.clear(); // an extension no program is associated with
    if (item->program.empty() && !text && !context.defaultViewer.empty())
        item->program = context.defaultViewer;
    std::string file = ProgramFileOf(item->program);
    item->icon = file.empty() ? nullptr : IconOfProgramFile(file);
}

void OpenWriteAttachment(HWND window, const AttachContext& context, AttachmentItem* item) {
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    struct Restore {
        HCURSOR cursor;
        ~Restore() { SetCursor(cursor); }
    } restore{previous};
    int32_t type = item->letter.type;
    bool forwarded =
        item->letter.source == LetterAttachment::Source::Forwarded || type == BodyForwarded;
    if (forwarded && context.openForwarded) {
        context.openForwarded(window, *item);
        return;
    }
    bool opens =
        !forwarded && (IsTextType(type) || (type == BodyBilateral && !item->program.empty()));
    std::string title = WindowTitle(window);
    if (!opens) {
        MessageBoxA(window, context.texts.cannotShow.c_str(), title.c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::string what = item->typeName.empty() ? context.typeText(type) : item->typeName;
    if (MessageBoxA(window, Format1(context.texts.askStart, what).c_str(), title.c_str(),
                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    const std::string& path = item->letter.path;
    if (item->program.empty()) {
        // The editor on the file itself.
        std::string editor = context.editor.empty() ? "WRITE.EXE" : context.editor;
        if (int e = context.start(editor + " %s", path))
            context.report(window, ErrProgramNotStarted + static_cast<ErrCode>(e), nullptr);
        return;
    }
    std::string copy;
    ErrCode rc = context.tempFile(path, item->extension, &copy);
    if (!rc)
        rc = static_cast<ErrCode>(
            CopyFileA(path.c_str(), copy.c_str(), TRUE)
                ? 0
                : err_make(ErrError, ClassSystemError, GetLastError() & 0xFFFF));
    if (rc) {
        context.report(window, rc, nullptr);
        return;
    }
    if (UsesConverter(item->converter)) {
        std::string target;
        if (!(rc = context.tempFile(copy, item->extension, &target)))
            rc = context.convertThenView(item->converter, path, target, item->program);
        if (rc) context.report(window, rc, nullptr);
        return;
    }
    if (!item->extension.empty()) {
        INT_PTR r = reinterpret_cast<INT_PTR>(
            ShellExecuteA(window, "open", copy.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (r > kShellSuccessAbove) return;
        if (r != kShellNoAssociation) {
            context.report(window, ErrProgramNotStarted + static_cast<ErrCode>(r), nullptr);
            return;
        }
    }
    if (int e = context.start(item->program, copy))
        context.report(window, ErrProgramNotStarted + static_cast<ErrCode>(e), nullptr);
}

} // namespace mail
