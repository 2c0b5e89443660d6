// The text, icon and modality of the client's error box.
#include "mail/common.h"

#include "msgsys/msgsys.h"

#include <cstdio>

namespace mail {

// Bare numbers from -99 to 99 become errors of ClassSystemError while a session is open: 2 gives
// 0x87D00002, and -5 gives 0x87D00005 because the sign is dropped. The range is tested on the
// signed value, since a negative code held in an ErrCode would otherwise look huge. Zero, 100 and
// codes that already carry a class pass unchanged.
ErrCode ReportedCode(ErrCode code, bool sessionOpen) {
    const int32_t value = static_cast<int32_t>(code);
    if (sessionOpen && code != 0 && value > -100 && value < 100)
        return err_make(ErrError, ClassSystemError,
                        static_cast<uint32_t>(value < 0 ? -value : value));
    return code;
}

namespace {

// The default branch takes the severities above ErrError and is the one place here that makes the
// box system modal; the named cases leave systemModal as ErrorBox starts it.
void set_look(ErrorBox& box, ErrCode code) {
    switch (err_severity(code)) {
    case ErrMessage:
        box.icon = BoxIcon::Information;
        break;
    case ErrWarning:
        box.icon = BoxIcon::Exclamation;
        break;
    case ErrError:
        box.icon = BoxIcon::Error;
        break;
    default:
        box.icon = BoxIcon::Error;
        box.systemModal = true;
        break;
    }
}

} // namespace

ErrorBox ReportErrorBox(ErrCode code, int32_t value1, int32_t value2, const char* text,
                        const char* catalogueText) {
    ErrorBox box;
    box.code = code;
    set_look(box, code);
    // An empty catalogue text counts as missing, so the box still names the code.
    if (catalogueText && *catalogueText) {
        box.text = catalogueText;
    } else {
        char b[512];
        std::snprintf(b, sizeof b, "No such error. Errcode = %u:%u (%ld/%ld) %s", err_class(code),
                      err_number(code), static_cast<long>(value1), static_cast<long>(value2),
                      text ? text : "");
        box.text = b;
    }
    return box;
}

ErrorBox ReportErrorBox(MsgRec* msg, ErrCode code_in, int32_t value1, int32_t value2,
                        const char* text, bool sessionOpen) {
    // The code is translated before the lookup, so that the catalogue entry, the icon and the
    // box's code agree.
    const ErrCode code = ReportedCode(code_in, sessionOpen);
    const char* catalogueText = nullptr;
    // Both marks must match before the record is written to or searched; otherwise the box gets
    // the fallback text.
    if (msg && msg->openMark1 == MsgOpenMark1 && msg->openMark2 == MsgOpenMark2) {
        msg->argument1 = value1;
        msg->argument2 = value2;
        msg->stringArgument = text;
        catalogueText = MsGetMessage(msg, static_cast<uint16_t>(err_number(code)),
                                     static_cast<uint16_t>(err_class_and_severity(code)));
    }
    return ReportErrorBox(code, value1, value2, text, catalogueText);
}

ErrorBox CatalogueFailureBox(const std::string& file, ErrCode openError) {
    ErrorBox box;
    box.code = openError;
    box.icon = BoxIcon::Error;
    box.systemModal = true;
    char b[600];
    // The name is cut at 260 characters so that the code after it still fits in b.
    std::snprintf(b, sizeof b,
                  "Unable to open the message file %.260s Errcode=%u:%u Creating dumpfile.",
                  file.c_str(), err_class(openError), err_number(openError));
    box.text = b;
    return box;
}

} // namespace mail
