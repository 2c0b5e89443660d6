// The text scanner: cuts the lines of a text file, or one string, into
// tokens by a caller's table of delimiter characters, and counts lines,
// tokens and columns for error messages. Failures are logged under module
// 3017 and raised: 80 cannot open or read, 81 bad open, 82 unexpected
// character, 83 file-layer failure, 84 a joined line longer than 511
// characters, 85 text longer than the caller's limit, 86 not open.
#pragma once
#include "runtime/errframe.h"
#include "runtime/fileobj.h"

constexpr short SCAN_MAGIC = 3017;
constexpr char SCAN_SINGLE = 0x17;   // ScanDelim::closing of a single delimiter
constexpr char SCAN_CONTINUE = 0x19; // the continuation character of every caller
constexpr char SCAN_UNTERMINATED = 0x18;
constexpr int SCAN_LINE_MAX = 511;

enum ScanToken : short {
    TOK_UNTERMINATED = 251,
    TOK_WORD = 252,
    TOK_NUMBER = 253,
    TOK_END_OF_LINE = 254,
    TOK_END_OF_INPUT = 255,
};

struct ScanDelim {
    char character;
    char closing;  // SCAN_SINGLE, or the closing character of a pair
    char returned; // single: a token of its own (1) or a skipped separator (0)
    char doubling; // pair: a doubled delimiter inside stands for one character
};

struct Scanner {
    FileObj file;
    short magic;
    short lineNumber;
    short column;
    short tokenNumber;
    char fromFile;
    char atEnd;
    char freshLine;
    char line[SCAN_LINE_MAX + 1];
    char continuation;
    char* next;
    char* tokenStart;
};

void Scan_open(Scanner* s, const char* fileName, const char* text, char continuation, ErrWord& err);
short Scan_nextToken(Scanner* s, const ScanDelim* table, short count, char* out, short limit,
                     long* number, ErrWord& err);
short Scan_rescanToken(Scanner* s, const ScanDelim* table, short count, char* out, short limit,
                       long* number, ErrWord& err);
void Scan_nextLine(Scanner* s, ErrWord& err);
int Scan_position(Scanner* s, short* token, short* line, short* column, ErrWord& err);
void Scan_fileName(Scanner* s, char* out, short limit, ErrWord& err);
void Scan_close(Scanner* s, ErrWord& err);
int Scan_atEnd(const Scanner* s);
