// The header reader's view of a text, for comparing two sources of it.
#pragma once
#include <string>

#include "lms/hdr_util.h"

// Every field, its whole value and its list values, walked as the field
// cache loads a header, with their positions: over a stream or over the
// text read whole.
template <class Source> std::string hdr_walk(Source src) {
    std::string out;
    char name[HdrLineMax + 1], value[HdrLineMax + 1];
    HdrPos pos{};
    int32_t found = 0;
    ErrCode rc = HdrFindField(src, nullptr, sizeof name, name, -1, &found, &pos);
    for (int n = 0; rc == 0 && found && n < 200; ++n) {
        out += std::string("[") + name + "@" + std::to_string(pos.fieldStart) + ":" +
               std::to_string(pos.separator) + "]";
        HdrPos whole = pos;
        int32_t got = 0;
        rc = HdrGetField(src, nullptr, nullptr, 0, value, sizeof value, -5, &got, &whole);
        out += std::string("=") + (got ? value : "") + "|" + std::to_string(rc) + "|" +
               std::to_string(whole.valueStart) + "-" + std::to_string(whole.valueEnd);
        int32_t sub = -1;
        for (int k = 0; rc == 0 && k < 200; ++k) {
            rc = HdrGetSubField(src, nullptr, nullptr, 0, value, sizeof value, -5, sub, &got, &pos);
            if (rc || !got) break;
            out += std::string("{") + value + "}" + std::to_string(pos.valueEnd) +
                   std::to_string(pos.separatorChar);
            sub = -3;
        }
        if (rc) break;
        rc = HdrFindField(src, nullptr, sizeof name, name, -3, &found, &pos);
    }
    return out + "#" + std::to_string(rc);
}
