// DOS file names as both faces read them: "\" and "/" separate, a drive
// letter names the root, "*" and "?" match in the last component, and
// letters match without regard to case. Also the entry a find call leaves
// in the disk transfer area.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace vantrel {

// The name up to its 0 byte.
std::string_view AsciizText(std::string_view asciizName);

bool DosNamesEqual(std::string_view a, std::string_view b);

// "*" any run, "?" any one character, no case; "*.*" matches every name.
bool DosWildMatch(std::string_view pattern, std::string_view name);

bool HasWildcards(std::string_view name);

// The components of a name, as views into it; absolute when it starts at
// the root (a drive letter or a leading separator).
std::vector<std::string_view> SplitDosName(std::string_view name, bool* absolute);

// The found entry as AH=4Eh leaves it in the 43-byte buffer: attribute,
// 32-bit size (larger files show 4 GiB - 1) and the name in upper case.
void FillFindBuffer(std::span<uint8_t, DtaSize> buffer, uint8_t attribute, int64_t sizeBytes,
                    std::string_view name);

}  // namespace vantrel
