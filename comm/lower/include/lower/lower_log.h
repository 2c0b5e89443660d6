// How the lower layers log: catalogue message module:number with two texts
// and two numbers, under the entity's module (3002 network, 3003 link, 3004
// line controller), through the catalogue logger; every line also goes to a
// tap that tests read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int16_t LOG_NET = 3002;
constexpr int16_t LOG_LINK = 3003;
constexpr int16_t LOG_PHLC = 3004;

void Lower_log(int16_t module, int16_t number, const char* s1 = "", const char* s2 = "",
               long l1 = 0, long l2 = 0);

struct LowerLogLine {
    int16_t module, number;
    std::string s1, s2;
    long l1, l2;
};
// Newest last, at most 4096 lines.
const std::vector<LowerLogLine>& Lower_logTap();
void Lower_logTapClear();
int Lower_loggedCount(int16_t module, int16_t number);
