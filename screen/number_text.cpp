// Number texts.
#include "screen/number_text.h"

namespace vantrel {

std::string SignedNumberText(int64_t value) {
    if (value < 0) return "-" + std::to_string(uint64_t{0} - static_cast<uint64_t>(value));
    return " " + std::to_string(value);
}

std::string UnsignedNumberText(uint64_t value) { return " " + std::to_string(value); }

}  // namespace vantrel
