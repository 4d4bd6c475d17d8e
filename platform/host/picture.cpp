// Composing the planes into an RGB picture.
#include "platform/host/picture.h"

#include <array>

namespace vantrel {

namespace {

// For each plane byte, its eight bits spread one to a nibble (leftmost
// pixel in the highest nibble), so four planes combine with shifts and ors.
constexpr std::array<uint32_t, 256> MakeSpread() {
    std::array<uint32_t, 256> spread{};
    for (uint32_t value = 0; value < 256; ++value) {
        for (int bit = 0; bit < 8; ++bit) {
            if (value & (1u << bit)) spread[value] |= 1u << (4 * bit);
        }
    }
    return spread;
}
constexpr std::array<uint32_t, 256> Spread = MakeSpread();

}  // namespace

uint32_t EgaColourRgb(uint8_t colour) {
    auto level = [&](int primaryBit, int secondaryBit) {
        return static_cast<uint32_t>(((colour >> primaryBit) & 1) * 0xAA +
                                     ((colour >> secondaryBit) & 1) * 0x55);
    };
    return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

void ComposePicture(const PlanarMemory& planes, std::vector<uint8_t>& rgb) {
    rgb.resize(size_t{GraphicsWidth} * GraphicsHeight * 3);
    std::array<std::array<uint8_t, 3>, 16> colours;
    for (int i = 0; i < 16; ++i) {
        const uint32_t value = EgaColourRgb(planes.Palette(static_cast<uint8_t>(i)));
        colours[i] = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value)};
    }
    std::array<const uint8_t*, PlaneCount> plane{};
    for (int p = 0; p < PlaneCount; ++p) plane[p] = planes.Plane(p);
    uint8_t* out = rgb.data();
    for (int offset = 0; offset < GraphicsHeight * GraphicsBytesPerRow; ++offset) {
        uint32_t pixels = 0;
        if (plane[0] != nullptr) {
            pixels = Spread[plane[0][offset]] | Spread[plane[1][offset]] << 1 |
                     Spread[plane[2][offset]] << 2 | Spread[plane[3][offset]] << 3;
        }
        for (int shift = 28; shift >= 0; shift -= 4) {
            const auto& colour = colours[(pixels >> shift) & 0x0F];
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out += 3;
        }
    }
}

}  // namespace vantrel
