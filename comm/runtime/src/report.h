// How the buffer, file, OS-interface and character-set modules log: one
// narrow entry into the catalogue logger, with a tap that tests read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Logs catalogue message module:number with its arguments.
void Rt_log(int16_t module, int16_t number, const char* s1 = "", const char* s2 = "", long l1 = 0,
            long l2 = 0);
// The text of module:number expanded with the arguments (empty when the
// catalogue has none).
std::string Rt_format(int16_t module, int16_t number, const char* s1 = "", const char* s2 = "",
                      long l1 = 0, long l2 = 0);

// What was logged or expanded, newest last, for tests (kept to 256 lines).
struct RtLogLine {
    bool logged; // false: only expanded by Rt_format
    int16_t module, number;
    std::string s1, s2;
    long l1, l2;
};
const std::vector<RtLogLine>& Rt_logTap();
void Rt_logTapClear();
// True when module:number was logged since the last clear.
bool Rt_logged(int16_t module, int16_t number);
int Rt_loggedCount(int16_t module, int16_t number);
