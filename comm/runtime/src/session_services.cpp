// The session driver's services as the main run calls them. Until the
// driver installs its own, nothing is written and there is no P7 work; the
// users file is read through the users library.
#include "runtime/session_services.h"

#include "runtime/shell.h"
#include "runtime/strfunc.h"

#include "platform/path.h"
#include "users/users.h"

#include <algorithm>
#include <string>

namespace {

// The users file through the users library; the local password is
// compared exactly.
int usersFind(const char* user, const char* password, const char* path, LogonRecord* rec) {
    users::UsersDatRecord record;
    int16_t index = users::kNoSuchUser;
    if (users::Users_find(user, password, plat::path_native(path), &record, &index) != 0) return 1;
    if (index == users::kWrongPassword) return -1;
    if (index < 0) return -2;
    std::string msPassword;
    if (users::get_ms_password(record, &msPassword) != 0) msPassword.clear();
    Str_copyCut(rec->ownAddress, users::or_address(record).c_str(), sizeof rec->ownAddress);
    Str_copyCut(rec->msPassword, msPassword.c_str(), sizeof rec->msPassword);
    Str_copyCut(rec->language, users::language(record).c_str(), sizeof rec->language);
    std::fill(msPassword.begin(), msPassword.end(), '\0');
    record.clear();
    return 0;
}

const SessionServices defaults = {.usersFind = usersFind};
SessionServices current = defaults;

template <class T> void take(T& into, T given) {
    if (given) into = given;
}

} // namespace

void Session_install(const SessionServices& s) {
    take(current.rspOpen, s.rspOpen);
    take(current.rspCloseAll, s.rspCloseAll);
    take(current.rspFatalError, s.rspFatalError);
    take(current.rspErrorAt, s.rspErrorAt);
    take(current.cmdFirstPass, s.cmdFirstPass);
    take(current.cmdCloseAll, s.cmdCloseAll);
    take(current.mainTaskIsFinished, s.mainTaskIsFinished);
    take(current.mainTaskCheckStopRequest, s.mainTaskCheckStopRequest);
    take(current.mainTaskReportAbort, s.mainTaskReportAbort);
    take(current.orTextNormalise, s.orTextNormalise);
    take(current.usersFind, s.usersFind);
    take(current.mainTaskShutdown, s.mainTaskShutdown);
}

void Session_restoreDefaults() {
    current = defaults;
}
const SessionServices& Session_services() {
    return current;
}

void RspFile_open(const char* name, ErrWord& err) {
    err = 0;
    if (current.rspOpen) current.rspOpen(name, err);
}
void RspFile_closeAll(ErrWord& err) {
    err = 0;
    if (current.rspCloseAll) current.rspCloseAll(err);
}
void RspFile_fatalError(short status, const char* text, ErrWord& err) {
    err = 0;
    if (current.rspFatalError) current.rspFatalError(status, text, err);
}
void RspFile_errorAt(const char* fileName, short line, short column, const char* text, short status,
                     short unused, short number, ErrWord& err) {
    err = 0;
    if (current.rspErrorAt)
        current.rspErrorAt(fileName, line, column, text, status, unused, number, err);
}
char CmdFile_firstPass(const char* fileName, ErrWord& err) {
    err = 0;
    return current.cmdFirstPass ? current.cmdFirstPass(fileName, err) : 0;
}
void CmdFile_closeAll(ErrWord& err) {
    err = 0;
    if (current.cmdCloseAll) current.cmdCloseAll(err);
}
bool MainTask_isFinished() {
    return current.mainTaskIsFinished ? current.mainTaskIsFinished() : true;
}
bool MainTask_checkStopRequest() {
    return current.mainTaskCheckStopRequest ? current.mainTaskCheckStopRequest()
                                            : Shell_stopRequested();
}
void MainTask_reportAbort(short entity, short instance, short code) {
    if (current.mainTaskReportAbort) current.mainTaskReportAbort(entity, instance, code);
}
void MainTask_shutdown() {
    if (current.mainTaskShutdown) current.mainTaskShutdown();
}
void OrText_normalise(Mbuf* text, ErrWord& err) {
    err = 0;
    if (current.orTextNormalise) current.orTextNormalise(text, err);
}
int Users_lookup(const char* user, const char* password, const char* path, LogonRecord* rec) {
    return current.usersFind(user, password, path, rec);
}

void Rsp_cleanText(char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) < 0x20 || *text == 0x7f) *text = ' ';
}
