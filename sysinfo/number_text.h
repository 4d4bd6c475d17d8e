// Version values as the system information program shows them.
#pragma once

#include <string>

namespace vantrel::sysinfo {

// The number text of value / 100 in single precision: at most 7 significant
// digits, no trailing zeros, no decimal point when whole (" 4", " 3.2", " 2.09").
std::string VersionText(int value);

}  // namespace vantrel::sysinfo
