// Stand-ins for the session driver in the runtime's tests: a response-file
// writer of one file, a command-file pass that only looks for P7 operation
// keywords, and a main task that has nothing to do.
#include "session_fakes.h"

#include "runtime/session_services.h"

#include "runtime/fileobj.h"
#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/scanner.h"
#include "runtime/shell.h"
#include "runtime/strfunc.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

FileObj rspFile;
bool rspOpen = false;
Scanner cmdScanner;
bool cmdOpen = false;

void writeRsp(const std::string& line) {
    if (!rspOpen) return;
    ErrWord err = 0;
    size_t count = line.size();
    File_write(&rspFile, line.data(), 1, count, err);
    File_flush(&rspFile, err);
}

void builtinRspOpen(const char* name, ErrWord& err) {
    err = 0;
    if (rspOpen) Err_fail(err, ERR_FILE_STATE);
    File_init(&rspFile);
    File_open(&rspFile, name, "w", err);
    rspOpen = true;
}

void builtinRspCloseAll(ErrWord& err) {
    err = 0;
    if (!rspOpen) return;
    rspOpen = false;
    File_close(&rspFile, err);
}

void builtinFatalError(short status, const char* text, ErrWord& err) {
    err = 0;
    Exit_setCode(status);
    short shown = Exit_mapCode(status);
    char clean[257];
    Str_copyCut(clean, text, sizeof clean);
    Rsp_cleanText(clean);
    char line[320];
    std::snprintf(line, sizeof line, "FATAL-ERROR : %u %s", static_cast<unsigned>(shown), clean);
    Disp_echo(line);
    if (status == 6) return;
    std::snprintf(line, sizeof line, "FATAL-ERROR : %u (%s)\n", static_cast<unsigned>(shown),
                  clean);
    writeRsp(line);
}

void builtinErrorAt(const char* fileName, short lineNo, short column, const char* text,
                    short status, short, short number, ErrWord& err) {
    err = 0;
    if (status != 0) Exit_setCode(status);
    char clean[257];
    Str_copyCut(clean, text, sizeof clean);
    Rsp_cleanText(clean);
    char expanded[257];
    Str_copyCut(expanded, Msg_mainText(number, clean, 0), sizeof expanded);
    Rsp_cleanText(expanded);
    char line[1024];
    std::snprintf(line, sizeof line,
                  "%s : %.4u:%.4u %u %s %u %u %s (filename: %s, line: %u, col: %u, %s)\n",
                  status != 0 ? "ERROR" : "WARNING", 3100u, static_cast<unsigned>(number),
                  static_cast<unsigned>(Exit_code()), fileName, static_cast<unsigned>(lineNo),
                  static_cast<unsigned>(column), clean, fileName, static_cast<unsigned>(lineNo),
                  static_cast<unsigned>(column), expanded);
    writeRsp(line);
    if (status != 0) {
        std::string shown = line;
        shown.pop_back();
        Msg_select(3100, 5);
        std::string label = Msg_text();
        Disp_echo((label.empty() ? shown : label + " " + shown).c_str());
    }
}

bool isOperation(const char* word) {
    static const char* const ops[] = {"SUBMIT", "LIST", "FETCH", "WAITANDFETCH", "DELETE"};
    for (const char* op : ops)
        if (Str_icmp(word, op) == 0) return true;
    return false;
}

char builtinFirstPass(const char* fileName, ErrWord& err) {
    err = 0;
    static const ScanDelim words[] = {{' ', SCAN_SINGLE, 0, 0}, {'\t', SCAN_SINGLE, 0, 0}};
    Scan_open(&cmdScanner, fileName, nullptr, SCAN_CONTINUE, err);
    cmdOpen = true;
    char word[SCAN_LINE_MAX + 1];
    long number = 0;
    bool first = true;
    for (;;) {
        short t = Scan_nextToken(&cmdScanner, words, 2, word, sizeof word, &number, err);
        if (t == TOK_END_OF_INPUT) return 0;
        if (t == TOK_END_OF_LINE) {
            first = true;
            continue;
        }
        if (first && isOperation(word)) return 1;
        first = false;
    }
}

void builtinCmdCloseAll(ErrWord& err) {
    err = 0;
    if (!cmdOpen) return;
    cmdOpen = false;
    Scan_close(&cmdScanner, err);
}

bool builtinIsFinished() {
    return true;
}
bool builtinCheckStop() {
    return Shell_stopRequested();
}

void builtinReportAbort(short, short, short) {
    short severity, module, number;
    char text[258];
    if (!Log_takeError(&severity, &module, &number, text, sizeof text)) return;
    const char* shown = text;
    if (text[0] == '(') {
        const char* close = std::strchr(text, ')');
        shown = close ? close + 1 : text;
        while (*shown == ' ')
            ++shown;
    }
    char clean[258];
    Str_copyCut(clean, shown, sizeof clean);
    Rsp_cleanText(clean);
    char line[320];
    std::snprintf(line, sizeof line, "Aborted : %.4u:%.4u (%s)\n", static_cast<unsigned>(module),
                  static_cast<unsigned>(number), clean);
    Exit_setCode(1);
    writeRsp(line);
    std::string echo = line;
    echo.pop_back();
    Disp_echo(echo.c_str());
}

} // namespace

void rt_test::installSessionFakes() {
    SessionServices fakes{};
    fakes.rspOpen = builtinRspOpen;
    fakes.rspCloseAll = builtinRspCloseAll;
    fakes.rspFatalError = builtinFatalError;
    fakes.rspErrorAt = builtinErrorAt;
    fakes.cmdFirstPass = builtinFirstPass;
    fakes.cmdCloseAll = builtinCmdCloseAll;
    fakes.mainTaskIsFinished = builtinIsFinished;
    fakes.mainTaskCheckStopRequest = builtinCheckStop;
    fakes.mainTaskReportAbort = builtinReportAbort;
    Session_install(fakes);
}
