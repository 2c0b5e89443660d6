/*
 * Identifies the attachments of a message and opens them in other programs. RecognisePart matches
 * the first bytes of a part against the magic file and fills in the program, type name, extension
 * and icon that OpenAttachment works from. OpenAttachment settles which command may run, puts the
 * part into a temporary file and then goes through a converter, the shell's association or the
 * command itself. The converter route leaves a process and a viewer command in file-level state,
 * which ConverterLoaded and StartPendingViewer use after ConvertThenView has set the frame's
 * timer.
 */
#include "view_documents.h"

#include <cstdio>
#include <cstring>

#include "later.h"
#include "mail/attach_win.h"
#include "mail/common.h"
#include "mail/docmagic.h"
#include "mail/start_command.h"
#include "platform/file.h"
#include "platform/process.h"
#include "resources/wintbx_view_res.h"
#include "uaapi/attr_bodypart.h"
#include "util/err_ua.h"
#include "view/view_data.h"
#include "wintbx.h"

namespace wintbx {
namespace {

constexpr int kHelpDisplayUnknown = 55000;
// ShellExecute answers above this on success.
constexpr INT_PTR kShellSuccessAbove = 32;
constexpr INT_PTR kShellNoAssociation = SE_ERR_NOASSOC; // 31
// A body type's name is cut to this length before RecognisePart looks it up in the magic file as
// if it were an extension.
constexpr size_t kTypeOwnNameMax = 31;

// The converter that runs and the viewer command to start after it.
plat::Process g_converter;
// Meaningful only while g_havePending is true.
mail::StartCommand g_pending;
bool g_havePending = false;

// Carries the answer out of the modal DISPLAYUNKNOWN dialog. OpenAttachment clears it before
// showing the dialog, so an earlier answer is not taken again.
std::string g_typedCommand;

// The result is an offset from a base code: 2 becomes mail::ErrProgramNotStarted + 2. Callers pass
// failed ShellExecute answers or the nonzero result of a program start.
ErrCode ProgramError(int result) {
    return mail::ErrProgramNotStarted + static_cast<ErrCode>(result);
}

// Replaces the first "%s" only. The argument is inserted as plain text, not run through printf, so
// percent signs in a type name stay as they are.
std::string Format1(const std::string& pattern, const std::string& arg) {
    std::string out = pattern;
    if (size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The part owns its icon handle, so the old one is destroyed before a new one is stored. A program
// that yields no icon is cleared as well, and RecognisePart depends on that when it falls back to
// the default viewer.
void SetIconFromProgram(AttachmentEntry* part) {
    if (part->icon) DestroyIcon(part->icon);
    part->icon = nullptr;
    std::string file = mail::ProgramFileOf(part->program);
    HICON icon = file.empty() ? nullptr : ExtractIconA(app().instance, file.c_str(), 0);
    // ExtractIcon answers null for a file without icons and 1 for a file that is not an
    // executable, library or icon file; both count as no icon here.
    if (reinterpret_cast<UINT_PTR>(icon) < 2) {
        part->program.clear();
        return;
    }
    part->icon = icon;
}

// The class of an OLE 2 compound file as registry text.
using GetClassFileFn = HRESULT(WINAPI*)(const wchar_t*, CLSID*);
GetClassFileFn g_getClassFile = nullptr;
HMODULE g_ole = nullptr;
// Records the attempt, not its success: when the library cannot be loaded, later calls fail at
// once without trying again.
bool g_oleTried = false;

bool ClassTextOf(const std::string& file, std::string* text) {
    if (!g_oleTried) {
        g_oleTried = true;
        // Keeps Windows from showing its own error box when the library is missing. The mode
        // applies to the whole process, so the old one is put back right after the load.
        UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        g_ole = LoadLibraryA("ole32.dll");
        SetErrorMode(old);
        if (g_ole)
            g_getClassFile = reinterpret_cast<GetClassFileFn>(
                reinterpret_cast<void*>(GetProcAddress(g_ole, "GetClassFile")));
    }
    if (!g_getClassFile) return false;
    wchar_t wide[MAX_PATH];
    // GetClassFile takes a wide path. A path that does not fit into MAX_PATH characters fails here
    // and the class counts as unknown.
    if (!MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH)) return false;
    CLSID c{};
    if (FAILED(g_getClassFile(wide, &c))) return false;
    char buf[64];
    // Writes the class in the registry's key form; a Data1 of 0x20906 gives "{00020906-" at the
    // start. The text has 38 characters, so the buffer has room to spare.
    std::snprintf(buf, sizeof buf, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(c.Data1), c.Data2, c.Data3, c.Data4[0], c.Data4[1],
                  c.Data4[2], c.Data4[3], c.Data4[4], c.Data4[5], c.Data4[6], c.Data4[7]);
    *text = buf;
    return true;
}

// Reads the default value of a key. A missing key, an unreadable value and one too long for the
// buffer all give an empty string, so callers cannot tell them apart.
std::string RegistryValue(HKEY root, const std::string& key) {
    char buf[256] = {};
    LONG size = sizeof buf - 1;
    if (RegQueryValueA(root, key.c_str(), buf, &size) != ERROR_SUCCESS) return "";
    return buf;
}

// Program, type name and extension of an OLE 2 file; false when nothing is known.
bool LookupOle2Program(const std::string& file, AttachmentEntry* part) {
    // The class's registry entry comes first. The magic file stands in when the class is not
    // registered, and its extension is preferred when both know the class.
    std::string cls;
    if (!ClassTextOf(file, &cls)) return false;
    mail::MagicFields f;
    bool magic = mail::MatchMagicClass(CurrentRecogniseSettings().magicFile.c_str(), cls, &f) ==
                 mail::kMagicMatched;
    std::string key = "CLSID\\" + cls;
    std::string typeName = RegistryValue(HKEY_CLASSES_ROOT, key);
    if (typeName.empty()) {
        if (!magic) return false;
        part->typeName = f.typeName;
        part->program = f.program;
        // A program text of at most four characters, such as ".doc", is taken as an extension; a
        // longer one is left as a program.
        if (f.program.size() <= 4) part->extension = f.program;
        return true;
    }
    std::string server = RegistryValue(HKEY_CLASSES_ROOT, key + "\\LocalServer32");
    if (server.empty()) server = RegistryValue(HKEY_CLASSES_ROOT, key + "\\LocalServer");
    if (server.empty()) return false;
    part->typeName = typeName.substr(0, mail::kTypeNameMax);
    part->program = server.substr(0, mail::kProgramMax);
    if (magic && f.program.size() <= 4) {
        part->extension = f.program;
        return true;
    }
    // Without an extension from the magic file, the search runs backwards: the first key under
    // HKEY_CLASSES_ROOT that starts with a dot and names this ProgId gives the extension.
    std::string progId = RegistryValue(HKEY_CLASSES_ROOT, key + "\\ProgId");
    // Still a success, as program and type name are already set; the part just keeps the extension
    // it had.
    if (progId.empty()) return true;
    char name[256];
    for (DWORD i = 0; i < 100000; ++i) {
        // RegEnumKeyEx overwrites n with the length of the name it returns, so it must hold the
        // full buffer size again in each round.
        DWORD n = sizeof name;
        if (RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &n, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        if (name[0] == '.' && Lower(RegistryValue(HKEY_CLASSES_ROOT, name)) == Lower(progId)) {
            part->extension = std::string(name).substr(0, mail::kExtensionMax);
            break;
        }
    }
    return true;
}

// The part must not run by itself: a received part of a runnable type.
bool IsRunnablePart(const AttachmentEntry& part) {
    // A runnable type can show in the recognised extension, in the name the part came with or in
    // the program field, so one hit in the three is enough.
    return view::IsExecutableExtension(part.extension) ||
           view::IsExecutableExtension(mail::ExtensionOf(part.name)) ||
           view::IsExecutableExtension(mail::ExtensionOf(part.program));
}

} // namespace

const std::string& TempDirectory() {
    App& a = app();
    if (a.tempDir.empty()) {
        char base[MAX_PATH + 1] = {};
        DWORD n = GetTempPathA(MAX_PATH, base);
        std::string dir = n ? std::string(base, n) : std::string(".\\");
        if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
        dir += "Telbrix.tmp";
        plat::dir_make_all(dir);
        // Stored before the clearing below, so a call to TempDirectory made from there returns the
        // path and does not enter this branch again.
        a.tempDir = dir;
        // Files a run before this one left behind.
        ClearTempDirectory();
    }
    return a.tempDir;
}

ErrCode TempFileName(std::string* out, const std::string& source, const std::string& extension) {
    return mail::UniqueTempPath(TempDirectory(), source, extension, ProgErrFileCreate, out);
}

ErrCode WritePartToFile(UaSession* ua, const std::string& path, UaHandle part) {
    plat::File f;
    if (f.open(path, plat::OpenMode::CreateNew) != 0) return ProgErrFileCreate;
    // The callback can only say whether to go on, so a failed write is remembered here and
    // afterwards replaces whatever code the read returned.
    bool shortWrite = false;
    ErrCode rc = ReadPartContent(ua, part, [&](const std::string& piece) {
        if (f.write(piece.data(), piece.size()) != 0) shortWrite = true;
        return !shortWrite;
    });
    f.close();
    if (shortWrite) rc = ProgErrShortWrite;
    // After a failure no partial file stays behind. A path that already existed returned at the
    // open above, so this removes only a file made by this call.
    if (rc) plat::file_remove(path);
    return rc;
}

ErrCode CopyFileBlocks(const std::string& target, const std::string& source) {
    plat::File in, out;
    if (int e = in.open(source, plat::OpenMode::Read)) return static_cast<ErrCode>(e);
    // An existing target fails here and is left untouched; the removal further down concerns only
    // a file created by this call.
    if (int e = out.open(target, plat::OpenMode::CreateNew)) return static_cast<ErrCode>(e);
    char buf[4096];
    for (;;) {
        size_t got = 0;
        if (in.read(buf, sizeof buf, &got) != 0 || got == 0) break;
        if (out.write(buf, got) != 0) {
            out.close();
            plat::file_remove(target);
            return ProgErrShortWrite;
        }
    }
    return 0;
}

ErrCode PartToTempFile(UaSession* ua, int32_t refno, const AttachmentEntry& part,
                       std::string* out) {
    OpenedPart h(ua, refno, part.reference);
    if (ErrCode rc = h.status()) return rc;
    std::string path;
    ErrCode rc = ReadPartPath(ua, h.handle(), &path);
    // The path stored with the part is preferred as the source of the temporary name; the part's
    // own name serves when there is none.
    if (!rc) rc = TempFileName(out, path.empty() ? part.name : path, part.extension);
    if (!rc) rc = WritePartToFile(ua, *out, h.handle());
    return rc;
}

RecogniseSettings CurrentRecogniseSettings() {
    const settings::ClientSettings& s = app().settings;
    RecogniseSettings r;
    r.magicFile = s.magicFile.empty() ? mail::kDefaultMagicFile : s.magicFile;
    r.defaultViewer = s.defaultViewer;
    return r;
}

std::string BodyTypeText(int32_t type) {
    // The range is checked before the type is added to the string base, so a stray type cannot
    // load an unrelated string. A type in range without a string gets the same unknown text.
    if (type < 0 || type > 1000) return LoadResString(IDS_UNKNOWN_TYPE);
    std::string t = LoadResString(IDS_BODY_TYPE + static_cast<UINT>(type));
    return t.empty() ? LoadResString(IDS_UNKNOWN_TYPE) : t;
}

std::string PartTypeText(const AttachmentEntry& part) {
    return part.typeName.empty() ? BodyTypeText(part.type) : part.typeName;
}

// Tries the content first, then the name of the body type, and last looks for a program by
// extension or takes the default viewer. Errors found on reading end it before the part is
// changed.
ErrCode RecognisePart(UaSession* ua, int32_t refno, AttachmentEntry* part,
                      const RecogniseSettings& s) {
    std::string head;
    std::vector<char> buf(mail::kMagicWindow + 2, 0);
    int32_t got = 0;
    std::string path;
    ErrCode rc = 0;
    {
        OpenedPart h(ua, refno, part->reference);
        if (h.status()) return h.status();
        UaAttr item{UaAttrContentFirst, buf.data(), static_cast<int32_t>(mail::kMagicWindow), &got};
        rc = UaRAttr(ua, h.handle(), -1, 0, 1, &item);
        ReadPartPath(ua, h.handle(), &path);
    }
    // A part that is shorter than the window or has no content is still recognised, with the
    // length taken from got.
    if (rc && rc != UaErrEndOfList && rc != UaErrNoContentToRead) return rc;
    part->recognised = true;

    mail::MagicRequest r;
    r.magicFile = s.magicFile.c_str();
    r.data = reinterpret_cast<const uint8_t*>(buf.data());
    r.length = got > 0 ? static_cast<size_t>(got) : 0;
    mail::MagicFields f;
    int result = mail::DFORMAT(r, &f);
    bool textType = part->type == view::PartIa5Text || part->type == view::PartTeletex ||
                    part->type == view::PartTextFile;
    // Content that matched nothing gets a second try with the body type's name as the extension.
    // Text parts are left out, and without a magic file there is nothing to look in.
    if (result != mail::kMagicMatched && result != mail::kMagicNoMagicFile && !textType) {
        mail::MagicRequest byType;
        byType.magicFile = s.magicFile.c_str();
        byType.mode = mail::MagicMode::ByExtension;
        byType.extension = BodyTypeText(part->type).substr(0, kTypeOwnNameMax);
        if (mail::DFORMAT(byType, &f) == mail::kMagicMatched) result = mail::kMagicMatched;
    }
    ErrCode report = 0;
    if (result == mail::kMagicBinary) {
        part->recognised = false;
    } else if (result == mail::kMagicNoMagicFile) {
        report = ProgErrNoMagicFile;
    } else if (result == mail::kMagicMatched) {
        part->typeName = f.typeName;
        part->program = f.program;
        part->converter = f.converter;
        part->extension = f.extension;
        if (!f.program.empty() && f.program[0] == '.') part->extension = f.program;
        // The class can only be read from a file. When the part's path cannot be found here,
        // fileMissing puts the lookup off until OpenAttachment has written a temporary copy.
        if (f.marker == "OLE2") {
            part->ole2 = true;
            if (!plat::file_exists(path))
                part->fileMissing = true;
            else
                LookupOle2Program(path, part);
        }
    }
    // Binary content leaves here with recognised set back to false and gets neither a program nor
    // an icon.
    if (result == mail::kMagicBinary) return report;
    auto tempFile = [](const std::string& source, const std::string& extension, std::string* out) {
        return TempFileName(out, source, extension);
    };
    if (mail::FindProgramForExtension(tempFile, &part->program) == 0 && !part->program.empty())
        SetIconFromProgram(part);
    // The default viewer steps in when no program is left, except for a text part without an
    // extension.
    if (!s.defaultViewer.empty() && part->program.empty() &&
        (!part->extension.empty() || !textType)) {
        part->program = s.defaultViewer;
        SetIconFromProgram(part);
        // SetIconFromProgram clears a program without an icon, but the viewer is wanted even then,
        // so it is put back.
        if (part->program.empty()) part->program = s.defaultViewer;
        if (part->typeName.empty()) part->typeName = LoadResString(IDS_UNKNOWN_TYPE);
    }
    return report;
}

INT_PTR CALLBACK DISPLAYUNKNOWNMSGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog, 0);
        SetDlgItemTextA(dialog, IDC_DU_COMMAND, app().settings.defaultViewer.c_str());
        SendDlgItemMessageA(dialog, IDC_DU_COMMAND, EM_SETSEL, 0, -1);
        SetFocus(GetDlgItem(dialog, IDC_DU_COMMAND));
        // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to
        // the default control.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            g_typedCommand = ItemText(dialog, IDC_DU_COMMAND);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    case HelpRequestMessage:
        if (!app().helpFile.empty())
            WinHelpA(dialog, app().helpFile.c_str(), HELP_CONTEXT, kHelpDisplayUnknown);
        return TRUE;
    }
    return FALSE;
}

void OpenAttachment(HWND view, int32_t refno, AttachmentEntry* part, bool ask, bool choose,
                    bool received, std::vector<std::string>* tempFiles) {
    App& a = app();
    // Makes up for the lookup RecognisePart put off. The copy stays in tempFile and is used again
    // for the start below.
    if (part->ole2 && part->fileMissing && part->tempFile.empty()) {
        std::string file;
        if (ErrCode rc = PartToTempFile(a.session, refno, *part, &file)) {
            ReportError(view, rc);
            return;
        }
        part->tempFile = file;
        if (tempFiles) tempFiles->push_back(file);
        LookupOle2Program(file, part);
        SetDlgItemTextA(view, IDC_VIEW_TEXT, part->typeName.c_str());
    }
    // Must come after the lookup above, which can change the extension and program that are tested
    // here.
    bool runnable = received && IsRunnablePart(*part);
    std::string command = !part->program.empty() ? part->program : part->extension;
    if (runnable) command.clear();
    bool text = part->type == view::PartIa5Text || part->type == view::PartTeletex ||
                part->type == view::PartTextFile;
    bool other = !text && part->type != view::PartForwarded;
    bool typed = false;
    // The dialog comes up on choose, or when there is no converter and either a non-text part has
    // no program or a text part has a type name. A text part without a type name passes by.
    if (choose || (part->converter.empty() &&
                   ((other && part->program.empty()) || (text && !part->typeName.empty())))) {
        if (runnable && !choose) {
            ReportError(view, ProgErrExecutablePart);
            return;
        }
        g_typedCommand.clear();
        if (DialogBoxA(a.instance, "DISPLAYUNKNOWN", view, DISPLAYUNKNOWNMSGPROC) != IDOK) return;
        // An empty answer leaves the command empty, which ends in the branch below and starts
        // nothing.
        command = g_typedCommand.empty() ? "" : view::TypedCommand(g_typedCommand);
        typed = !command.empty();
    }
    if (command.empty() || part->type == view::PartForwarded) {
        if (runnable) {
            ReportError(view, ProgErrExecutablePart);
            return;
        }
        if (part->type == view::PartForwarded ||
            (view::IsTextPart(part->type) && part->program.empty()))
            return;
        MessageBoxA(view, LoadResString(IDS_CANNOT_SHOW).c_str(), WindowText(view).c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ask && !typed) {
        std::string q = Format1(LoadResString(IDS_ASK_START), part->typeName);
        if (MessageBoxA(view, q.c_str(), WindowText(view).c_str(), MB_OKCANCEL | MB_ICONQUESTION) !=
            IDOK)
            return;
    }
    std::string file = part->tempFile;
    if (file.empty()) {
        if (ErrCode rc = PartToTempFile(a.session, refno, *part, &file)) {
            ReportError(view, rc);
            return;
        }
        if (tempFiles) tempFiles->push_back(file);
    }
    // With choose set, both the converter and the association are passed over, so the typed
    // command gets the part's file directly.
    if (!choose && mail::UsesConverter(part->converter)) {
        std::string target;
        if (ErrCode rc = TempFileName(&target, file, part->extension)) {
            ReportError(view, rc);
            return;
        }
        if (tempFiles) tempFiles->push_back(target);
        if (ErrCode rc = ConvertThenView(part->converter, file, target, command))
            ReportError(view, rc);
        return;
    }
    // A typed command, and any runnable part, is started as given; the
    // association opens the others that have an extension.
    if (!choose && !typed && !runnable && !part->extension.empty()) {
        INT_PTR r = reinterpret_cast<INT_PTR>(
            ShellExecuteA(view, "open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // Only a missing association goes on to the command below; other failures are reported and
        // end the attempt.
        if (r > kShellSuccessAbove) return;
        if (r != kShellNoAssociation) {
            ReportError(view, ProgramError(static_cast<int>(r)));
            return;
        }
    }
    mail::StartCommand c = mail::CommandForFile(command, file);
    if (c.program.empty() || c.program == file) {
        // The document itself would be the program.
        ReportError(view, ProgErrExecutablePart);
        return;
    }
    if (int e = mail::StartProgram(c)) ReportError(view, ProgramError(e));
}

void AskToOpenWithEditor(HWND view, int32_t refno, AttachmentEntry* part, UINT question,
                         std::vector<std::string>* tempFiles) {
    std::string q = Format1(LoadResString(question), PartTypeText(*part));
    if (MessageBoxA(view, q.c_str(), WindowText(view).c_str(), MB_OKCANCEL | MB_ICONQUESTION) !=
        IDOK)
        return;
    std::string editor = app().settings.editor.empty() ? "WRITE.EXE" : app().settings.editor;
    part->program = editor + " %s";
    // With a converter text set, OpenAttachment does not ask for a command. The changed program
    // and converter stay in the entry after the call.
    part->converter = "none";
    OpenAttachment(view, refno, part, false, false, false, tempFiles);
}

ErrCode ConvertThenView(const std::string& converter, const std::string& source,
                        const std::string& target, const std::string& viewer) {
    plat::Process p;
    if (int e = mail::StartConverter(converter, source, target, &p)) return ProgramError(e);
    // Taken over only after the converter has started, so a failed start leaves an earlier
    // converter and its viewer as they were.
    g_converter = std::move(p);
    g_pending = mail::CommandForFile(viewer, target);
    g_havePending = true;
    if (!SetTimer(app().frame, TimerConverter, 1000, nullptr)) return ProgErrNoTimer;
    return 0;
}

bool ConverterLoaded() {
    return g_converter.started() && g_converter.running();
}

void StartPendingViewer() {
    if (!g_havePending) return;
    // Flag and command are taken out before the start, so a further call meanwhile cannot start
    // the same viewer twice.
    g_havePending = false;
    mail::StartCommand c = std::move(g_pending);
    g_pending = {};
    if (int e = mail::StartProgram(c)) ReportError(app().frame, ProgramError(e));
}

} // namespace wintbx
