#include "driver/install.h"
#include "driver/maintask.h"

#include "runtime/session_services.h"

void Driver_install() {
    SessionServices s{};
    s.rspOpen = driver::rspOpen;
    s.rspCloseAll = driver::rspCloseAll;
    s.rspFatalError = driver::rspFatalError;
    s.rspErrorAt = driver::rspErrorAt;
    s.cmdFirstPass = driver::cmdFirstPass;
    s.cmdCloseAll = driver::cmdCloseAll;
    s.mainTaskIsFinished = driver::mainTaskIsFinished;
    s.mainTaskCheckStopRequest = driver::mainTaskCheckStopRequest;
    s.mainTaskReportAbort = driver::mainTaskReportAbort;
    s.mainTaskShutdown = MainTask_reset;
    Session_install(s);
}
