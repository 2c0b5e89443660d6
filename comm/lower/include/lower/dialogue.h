// Modem dialogue scripts: the script files named by the Connect and
// Disconnect keys, their interactions, the send-string and pattern
// languages. The engine that runs them lives in the line controller.
#pragma once
#include <string>
#include <vector>

#include "runtime/errframe.h"

constexpr ErrWord ERR_SCRIPT_PARAMETER = 136; // parameter key not in the service profile
constexpr ErrWord ERR_SCRIPT_SYNTAX = 137;
constexpr ErrWord ERR_SCRIPT_EMPTY = 138;
constexpr ErrWord ERR_SCRIPT_CANCELLED = 139;

struct Interaction {
    std::string name, send;
    int timeout = 0;
    std::string success, failure; // as written; converted on first use
    int repeats = 3;
    bool restart = true;
    bool prepared = false;
};

struct ScriptParameter {
    std::string key, value;
};

struct Script {
    std::string file;
    int attempts = 3;
    std::vector<Interaction> interactions;
    std::vector<ScriptParameter> parameters;
    std::vector<std::string> prompts;
};

// Copies text up to the first comma outside double quotes into out and
// moves text past the comma; false when no comma follows. A field of size
// characters or more: logs 3004:219 and raises 137.
bool Phlc_takeField(const char*& text, std::string* out, size_t size, ErrWord& err);
// Splits an interaction's seven fields; faults log 219, 220 or 221 and
// 3004:204 naming the entry, and raise 137.
void Phlc_parseInteraction(const char* value, const char* entry, Interaction* out, ErrWord& err);
// Converts a pattern into the bytes to look for (bit 7 cleared) in place;
// answers '-' on success, else the character of the faulty element. A
// result longer than 79 bytes is cut.
char Phlc_parsePattern(std::string& text, const std::vector<ScriptParameter>& parameters);
// Characters up to and including the first occurrence, 0 when none (an
// empty pattern never occurs).
size_t Phlc_findPattern(const std::string& text, const std::string& pattern);

// One element of a send string.
struct SendElement {
    enum Kind { BYTES, DTR_ON, DTR_OFF, PAUSE, PROMPT, END, FAULT } kind = END;
    std::string bytes;   // BYTES: what to send
    std::string logText; // BYTES: the text of the 3004:5 line
    long seconds = 0;    // PAUSE
    int prompt = 0;      // PROMPT: index into the prompts
    int16_t fault = 0;   // FAULT: the 3004 message number
};
// The element at pos; pos moves past it.
SendElement Phlc_nextElement(const std::string& s, size_t& pos, const Script& script);

// Reads a script file (a profile; keys NumberOfAttempts, Interaction1..9,
// P1..9, U1..9) and looks its parameters up in the service profile, which
// must be the profile opened last. Raises 136 and 137 as its faults say.
void Phlc_readScript(const char* fileName, Script* script, ErrWord& err);
// The script list named by key1..key9 (up to the first missing number).
void Phlc_loadScripts(std::vector<Script>* list, const char* key, ErrWord& err);
