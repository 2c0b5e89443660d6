// What the main run and the run loop use of the session driver (response
// file, command file, communication main task) and of the application
// protocols (O/R address texts), and the users-file lookup of the log-on.
// The driver installs its functions with Session_install; until then no
// response file is written and the command file holds no P7 work.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

// The fields of a user's record that the log-on takes.
struct LogonRecord {
    char ownAddress[257];
    char msPassword[64];
    char language[3];
};

// Result of a users-file lookup: 0 found (rec filled), -1 name found with
// another password, -2 name not found, 1 the file cannot be opened.
using UsersLookupFn = int (*)(const char* user, const char* password, const char* path,
                              LogonRecord* rec);

struct SessionServices {
    void (*rspOpen)(const char* name, ErrWord& err) = nullptr;
    void (*rspCloseAll)(ErrWord& err) = nullptr;
    void (*rspFatalError)(short status, const char* text, ErrWord& err) = nullptr;
    void (*rspErrorAt)(const char* fileName, short line, short column, const char* text,
                       short status, short unused, short number, ErrWord& err) = nullptr;
    char (*cmdFirstPass)(const char* fileName, ErrWord& err) = nullptr;
    void (*cmdCloseAll)(ErrWord& err) = nullptr;
    bool (*mainTaskIsFinished)() = nullptr;
    bool (*mainTaskCheckStopRequest)() = nullptr;
    void (*mainTaskReportAbort)(short entity, short instance, short code) = nullptr;
    void (*orTextNormalise)(Mbuf* text, ErrWord& err) = nullptr;
    UsersLookupFn usersFind = nullptr;
    void (*mainTaskShutdown)() = nullptr; // frees what the main task holds at the end of the run
};

// Installs the functions given (null members keep the ones installed).
void Session_install(const SessionServices& services);
void Session_restoreDefaults();
const SessionServices& Session_services();

// The calls of the main run, named as the driver names them.
void RspFile_open(const char* name, ErrWord& err);
void RspFile_closeAll(ErrWord& err);
void RspFile_fatalError(short status, const char* text, ErrWord& err);
void RspFile_errorAt(const char* fileName, short line, short column, const char* text, short status,
                     short unused, short number, ErrWord& err);
char CmdFile_firstPass(const char* fileName, ErrWord& err);
void CmdFile_closeAll(ErrWord& err);
bool MainTask_isFinished();
bool MainTask_checkStopRequest();
void MainTask_reportAbort(short entity, short instance, short code);
void MainTask_shutdown();
void OrText_normalise(Mbuf* text, ErrWord& err);
int Users_lookup(const char* user, const char* password, const char* path, LogonRecord* rec);

// Replaces CR, LF and other control characters of a text from outside
// before it goes into a line of the response file.
void Rsp_cleanText(char* text);
