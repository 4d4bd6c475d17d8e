// Emulated EGA/VGA graphics: mode sets, palette and BIOS text in the planes.
#include "platform/emulated/graphics.h"

#include <cstdio>

namespace vantrel {

// Records each BIOS graphics call in the log and applies its effect to the planes or to text
// memory, so tests can check both the calls and the picture. The font built here gives 'A'
// fourteen rows of 41h, which makes drawn text recognisable in the planes. Text reaches the planes
// only between a successful graphics mode set and the next text mode set.
Font8x14 CodePatternFont() {
    Font8x14 font;
    for (int c = 0; c < 256; ++c) {
        for (int line = 0; line < GlyphHeight; ++line)
            font.rows[c * GlyphHeight + line] = static_cast<uint8_t>(c);
    }
    return font;
}

bool EmulatedGraphics::SetGraphicsMode(std::string& problem) {
    log_.push_back("INT 10h AX=0010h");
    if (!refusal_.empty()) {
        // Taking the reason also clears it, so one refusal fails one call; the planes and the
        // current mode are left as they were.
        problem = std::exchange(refusal_, std::string());
        return false;
    }
    planes_.Reset();
    graphicsMode_ = true;
    ++graphicsModeSets_;
    return true;
}

void EmulatedGraphics::SetTextMode(uint8_t mode) {
    char text[32];
    std::snprintf(text, sizeof text, "INT 10h AX=00%02Xh", mode);
    log_.push_back(text);
    // A text mode set clears its screen; the planes keep what they hold so
    // tests can read the picture afterwards.
    const uint16_t segment = mode == 7 ? MonoTextSegment : ColorTextSegment;
    // 0720h is a space (20h) with attribute 07h, light grey on black, for each of the 80 x 25
    // cells.
    for (uint16_t i = 0; i < 2000; ++i) memory_.WriteWord(segment, static_cast<uint16_t>(2 * i), 0x0720);
    graphicsMode_ = false;
    ++textModeSets_;
    lastTextMode_ = mode;
}

void EmulatedGraphics::SetPaletteRegister(uint8_t index, uint8_t colour) {
    char text[40];
    std::snprintf(text, sizeof text, "INT 10h AX=1000h BL=%02Xh BH=%02Xh", index, colour);
    log_.push_back(text);
    planes_.SetPalette(index, colour);
    paletteWrites_.emplace_back(index, colour);
}

void EmulatedGraphics::WriteText(std::string_view text, int row, int column, uint8_t colour) {
    char entry[64];
    // The BIOS counts from 0, so row 1, column 1 is logged as DH=0 DL=0.
    std::snprintf(entry, sizeof entry, "INT 10h AX=1300h BL=%02Xh DH=%d DL=%d", colour, row - 1, column - 1);
    log_.push_back(std::string(entry) + " \"" + std::string(text) + "\"");
    if (graphicsMode_) planes_.DrawText(text, row, column, colour, font_ ? &*font_ : nullptr);
}

std::vector<uint8_t> EmulatedGraphics::PlaneBytes(int plane, uint16_t offset, size_t count) const {
    std::vector<uint8_t> bytes(count);
    // The offset wraps at 64K: two bytes from FFFFh are those at FFFFh and 0000h.
    for (size_t i = 0; i < count; ++i) bytes[i] = planes_.Read(plane, static_cast<uint16_t>(offset + i));
    return bytes;
}

}  // namespace vantrel
