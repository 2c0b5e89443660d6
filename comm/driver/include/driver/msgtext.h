// Small text operations of the message files.
#pragma once
#include <string>

// Every character a letter, digit, blank or one of ' ( ) + , - . / : = ?
// (an empty text is printable).
bool MsgFile_isPrintableString(const char* text, short length);
// The text with every double quote doubled.
std::string MsgFile_doubleQuotes(const char* text);
// A text from outside as a field of one line: CR, LF and other control
// characters become blanks, and it is cut to max characters.
std::string MsgFile_lineText(const char* text, size_t max);
