// Small string functions of the communication program. Case folding is
// A-Z only; other bytes compare as signed 8-bit values.
#pragma once

void Str_appendChar(char* s, char c);
void Str_toLower(char* s);
void Str_toUpper(char* s);
int Str_icmp(const char* a, const char* b);
int Str_nicmp(const char* a, const char* b, int n);
void Str_strip8(char* s);
// Copies at most size - 1 characters and terminates; size 0 writes nothing.
void Str_copyCut(char* out, const char* text, int size);
