// The command-file reader: the local commands before the session (first
// pass), the operations one by one while it runs (second pass), and
// INCLUDE of further command files with their own response files.
//
// Every error is an ERROR line of module 3100 that sets the exit code and
// aborts the command file (raises CMD_ABORT); a WARNING line sets nothing.
#pragma once
#include "runtime/errframe.h"
#include "runtime/scanner.h"

// CmdFile_firstPass and CmdFile_closeAll are declared with the runtime's
// session services.
#include "runtime/session_services.h"

constexpr ErrWord CMD_ABORT = 310;

// Operation codes of the second pass.
enum CmdOperation : short {
    OP_SUBMIT = 0,
    OP_DELETE = 1,
    OP_FETCH = 2,
    OP_WAITANDFETCH = 3,
    OP_LIST = 4,
    OP_CHANGE_PASSWORD = 5,
    OP_LOGON = 6,
    OP_INCLUDE = 7,
    OP_END = 8,
};

// Delimiter tables (rows as the reader's token codes give them).
extern const ScanDelim CmdKeywordTable[3];   // blank, tab, ':'
extern const ScanDelim CmdValueTable[4];     // blank, tab, "...", <...>
extern const ScanDelim CmdSelectionTable[5]; // blank, tab, ',', <...>, '-'
extern const ScanDelim CmdPollTable[4];      // blank, tab, ',', '='
constexpr short CMD_TOKEN_COLON = 2;
constexpr short CMD_TOKEN_QUOTED = 2;
constexpr short CMD_TOKEN_ANGLE = 3;

short CmdFile_nextOperation(ErrWord& err);
void CmdFile_close(ErrWord& err);
// Number of included files open besides the outermost one.
int CmdFile_depth();

// Token reading of the current command file; tokens are at most 256
// characters (ERROR 201). With the re-deliver flag set the last token comes
// again.
short CmdFile_readToken(const ScanDelim* table, short count, char* out, long* number, ErrWord& err);
// The last token read again with another table.
short CmdFile_rescanToken(const ScanDelim* table, short count, char* out, ErrWord& err);
bool CmdFile_atLineStart();
void CmdFile_dropLine(ErrWord& err);
long CmdFile_readNumber(ErrWord& err);
void CmdFile_readString(char* out, ErrWord& err);
void CmdFile_expectColon(ErrWord& err);
// ERROR (exitCode != 0, then raises CMD_ABORT) or WARNING line at the
// position of the last token.
void CmdFile_error(short exitCode, short number, const char* tokenText, ErrWord& err);
// Copies text into buffer (size bytes), with exactly one trailing
// backslash; exists tells whether the directory is there. A text that does
// not fit is refused (false), never cut.
bool CmdFile_checkDirectory(char* buffer, short size, bool* exists, const char* text);

// Report callback of the character-set loader.
void CmdFile_charsetMessage(short number, const char* text1, const char* text2, long number1,
                            long number2);

// Run state for tests: forgets every file and flag.
void CmdFile_reset();
