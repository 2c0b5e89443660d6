// The file names that a command file gives: where the communication program
// reads and writes on a command file's word. Every such name must lie
// inside the current directory (the store directory, where the launcher
// starts the program; links that lead out of it count as outside), and a
// file that is written must not be one of the system's own files (the
// store's files, the users file, profiles, catalogues, character sets,
// logs, flags, programs, the command and response files of the run).
#pragma once
#include <cstdint>

// A file that a command file names for reading (an included command file,
// a message description file): inside, a regular file, at most
// CMD_FILE_SIZE_MAX bytes, and none of the run's response files (each line
// read from one would write another to it).
constexpr uint64_t CMD_FILE_SIZE_MAX = 4u << 20;
bool CmdFile_mayRead(const char* name);
// A file that a command file names for writing (the response file of an
// INCLUDE): inside, no file of the system's own, and a regular file when it
// exists already.
bool CmdFile_mayWrite(const char* name);
// A directory for message files: inside, or the current directory itself.
bool CmdFile_mayWriteInto(const char* directory);
// A file that no command-file name may replace for the rest of the run
// (every command and response file opened).
void CmdFile_protect(const char* name);
// A response file of the run: protected, and not to be read either.
void CmdFile_protectOutput(const char* name);
// Whether two names, relative to the current directory, name one file.
bool CmdFile_sameFile(const char* a, const char* b);
// Forgets the protected files (start of a run; tests).
void CmdFile_resetProtected();
