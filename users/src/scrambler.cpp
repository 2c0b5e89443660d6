// The users file's field scrambler: a byte key stream of the system's own,
// restarted for every field.
#include "users/users.h"

#include <mutex>

namespace users {

namespace {

// Scrambles a field by adding one key stream byte to each byte, modulo 256, and unscrambles it by
// subtracting the same stream. Both directions build a Scrambler from a copy of the shared seed
// taken under the mutex, so a field reads back correctly only under the seed it was written with.
struct Seed {
    std::string text = "Qv7#mX2k";
    uint8_t start = 0x5A;
};

std::mutex g_seed_mutex;
Seed g_seed;

class Scrambler {
  public:
    explicit Scrambler(const Seed& seed) {
        w_[0] = w_[1] = w_[2] = w_[3] = seed.start;
        for (unsigned char c : seed.text) {
            unsigned k = next();
            w_[3] = static_cast<uint8_t>((k + c) & 0xFF);
        }
    }
    unsigned next() {
        // The low byte of a weighted sum of the last four bytes: with all four at 90 the sum is
        // 900 and 132 is kept.
        unsigned s = w_[0] + 2u * w_[1] + 3u * w_[2] + 4u * w_[3];
        w_[0] = w_[1];
        w_[1] = w_[2];
        w_[2] = w_[3];
        w_[3] = static_cast<uint8_t>(s & 0xFF);
        // Keeps a byte from repeating the one before it; without this an all-zero state would give
        // zeros for ever.
        if (w_[3] == w_[2]) w_[3] = static_cast<uint8_t>((w_[3] + 37) & 0xFF);
        return w_[3];
    }

  private:
    uint8_t w_[4];
};

Seed current_seed() {
    std::lock_guard<std::mutex> g(g_seed_mutex);
    return g_seed;
}

} // namespace

bool set_scrambler_seed(const std::string& seed, uint8_t start) {
    if (seed.size() != 8) return false;
    for (unsigned char c : seed)
        if (c < 0x20 || c > 0x7E) return false;
    std::lock_guard<std::mutex> g(g_seed_mutex);
    g_seed.text = seed;
    g_seed.start = start;
    return true;
}

int Scr_scramble(const uint8_t* src, uint8_t* dst, uint16_t n) {
    Scrambler s(current_seed());
    for (uint16_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>((src[i] + s.next()) & 0xFF);
    return 1;
}

int Scr_unscramble(const uint8_t* src, uint8_t* dst, uint16_t n) {
    Scrambler s(current_seed());
    // The difference wraps: 10 - 200 gives 66, and 66 + 200 gives 10 again.
    for (uint16_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>((src[i] - s.next()) & 0xFF);
    return 1;
}

std::string StripHighBitChars(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Skipped before the length test, so dropped characters do not count towards the 255.
        if (static_cast<unsigned char>(c) & 0x80) continue;
        if (out.size() == 255) break;
        out += c;
    }
    return out;
}

std::string TrimField(const std::string& text, size_t n) {
    std::string s = text.substr(0, n);
    // The NUL cut comes first so that blanks standing before the NUL are trimmed too.
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.erase(nul);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

} // namespace users
