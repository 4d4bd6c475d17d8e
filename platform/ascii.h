// Upper case as DOS makes it: the letters a to z only; every other byte,
// code page 437 letters included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

inline std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace vantrel
