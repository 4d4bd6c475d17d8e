// DOS name rules shared by the host and the emulated DOS.
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace vantrel {

namespace {
constexpr size_t FindAttributeOffset = 0x15;
// Twelve bytes hold an 8.3 name with its dot. Written from offset 30 they end at 41, so the last
// byte of the 43-byte buffer stays 0 and ends the name.
constexpr size_t FindNameBytes = 12;
constexpr int64_t MaxFindSize = 0xFFFFFFFF;
}  // namespace

std::string_view AsciizText(std::string_view asciizName) {
    // Without a 0 byte, find gives npos and substr keeps the whole text.
    return asciizName.substr(0, asciizName.find('\0'));
}

// Compares in place: no copy of either name.
bool DosNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

bool DosWildMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the latest "*" takes one more character and matching resumes behind
            // it. "*AB" against "AAB" fails at the second A, restarts with n = 1 and then matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '.')) ++p;
    // The name is used up here. Skipping trailing "*" and "." lets "README.*" match "README",
    // while a "?" left over still needs a character and fails.
    return p == pattern.size();
}

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::vector<std::string_view> SplitDosName(std::string_view name, bool* absolute) {
    *absolute = false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        // The drive letter is dropped, so "C:FOO" and "C:\FOO" both give the single component FOO
        // from the root.
        name.remove_prefix(2);
        *absolute = true;
    }
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) *absolute = true;
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        // The pass at name.size() closes the last component; testing the end first keeps name[i]
        // in range.
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            // Leading, doubled and trailing separators add no empty component.
            if (i > start) parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

void FillFindBuffer(std::span<uint8_t, DtaSize> buffer, uint8_t attribute, int64_t sizeBytes,
                    std::string_view name) {
    std::fill(buffer.begin(), buffer.end(), 0);
    buffer[FindAttributeOffset] = attribute;
    // Clamping before the cast keeps a size of exactly 4 GiB from wrapping to 0.
    const auto size = static_cast<uint32_t>(std::clamp<int64_t>(sizeBytes, 0, MaxFindSize));
    for (size_t i = 0; i < 4; ++i) buffer[DtaSizeOffset + i] = static_cast<uint8_t>(size >> (8 * i));
    const std::string shown = UpperAscii(name).substr(0, FindNameBytes);
    std::memcpy(buffer.data() + DtaNameOffset, shown.data(), shown.size());
}

}  // namespace vantrel
