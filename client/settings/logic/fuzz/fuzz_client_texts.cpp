// Profile texts and typed texts of the client through their readers: the
// number lists of the desktop, font descriptions, command lines, dates and
// times under several [intl] settings, user names and the date entry field.
#include "frame/commands.h"
#include "mail/common.h"
#include "mail/dates.h"
#include "mail/start_command.h"
#include "settings/profile.h"
#include "users/users.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    settings::FolderEntry e;
    bool replaced = false;
    if (settings::ParseNumberList(text, &e, settings::FolderColumns{}, &replaced) ==
            settings::kListParsed &&
        !settings::ValidColumns(e.columns))
        std::abort(); // only a sound layout is ever taken
    (void)settings::ParseMainWindow(text);
    mail::FontSpec f;
    if (mail::ParseFontSpec(text, &f) == 0) {
        mail::FontSpec back;
        if (mail::ParseFontSpec(mail::WriteFontSpec(f), &back) != 0) std::abort();
    }
    (void)mail::SplitCommandLine(text);
    (void)settings::CountFormQueries(text);
    (void)mail::BuildFilterString(text, 256);
    (void)mail::AppendUserDirectory("C:\\LMS", text);
    const users::NameCheck check = users::check_user_name(text);
    if (check == users::NameCheck::Ok && users::store_directory_name(text).empty()) std::abort();

    mail::IntlSettings intl[4];
    intl[1].iDate = 1, intl[1].iTime = 1, intl[1].sDate = '.', intl[1].sTime = '.';
    intl[2].iDate = 2, intl[2].sShortDate = "yyyy-MM-dd", intl[2].sDate = '-';
    intl[3].iDate = 1, intl[3].iTLZero = 1, intl[3].sShortDate = "dd/MM/yyyy";
    for (const mail::IntlSettings& i : intl) {
        mail::DateEditField field;
        field.SetUp(i);
        const size_t length = field.text().size();
        for (char c : text.substr(0, 64)) {
            switch (static_cast<unsigned char>(c) % 8) {
            case 0:
                field.StepLeft();
                break;
            case 1:
                field.StepRight();
                break;
            case 2:
                field.Backspace();
                break;
            case 3:
                field.DeleteAtCaret();
                break;
            default:
                field.TypeChar(c);
                break;
            }
            if (field.text().size() != length || field.caret() < 0 ||
                field.caret() > static_cast<int>(length))
                std::abort();
        }
        (void)mail::ParseDateTimeText(i, field.text());

        const int64_t t = mail::ParseDateTimeText(i, text);
        if (t == mail::kEmptyDateTime || t == mail::kBadDateTime) continue;
        if (t <= 0 || t > INT32_MAX) std::abort();
        // What was read is shown as the same minute and reads back as it.
        const std::string shown = mail::FormatStoreTime(i, static_cast<int32_t>(t), 14, true, t);
        if (t >= mail::kEarliestShownTime && mail::ParseDateTimeText(i, shown) != t) std::abort();
    }
    return 0;
}
