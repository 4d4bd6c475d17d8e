// Version values as the system information program shows them.
#pragma once

#include <cstdint>
#include <string>

#include "screen/number_text.h"

namespace vantrel::sysinfo {

using vantrel::NumberText;
using vantrel::TrimmedNumberText;
// The number text of value / 100 in single precision: at most 7 significant
// digits, no trailing zeros, no decimal point when whole (" 4", " 3.2", " 2.09").
std::string VersionText(int value);

}  // namespace vantrel::sysinfo
