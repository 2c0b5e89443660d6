// The provider's side of the shared attachment code: its texts, the
// recognition by the magic file, temporary copies, starting viewers and
// converters; and the dialogs' colours.
#include "attach.h"

#include <mutex>
#include <optional>

#include "dialogs.h"
#include "mail/common.h"
#include "mail/start_command.h"
#include "mail/window_text.h"
#include "mapi/rules.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "provider.h"
#include "resources/tbxmapi_res.h"
#include "util/err_program.h"

namespace mapi {

namespace {

// The shared attachment code loads these strings of the provider's own.
static_assert(IDS_MAPI_ATTACH_TITLE == mail::kStringAttachTitle &&
              IDS_MAPI_ASK_START == mail::kStringAskStart &&
              IDS_MAPI_CANNOT_SHOW == mail::kStringCannotShow &&
              IDS_MAPI_LAST_FILE_TYPE == mail::kStringLastFileType &&
              IDS_MAPI_ATTACH_COLUMNS == mail::kStringAttachColumns &&
              IDS_MAPI_ATTACH_FILTERS == mail::kStringAttachFilters &&
              IDS_MAPI_TYPE_LETTER == mail::kStringTypeLetter);

constexpr UINT kConverterPoll = 1000; // milliseconds between looks at a converter

std::string TypeText(int32_t type) {
    if (type >= 0 && type <= 0xFFFF) {
        std::string text =
            mail::ResourceString(Instance(), IDS_MAPI_TYPE_TEXT_BASE + static_cast<UINT>(type));
        if (!text.empty()) return text;
    }
    return std::to_string(type);
}

// A setting of the user's section, else of [Telbrix].
std::string UserSetting(const std::string& userSection, const char* key) {
    const std::string& profile = Settings().profile;
    if (!userSection.empty())
        if (std::optional<std::string> v = plat::profile_find(profile, userSection, key)) return *v;
    return plat::profile_get(profile, "Telbrix", key);
}

// A unique path in the system's temporary directory with the extension.
ErrCode TempCopyName(const std::string& source, const std::string& extension, std::string* out) {
    char dir[MAX_PATH + 1] = {};
    if (!GetTempPathA(MAX_PATH, dir))
        return err_make(ErrError, mail::ClassSystemError, GetLastError() & 0xFFFF);
    return mail::UniqueTempPath(dir, source, extension,
                                err_make(ErrError, mail::ClassSystemError, ERROR_FILE_EXISTS), out);
}

// The converter that runs and the viewer to start once it has ended.
struct Pending {
    std::mutex mutex;
    plat::Process converter;
    mail::StartCommand viewer;
    UINT_PTR timer = 0;
};
Pending& pending() {
    static Pending p;
    return p;
}

void CALLBACK LookAtConverter(HWND, UINT, UINT_PTR, DWORD) {
    Pending& p = pending();
    mail::StartCommand viewer;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.converter.started() && p.converter.running()) return;
        KillTimer(nullptr, p.timer);
        p.timer = 0;
        viewer = std::move(p.viewer);
        p.viewer = {};
    }
    if (int e = mail::StartProgram(viewer))
        MapiErrorBox(nullptr, mail::ErrProgramNotStarted + static_cast<ErrCode>(e), 0, 0, nullptr);
}

ErrCode ConvertThenView(const std::string& converter, const std::string& source,
                        const std::string& target, const std::string& viewer) {
    Pending& p = pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.timer) return ProgErrNoTimer; // one conversion at a time
    plat::Process process;
    if (int e = mail::StartConverter(converter, source, target, &process))
        return mail::ErrProgramNotStarted + static_cast<ErrCode>(e);
    p.converter = std::move(process);
    p.viewer = mail::CommandForFile(viewer, target);
    p.timer = SetTimer(nullptr, 0, kConverterPoll, LookAtConverter);
    return p.timer ? 0 : ProgErrNoTimer;
}

} // namespace

mail::AttachContext ProviderAttachContext(const std::string& userSection,
                                          const std::string& magicFile) {
    mail::AttachContext c;
    c.instance = Instance();
    c.texts = mail::LoadAttachTexts(Instance());
    c.profileFile = Settings().profile;
    c.userSection = userSection;
    c.defaultViewer = UserSetting(userSection, "DefaultViewer");
    c.editor = UserSetting(userSection, "Editor");
    c.typeText = TypeText;
    c.recognise = [magicFile](const std::string& path) {
        mail::RecognisedFile r;
        mail::MagicFields f;
        int recognised = mail::RecogniseByMagic(path, magicFile, &r, &f);
        r.type = AttachmentBodyType(recognised, f.name);
        if (r.type < 0) r.type = mail::BodyBilateral;
        return r;
    };
    c.report = [](HWND owner, ErrCode code, const char* text) {
        MapiErrorBox(owner, code, 0, 0, text);
    };
    c.help = [](HWND dialog) {
        const std::string& file = Settings().helpFile;
        if (!file.empty()) WinHelpA(dialog, file.c_str(), HELP_CONTEXT, mail::kAttachHelpContext);
    };
    c.tempFile = TempCopyName;
    c.start = mail::StartCommandLine;
    c.convertThenView = ConvertThenView;
    return c;
}

HBRUSH MapiCtlColor(HWND, UINT, HDC dc, HWND, int type) {
    static HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH brush = type <= CTLCOLOR_LISTBOX ? white : GetSysColorBrush(COLOR_BTNFACE);
    UnrealizeObject(brush);
    if (type <= CTLCOLOR_DLG) SetBrushOrgEx(dc, 0, 0, nullptr);
    SelectObject(dc, brush);
    if (type == CTLCOLOR_EDIT) {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(255, 255, 255));
    } else {
        SetBkMode(dc, TRANSPARENT);
    }
    SetTextColor(dc, RGB(0, 0, 0));
    return brush;
}

INT_PTR DialogColours(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC) return FALSE;
    return reinterpret_cast<INT_PTR>(MapiCtlColor(dialog, message, reinterpret_cast<HDC>(wParam),
                                                  reinterpret_cast<HWND>(lParam),
                                                  static_cast<int>(message - WM_CTLCOLORMSGBOX)));
}

} // namespace mapi

extern "C" UINT_PTR CALLBACK MapiAttachDocHook(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    if (INT_PTR brush = mapi::DialogColours(dialog, message, wParam, lParam))
        return static_cast<UINT_PTR>(brush);
    return mail::AttachDocHook(dialog, message, wParam, lParam);
}
