// Small text operations of the message files.
#pragma once
#include <string>

// Every character a letter, digit, blank or one of ' ( ) + , - . / : = ?
// (an empty text is printable).
bool MsgFile_isPrintableString(const char* text, short length);
// The text with every double quote doubled.
std::string MsgFile_doubleQuotes(const char* text);
