// The log file of one run, with the previous run's log kept as ".bak".
// Lines are built as LogFile_timestamp, LogFile_write..., LogFile_endLine;
// nothing is written while the log is closed or its line limit is reached.
// Failures raise 10 (already open), 12 (bad path, cannot create) and 14
// (output error).
#pragma once
#include <string>

void LogFile_open(const char* path, unsigned short lineLimit); // 0: 32767 lines
void LogFile_close();
bool LogFile_isOpen();
void LogFile_restart();
void LogFile_timestamp();
void LogFile_write(const char* text);
void LogFile_endLine();
void LogFile_backup(const char* path, bool rename);
// The backup name of path: its file name's extension replaced by "bak".
std::string LogFile_backupName(const std::string& path);
// True once when the log's own output failed since the last call; the run
// loop empties the log only then.
bool LogFile_takeFailure();
