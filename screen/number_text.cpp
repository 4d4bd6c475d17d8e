// Number texts.
#include "screen/number_text.h"

namespace vantrel {

std::string NumberText(int64_t value) {
    if (value < 0) return "-" + std::to_string(uint64_t{0} - static_cast<uint64_t>(value));
    return " " + std::to_string(value);
}

std::string TrimmedNumberText(int64_t value) {
    const std::string text = NumberText(value);
    return value < 0 ? text : text.substr(1);
}

}  // namespace vantrel
