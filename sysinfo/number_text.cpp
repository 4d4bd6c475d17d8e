// Number texts of the system information program.
#include "sysinfo/number_text.h"

#include <cstdio>

namespace vantrel::sysinfo {

std::string VersionText(int value) {
    const float version = static_cast<float>(value) / 100.0f;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.7g", static_cast<double>(version));
    std::string text = version < 0 ? "" : " ";
    text += digits;
    return text;
}

}  // namespace vantrel::sysinfo
