// RAR 5 archives written by the tests: a main header (solid or not), file
// headers stating each member's size, method and window, and an end
// header. The data is given as is: stored data for method 0, and for a
// packed member whose data the test never decodes, filler.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "catalog/decoders/decoder.h"

namespace vantrel::rar5test {

inline std::string Vint(uint64_t value) {
    std::string bytes;
    do {
        bytes += static_cast<char>((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
        value >>= 7;
    } while (value != 0);
    return bytes;
}

inline std::string Header5(uint64_t type, uint64_t flags, const std::string& fields,
                           const std::string& data = "", bool hasData = false) {
    std::string body = Vint(type) + Vint(flags | (hasData ? 0x0002 : 0)) +
                       (hasData ? Vint(data.size()) : std::string()) + fields;
    std::string sized = Vint(body.size()) + body;
    uint32_t crc = Crc32Update(0, std::span(reinterpret_cast<const uint8_t*>(sized.data()), sized.size()));
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(crc >> (8 * i));
    return out + sized + data;
}

struct File5 {
    std::string name;
    uint64_t size;        // as the header states it
    unsigned windowBits;  // the window is 128 KB << windowBits
    std::string data;     // stored when method is 0
    unsigned method = 0;
    bool solid = false;  // goes on with the solid stream of the members before
};

inline std::string Rar5Archive(const std::vector<File5>& files, bool solid) {
    std::string out("Rar!\x1a\x07\x01\x00", 8);
    out += Header5(1, 0, Vint(solid ? 0x0004 : 0));
    for (const File5& f : files) {
        uint32_t crc =
            Crc32Update(0, std::span(reinterpret_cast<const uint8_t*>(f.data.data()), f.data.size()));
        std::string crcBytes(4, '\0');
        for (int i = 0; i < 4; ++i) crcBytes[i] = static_cast<char>(crc >> (8 * i));
        uint64_t compression = uint64_t{f.method} << 7 | uint64_t{f.windowBits} << 10 | (f.solid ? 0x40 : 0);
        std::string fields = Vint(0x0004) + Vint(f.size) + Vint(0x20) + crcBytes + Vint(compression) +
                             Vint(0) + Vint(f.name.size()) + f.name;
        out += Header5(2, 0, fields, f.data, true);
    }
    return out + Header5(5, 0, Vint(0));
}

}  // namespace vantrel::rar5test
