// The run's log file and its backup.
#include "runtime/logfile.h"

#include "runtime/errframe.h"

#include "platform/file.h"
#include "platform/path.h"
#include "platform/time.h"

#include <cstdio>
#include <cstring>

namespace {

std::string logPath;
FILE* stream = nullptr;
unsigned short linesWritten = 0;
unsigned short lineLimit = 32767;
bool failed = false;

bool writable() {
    return stream && linesWritten < lineLimit;
}

[[noreturn]] void outputError() {
    failed = true;
    Err_raise(14);
}

FILE* create(const std::string& path) {
    // Created owner-only through the platform, then used as a stream.
    std::string native = plat::path_native(path);
    plat::File f;
    if (f.open(native, plat::OpenMode::Create) != 0) return nullptr;
    f.close();
    return std::fopen(native.c_str(), "w+");
}

} // namespace

std::string LogFile_backupName(const std::string& path) {
    size_t nameStart = path.find_last_of("\\/:");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.find('.', nameStart);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".bak";
}

void LogFile_backup(const char* path, bool rename) {
    std::string backup = plat::path_native(LogFile_backupName(path));
    std::string native = plat::path_native(path);
    plat::file_remove(backup);
    if (rename && plat::file_exists(native)) plat::file_rename(native, backup);
}

void LogFile_open(const char* path, unsigned short limit) {
    if (stream) Err_raise(10);
    if (std::strlen(path) >= 77) Err_raise(12);
    logPath = path;
    LogFile_backup(path, true);
    linesWritten = 0;
    lineLimit = limit == 0 ? 32767 : limit;
    stream = create(logPath);
    if (!stream) Err_raise(12);
}

bool LogFile_isOpen() {
    return stream != nullptr;
}

void LogFile_close() {
    if (!stream) return;
    std::fclose(stream);
    stream = nullptr;
}

// The backup, the previous run's log, is kept.
void LogFile_restart() {
    if (!stream) return;
    std::fclose(stream);
    stream = create(logPath);
    linesWritten = 0;
    failed = false;
    if (!stream) Err_raise(12);
}

void LogFile_timestamp() {
    if (!writable()) return;
    plat::CivilTime t = plat::local_civil(plat::utc_now());
    if (std::fprintf(stream, "%.2d:%.2d:%.2d", t.hour, t.minute, t.second) < 0) outputError();
}

void LogFile_write(const char* text) {
    if (!writable()) return;
    if (std::fputs(text, stream) < 0) outputError();
}

void LogFile_endLine() {
    if (!writable()) return;
    if (std::fputs("\n", stream) < 0 || std::fflush(stream) != 0) outputError();
    ++linesWritten;
}

bool LogFile_takeFailure() {
    bool f = failed;
    failed = false;
    return f;
}
