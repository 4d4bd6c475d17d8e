// EGA/VGA graphics: the 640x350 16-colour mode, its four planes behind the
// sequencer map mask, the attribute controller's palette, and the BIOS
// drawing text into the planes with an 8x14 font.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

constexpr uint16_t GraphicsSegment = 0xA000;
constexpr uint8_t GraphicsMode640x350 = 0x10;
constexpr int PlaneCount = 4;
constexpr uint32_t PlaneSizeBytes = 0x10000;
constexpr int GraphicsWidth = 640;
constexpr int GraphicsHeight = 350;
constexpr int GraphicsBytesPerRow = 80;
constexpr int GlyphHeight = 14;
constexpr int GraphicsTextRows = 25;
constexpr int GraphicsTextColumns = 80;

// Sequencer ports and the one register of it that matters here.
constexpr uint16_t SequencerIndexPort = 0x3C4;
constexpr uint16_t SequencerDataPort = 0x3C5;
constexpr uint8_t MapMaskRegister = 0x02;

// Palette registers 0-15 after a mode 10h set; values are rgbRGB (0-63).
constexpr std::array<uint8_t, 16> DefaultEgaPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                       56, 57, 58, 59, 60, 61, 62, 63};

// 256 glyphs of 8x14 pixels, one byte per pixel row, bit 7 the leftmost pixel.
struct Font8x14 {
    std::array<uint8_t, size_t{256} * GlyphHeight> rows{};
    const uint8_t* Glyph(uint8_t character) const {
        return rows.data() + static_cast<size_t>(character) * GlyphHeight;
    }
};

// The graphics memory and the registers in front of it, as both faces keep
// them: four planes of 64 KiB, the sequencer's index and map mask, and the
// sixteen palette registers. Offsets are 16-bit, so stores wrap at 64 KiB.
class PlanarMemory final {
public:
    // Clears the planes (allocating them on first use) and resets the
    // registers as a mode set does.
    void Reset() {
        for (auto& plane : planes_) plane.assign(PlaneSizeBytes, 0);
        mapMask_ = 0x0F;
        palette_ = DefaultEgaPalette;
    }
    bool Allocated() const { return !planes_[0].empty(); }

    void Store(uint16_t offset, uint8_t value) {
        if (!Allocated()) return;
        for (int p = 0; p < PlaneCount; ++p) {
            if (mapMask_ & (1 << p)) planes_[p][offset] = value;
        }
    }
    void Fill(uint16_t offset, uint32_t count, uint8_t value) {
        if (!Allocated()) return;
        count = std::min(count, PlaneSizeBytes);
        const uint32_t first = std::min(count, PlaneSizeBytes - offset);
        for (int p = 0; p < PlaneCount; ++p) {
            if (!(mapMask_ & (1 << p))) continue;
            std::memset(planes_[p].data() + offset, value, first);
            std::memset(planes_[p].data(), value, count - first);
        }
    }
    uint8_t Read(int plane, uint16_t offset) const {
        if (!Allocated() || plane < 0 || plane >= PlaneCount) return 0;
        return planes_[plane][offset];
    }
    const uint8_t* Plane(int plane) const { return Allocated() ? planes_[plane].data() : nullptr; }

    // Ports 3C4h (index) and 3C5h (data); only the map mask is kept.
    void Out(uint16_t port, uint8_t value) {
        if (port == SequencerIndexPort)
            sequencerIndex_ = value;
        else if (port == SequencerDataPort && sequencerIndex_ == MapMaskRegister)
            mapMask_ = value & 0x0F;
    }
    uint8_t In(uint16_t port) const {
        if (port == SequencerIndexPort) return sequencerIndex_;
        if (port == SequencerDataPort && sequencerIndex_ == MapMaskRegister) return mapMask_;
        return 0x00;
    }
    uint8_t MapMask() const { return mapMask_; }

    void SetPalette(uint8_t index, uint8_t colour) { palette_[index & 0x0F] = colour & 0x3F; }
    uint8_t Palette(uint8_t index) const { return palette_[index & 0x0F]; }

    // Colour number (0-15) of one pixel, from the four planes.
    int PixelAt(int x, int y) const {
        const auto offset = static_cast<uint16_t>(y * GraphicsBytesPerRow + x / 8);
        const int bit = 7 - x % 8;
        int pixel = 0;
        for (int p = 0; p < PlaneCount; ++p) pixel |= ((Read(p, offset) >> bit) & 1) << p;
        return pixel;
    }

    // What the BIOS does for a character written in a 16-colour graphics
    // mode: each pixel of the 8x14 cell takes the colour where the glyph is
    // set and 0 elsewhere, in all four planes. Text stops at column 80;
    // without a font nothing is drawn. The map mask is left at 0Fh.
    void DrawText(std::string_view text, int row, int column, uint8_t colour, const Font8x14* font) {
        if (!Allocated() || font == nullptr || row < 1 || row > GraphicsTextRows) return;
        for (size_t i = 0; i < text.size(); ++i) {
            const int col = column + static_cast<int>(i);
            if (col < 1 || col > GraphicsTextColumns) break;
            const uint8_t* glyph = font->Glyph(static_cast<uint8_t>(text[i]));
            for (int line = 0; line < GlyphHeight; ++line) {
                const auto offset =
                    static_cast<uint16_t>(((row - 1) * GlyphHeight + line) * GraphicsBytesPerRow + col - 1);
                for (int p = 0; p < PlaneCount; ++p) planes_[p][offset] = (colour >> p) & 1 ? glyph[line] : 0;
            }
        }
        mapMask_ = 0x0F;
    }

private:
    std::array<std::vector<uint8_t>, PlaneCount> planes_;
    uint8_t sequencerIndex_ = 0;
    uint8_t mapMask_ = 0x0F;
    std::array<uint8_t, 16> palette_ = DefaultEgaPalette;
};

class Graphics {
public:
    virtual ~Graphics() = default;
    // INT 10h AH=00h AL=10h: 640x350 in 16 colours; the planes are cleared,
    // the palette is the mode's own and the map mask 0Fh. False, with the
    // reason in problem, when this display cannot show the mode; the text
    // mode then stays.
    virtual bool SetGraphicsMode(std::string& problem) = 0;
    // INT 10h AH=00h AL=mode: back to a text mode (3 or 7), screen cleared.
    virtual void SetTextMode(uint8_t mode) = 0;
    // INT 10h AX=1000h BL=index BH=colour: one palette register (0-15) set to
    // an rgbRGB colour (0-63); the screen shows it at once.
    virtual void SetPaletteRegister(uint8_t index, uint8_t colour) = 0;
    // INT 10h AH=13h AL=00h in graphics mode: text at a text row and column
    // (from 1) in a colour, drawn into the planes with the 8x14 font.
    virtual void WriteText(std::string_view text, int row, int column, uint8_t colour) = 0;
    // MOV ES:[DI],AL with ES = A000h: reaches the planes the map mask enables.
    virtual void StoreByte(uint16_t offset, uint8_t value) = 0;
    // REP STOSB with ES = A000h: count stores from offset upward, wrapping
    // at 64 KiB as 16-bit addressing does.
    virtual void FillBytes(uint16_t offset, uint16_t count, uint8_t value) = 0;
    // One byte of one plane, as the graphics controller's read map gives it.
    virtual uint8_t ReadPlane(int plane, uint16_t offset) const = 0;
};

}  // namespace vantrel
