// Font descriptions: the LOGFONT fields as a text of the profile.
#include "mail/common.h"

#include <cerrno>
#include <cstdlib>

namespace mail {

// The order of the numbers is the format: ParseFontSpec reads them back by index, so a change here
// needs the same change there. Each number ends with a comma, which leaves the face name as the
// rest of the text.
std::string WriteFontSpec(const FontSpec& f) {
    std::string out;
    for (long v :
         {long(f.height), long(f.width), long(f.escapement), long(f.orientation), long(f.weight),
          long(f.italic), long(f.underline), long(f.strikeOut), long(f.charSet),
          long(f.outPrecision), long(f.clipPrecision), long(f.quality), long(f.pitchAndFamily)})
        out += std::to_string(v) + ",";
    return out + f.faceName;
}

namespace {

// Accepts word when the whole of it is a decimal number from lo to hi. strtol does not clear
// errno, hence the reset before it, and it reads "" as 0, hence the test for an empty word.
bool number(const std::string& word, long lo, long hi, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end || errno == ERANGE || v < lo || v > hi) return false;
    *out = v;
    return true;
}

} // namespace

// Fills a local f and copies it to *out at the end, so a failure leaves the defaults there and not
// a half-read font.
int ParseFontSpec(const std::string& text, FontSpec* out) {
    constexpr size_t kNumbers = 13, kShorts = 5;
    FontSpec f;
    long v[kNumbers];
    size_t p = 0;
    for (size_t i = 0; i < kNumbers; ++i) {
        const size_t comma = text.find(',', p);
        // The first five numbers are 16-bit, the other eight bytes. The casts below rely on these
        // ranges to keep the values.
        const bool ok = comma != std::string::npos &&
                        (i < kShorts ? number(text.substr(p, comma - p), -32768, 32767, &v[i])
                                     : number(text.substr(p, comma - p), 0, 255, &v[i]));
        if (!ok) {
            *out = FontSpec{};
            return -1;
        }
        p = comma + 1;
    }
    std::string face = text.substr(p);
    // Windows face names hold 31 characters and a NUL. A comma here means one field too many.
    if (face.empty() || face.size() > 31 || face.find(',') != std::string::npos) {
        *out = FontSpec{};
        return -1;
    }
    f.height = static_cast<int16_t>(v[0]);
    f.width = static_cast<int16_t>(v[1]);
    f.escapement = static_cast<int16_t>(v[2]);
    f.orientation = static_cast<int16_t>(v[3]);
    f.weight = static_cast<int16_t>(v[4]);
    f.italic = static_cast<uint8_t>(v[5]);
    f.underline = static_cast<uint8_t>(v[6]);
    f.strikeOut = static_cast<uint8_t>(v[7]);
    f.charSet = static_cast<uint8_t>(v[8]);
    f.outPrecision = static_cast<uint8_t>(v[9]);
    f.clipPrecision = static_cast<uint8_t>(v[10]);
    f.quality = static_cast<uint8_t>(v[11]);
    f.pitchAndFamily = static_cast<uint8_t>(v[12]);
    f.faceName = face;
    *out = f;
    return 0;
}

} // namespace mail
