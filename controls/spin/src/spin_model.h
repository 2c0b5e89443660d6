// Range, position and stepping of a spin control, without its window.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace qvscroll {

inline constexpr std::uint32_t kVertical = 0x01;
inline constexpr std::uint32_t kHorizontal = 0x02;
inline constexpr std::uint32_t kNoPegScroll = 0x04;
inline constexpr std::uint32_t kTextHasRange = 0x08;
inline constexpr std::uint32_t kInvertRange = 0x10;

struct Range {
    std::uint16_t minimum = 0;
    std::uint16_t maximum = 9;
    std::uint16_t position = 5;
};

// Reads "minimum,maximum,position": three runs of decimal digits separated
// by commas. Numbers above 65535 and a minimum not below the maximum make
// the text invalid. A position outside the range becomes the middle.
std::optional<Range> ParseRangeText(std::string_view text);

// Why a range text is refused by the style dialog.
enum class RangeTextError { None, Syntax, Position };
RangeTextError CheckRangeText(std::string_view text);

// The 16-bit range from the values an exported function takes; nullopt
// when one is above 65535 or the minimum is not below the maximum.
std::optional<std::uint32_t> PackRange(unsigned long minimum, unsigned long maximum);

struct StepResult {
    bool send = false;          // the scroll message goes out
    std::uint16_t position = 0; // the position it carries
};

// One step of the pressed half: `upperHalf` is the upper or left half.
StepResult Step(Range& r, std::uint32_t style, bool upperHalf);

// The range set by message: nullopt when refused. Otherwise the new
// range; `moved` tells whether the position had to move to the middle.
std::optional<Range> SetRange(const Range& r, std::uint16_t minimum, std::uint16_t maximum,
                              bool* moved);

} // namespace qvscroll
