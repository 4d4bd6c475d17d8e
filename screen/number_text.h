// Numbers as both programs show them: a leading blank (or "-") then the
// decimal digits without leading zeros.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// " 0", " 640", "-1".
std::string NumberText(int64_t value);
// The same without the leading blank; a negative value keeps its "-".
std::string TrimmedNumberText(int64_t value);

}  // namespace vantrel
