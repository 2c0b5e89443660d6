// Character-set conversion between the local code page of the user's files
// and the two network forms of message text, T.61 (teletex) and IA5, with
// the tables of a character-set file (".chs"). Conversions run between
// message buffers and files in 256-byte chunks; text going out as T.61
// from a file can be cut into pages of TeletexString elements. Messages
// are logged under module 3024 and passed to the report callback.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

// Report callback: message number, two texts, two numbers.
using ChsReport = void (*)(int16_t number, const char* text1, const char* text2, long number1,
                           long number2);

// Loads the tables of tableName (".chs" added; "PCASCII" picks the file of
// the DOS code page) for the two-letter country. Returns 1 when no file
// could be opened (identity tables are then used), else 0.
int Chs_load(const char* tableName, const char* country, ChsReport report, ErrWord& err);
void Chs_unload(ErrWord& err);

// Local text to T.61; dst is released first, src consumed.
void Chs_toT61(Mbuf* dst, Mbuf* src, ErrWord& err);
// A local text file to T.61 pages, each appended to dst (released first)
// as one TeletexString element; returns the number of pages (at least 1).
long Chs_fileToT61Pages(Mbuf* dst, const char* fileName, ErrWord& err);
// T.61 to local text; dst released first, src consumed.
void Chs_fromT61(Mbuf* dst, Mbuf* src, ErrWord& err);
void Chs_t61ToFile(const char* fileName, Mbuf* src, ErrWord& err);
// A local text file to IA5; with compose, accented letters that have an
// IA5 composition become letter, backspace, accent.
void Chs_fileToIa5(Mbuf* dst, const char* fileName, bool compose, ErrWord& err);
// IA5 text to a new local file; *composed tells whether a composed
// character was met.
void Chs_ia5ToFile(const char* fileName, Mbuf* src, char* composed, ErrWord& err);

// The settings Chs_load reads at every load: "T61LinesPerPage" (default
// 60; below 1 no page breaks) and "Char_Backspace_Mapping" (default TRUE).
struct ChsSettings {
    long linesPerPage;
    bool backspaceMapping;
};
using ChsSettingsSource = void (*)(ChsSettings* settings, ErrWord& err);
// Installs another reader of the settings; null: the program's profiles.
void Chs_setSettingsSource(ChsSettingsSource source);
