// The keyboard BIOS, interrupt 16h. Key words are scan code << 8 | character.
#pragma once

#include <cstdint>
#include <optional>

namespace vantrel {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // INT 16h AH=01h: the waiting keystroke (zero flag clear), nothing removed.
    virtual std::optional<uint16_t> PeekKey() = 0;
    // INT 16h AH=00h: waits for a keystroke and removes it.
    virtual uint16_t ReadKey() = 0;
};

constexpr uint16_t KeyEsc = 0x011B;
constexpr uint16_t KeyEnter = 0x1C0D;
constexpr uint16_t KeyF1 = 0x3B00;
constexpr uint16_t KeyF3 = 0x3D00;
constexpr uint16_t KeyF8 = 0x4200;

}  // namespace vantrel
