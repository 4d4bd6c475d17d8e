// Numbers as the system information program shows them: a leading blank (or
// "-") then the digits, and version values divided by 100.
#pragma once

#include <cstdint>
#include <string>

// The system information program keeps its own copy of these, as the catalog
// program keeps its own; the namespace keeps the two apart in one test binary.
namespace vantrel::sysinfo {

// " 640", " 0", "-1".
std::string NumberText(int64_t value);
// The same without the leading blank; a negative value keeps its "-".
std::string TrimmedNumberText(int64_t value);
// The number text of value / 100 in single precision: at most 7 significant
// digits, no trailing zeros, no decimal point when whole (" 4", " 3.2", " 2.09").
std::string VersionText(int value);

}  // namespace vantrel::sysinfo
