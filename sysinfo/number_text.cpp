// Number texts of the system information program.
#include "sysinfo/number_text.h"

#include <cstdio>

namespace vantrel::sysinfo {

std::string NumberText(int64_t value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string TrimmedNumberText(int64_t value) { return std::to_string(value); }

std::string VersionText(int value) {
    const float version = static_cast<float>(value) / 100.0f;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.7g", static_cast<double>(version));
    return version < 0 ? std::string(digits) : " " + std::string(digits);
}

}  // namespace vantrel::sysinfo
