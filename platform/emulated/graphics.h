// Emulated EGA/VGA graphics: the planes and registers kept in memory for
// tests to read back, mode sets and palette writes recorded.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics.h"
#include "platform/memory.h"

namespace vantrel {

// The emulated BIOS font: every pixel row of a glyph holds the character's
// own code, so text in the planes can be read back byte for byte.
Font8x14 CodePatternFont();

class EmulatedGraphics final : public Graphics {
public:
    EmulatedGraphics(RealModeMemory& memory, std::vector<std::string>& log)
        : memory_(memory), log_(log), font_(CodePatternFont()) {}

    bool SetGraphicsMode(std::string& problem) override;
    void SetTextMode(uint8_t mode) override;
    void SetPaletteRegister(uint8_t index, uint8_t colour) override;
    void WriteText(std::string_view text, int row, int column, uint8_t colour) override;
    void StoreByte(uint16_t offset, uint8_t value) override { planes_.Store(offset, value); }
    void FillBytes(uint16_t offset, uint16_t count, uint8_t value) override {
        planes_.Fill(offset, count, value);
    }
    uint8_t ReadPlane(int plane, uint16_t offset) const override { return planes_.Read(plane, offset); }

    // Ports 3C4h and 3C5h.
    uint8_t In(uint16_t port) const { return planes_.In(port); }
    void Out(uint16_t port, uint8_t value) { planes_.Out(port, value); }

    // The next mode 10h set fails with this reason (empty: it succeeds).
    void RefuseGraphicsMode(std::string problem) { refusal_ = std::move(problem); }
    // The BIOS font; nullopt draws no text.
    void SetFont(std::optional<Font8x14> font) { font_ = std::move(font); }

    bool GraphicsModeActive() const { return graphicsMode_; }
    int GraphicsModeSets() const { return graphicsModeSets_; }
    int TextModeSets() const { return textModeSets_; }
    uint8_t LastTextMode() const { return lastTextMode_; }
    // Every palette register write as (index, colour), in order.
    const std::vector<std::pair<uint8_t, uint8_t>>& PaletteWrites() const { return paletteWrites_; }
    const PlanarMemory& Planes() const { return planes_; }
    // The bytes of one plane from offset on.
    std::vector<uint8_t> PlaneBytes(int plane, uint16_t offset, size_t count) const;

private:
    RealModeMemory& memory_;
    std::vector<std::string>& log_;
    PlanarMemory planes_;
    std::optional<Font8x14> font_;
    std::string refusal_;
    bool graphicsMode_ = false;
    int graphicsModeSets_ = 0;
    int textModeSets_ = 0;
    uint8_t lastTextMode_ = 0;
    std::vector<std::pair<uint8_t, uint8_t>> paletteWrites_;
};

}  // namespace vantrel
