// Numbers as both programs show them: a leading blank (or "-") then the
// decimal digits without leading zeros.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vantrel {

std::string SignedNumberText(int64_t value);
std::string UnsignedNumberText(uint64_t value);

// " 0", " 640", "-1", " 18446744073709551615": any integer, signed or
// unsigned, shown with its true value.
template <std::integral T>
std::string NumberText(T value) {
    if constexpr (std::is_signed_v<T>)
        return SignedNumberText(value);
    else
        return UnsignedNumberText(value);
}

// The same without the leading blank; a negative value keeps its "-".
template <std::integral T>
std::string TrimmedNumberText(T value) {
    const std::string text = NumberText(value);
    return text[0] == '-' ? text : text.substr(1);
}

}  // namespace vantrel
