// Number texts.
#include "screen/number_text.h"

namespace vantrel {

std::string NumberText(int64_t value) {
    // The sign's place first, the digits appended to it: prepending it to the
    // digits' string makes GCC 12 warn (-Wrestrict) at -O3 where nothing is wrong.
    std::string text(1, value < 0 ? '-' : ' ');
    text += value < 0 ? std::to_string(uint64_t{0} - static_cast<uint64_t>(value)) : std::to_string(value);
    return text;
}

std::string TrimmedNumberText(int64_t value) {
    const std::string text = NumberText(value);
    return value < 0 ? text : text.substr(1);
}

}  // namespace vantrel
