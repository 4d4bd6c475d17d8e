// Number texts.
#include "screen/number_text.h"

namespace vantrel {

namespace {

// The sign's place, then the digits (appended, which GCC's -Wrestrict does
// not mistake for an overlapping copy as it does "-" + text).
std::string WithSign(char sign, uint64_t magnitude) {
    std::string text(1, sign);
    text += std::to_string(magnitude);
    return text;
}

}  // namespace

std::string SignedNumberText(int64_t value) {
    if (value < 0) return WithSign('-', uint64_t{0} - static_cast<uint64_t>(value));
    return WithSign(' ', static_cast<uint64_t>(value));
}

std::string UnsignedNumberText(uint64_t value) { return WithSign(' ', value); }

}  // namespace vantrel
