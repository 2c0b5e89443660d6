// Log lines of the lower layers: every report goes to the runtime's logger
// and is kept in a bounded tap that tests read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LayerLogLine {
    int16_t module;
    int16_t number;
    std::string s1;
    long l1;
};

void Layer_log(int16_t module, int16_t number, const char* s1 = nullptr, long l1 = 0);

const std::vector<LayerLogLine>& Layer_logTap();
void Layer_logTapClear();
int Layer_loggedCount(int16_t module, int16_t number);
