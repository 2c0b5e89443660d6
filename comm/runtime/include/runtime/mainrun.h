// The main run of the communication program: command line, response file,
// profiles, catalogue, log, log-on of the user, session settings, the
// first pass over the command file, the OSI loop and the exit code.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/errframe.h"

constexpr ErrWord ERR_MAIN_GIVES_UP = 310;

// Runs the whole session and ends the program with the exit code.
[[noreturn]] void Main_run(short argc, char** argv);
// The same without ending the program; answers the exit code.
int Main_execute(short argc, char** argv);
void Main_shutdown();
// The end of the Windows session: the session is closed as on a close
// request and the program ends here, as the system may end it once the
// message is answered. Between two slices of the run only; elsewhere, and
// with no run, the close is only requested.
void Main_endSession();
void Main_openCatalogue(const char* lang, ErrWord& err);
void Main_logonError(short exitCode, short number, const char* text, ErrWord& err);
void Main_cannotOpenText(char* out, short size, const char* path);
void Main_banner(char* out);
void Main_usage(const char* argv0);
int Main_attributeIndex(const char* name, short* row);
void Main_parseFetchAttributes(const char* text, ErrWord& err);
void Main_parseListAttributes(const char* text, ErrWord& err);
// The stream from which the password lines are read (standard input by
// default; tests give their own).
void Main_setSecretInput(FILE* input);

// Session credentials.
void Sess_setUserName(const char* text);
void Sess_setPassword(const char* text);
void Sess_setNewPassword(const char* text);
void Sess_setLanguage(const char* text);
void Sess_setOwnAddress(const char* text);
// A message-store password changed during the session (MODIFYUSER, a
// LOGON line, a change of password).
void Sess_setMsPassword(const char* text);
struct LogonRecord;
// After a successful log-on: the user, the password and the record's own
// address, message-store password and language.
void Sess_setFromUserRecord(const char* user, const char* password, const LogonRecord& rec);
const char* Sess_userName();
const char* Sess_password();
const char* Sess_ownAddress();
const char* Sess_msPassword();
const char* Sess_newPassword();
const char* Sess_language();
// Overwrites every kept secret with zeros.
void Sess_clear();

// Session settings.
struct SessionSettings {
    long selectorLimit;
    bool acknowledgeAutomatically;
    bool deleteAfterFetch;
    char fetchSelection[13];
    char listSelection[13];
};
SessionSettings& Main_settings();

// Exit code: the first non-zero code wins; 11 is kept as 255.
void Exit_setCode(short code);
short Exit_code();
short Exit_mapCode(short code);
void Exit_reset();
