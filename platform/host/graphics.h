// EGA/VGA graphics on the host: the planes and registers kept as on the
// card, and what the monitor would show drawn on the terminal with libchafa
// (sixel, kitty or iTerm2 images where the terminal has them, symbols
// elsewhere). It is also the display the programs present to: in text mode
// that is the terminal's text screen, in graphics mode the picture.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "platform/host/chafa.h"
#include "platform/host/terminal.h"
#include "platform/memory.h"
#include "platform/video_bios.h"

namespace vantrel {

// How many cells of a terminal the 4:3 monitor picture takes: as large as
// fits, with the cell's own pixel shape.
PictureCells FitPicture(int terminalColumns, int terminalRows, int cellWidth, int cellHeight);

// The picture mode the user asks for with a setting (VANTREL_PICTURES):
// "sixel", "kitty", "iterm" or "symbols"; nothing for any other value or
// none.
std::optional<PictureMode> PictureModeSetting(const char* value);

// Whether a terminal's primary device attributes report (ESC [ ? class ;
// attributes c) names attribute 4, sixel graphics. The first number is the
// terminal's class, not an attribute.
bool ReportsSixels(std::string_view report);

// The colours a terminal has by its answers to colour queries (OSC 4) for
// colours 255 and 15: 256, 16, or 8 when it answered neither.
SymbolColours ColoursFromAnswers(std::string_view answers);

// The terminal text that draws the visible planes through the palette into
// the cells, from the top left corner. rgb is working space.
std::string PictureText(const PlanarMemory& planes, ChafaLibrary& chafa, const PictureCells& cells,
                        PictureMode mode, SymbolColours colours, std::vector<uint8_t>& rgb);

class HostGraphics final : public Graphics, public Display {
public:
    HostGraphics(RealModeMemory& memory, HostTerminal& terminal) : memory_(memory), terminal_(terminal) {}

    // Ports 3C0h-3CFh; the sequencer's are kept.
    uint8_t In(uint16_t port) { return planes_.In(port); }
    void Out(uint16_t port, uint8_t value) { planes_.Out(port, value); }

    bool SetGraphicsMode(std::string& problem) override;
    void SetTextMode(uint8_t mode) override;
    void SetPaletteRegister(uint8_t index, uint8_t colour) override;
    void WriteText(std::string_view text, int row, int column, uint8_t colour) override;
    void StoreByte(uint16_t offset, uint8_t value) override;
    void FillBytes(uint16_t offset, uint16_t count, uint8_t value) override;
    uint8_t ReadPlane(int plane, uint16_t offset) const override { return planes_.Read(plane, offset); }

    void Present() override;
    void WholeScreenSaved() override { terminal_.WholeScreenSaved(); }
    void WholeScreenRestored() override { terminal_.WholeScreenRestored(); }

    bool GraphicsModeActive() const { return graphicsMode_; }

private:
    // How pictures are drawn on this terminal; found out once.
    PictureMode ChoosePictureMode();
    void DrawPicture();

    RealModeMemory& memory_;
    HostTerminal& terminal_;
    PlanarMemory planes_;
    ChafaLibrary chafa_;
    std::optional<Font8x14> font_;
    bool fontLoaded_ = false;
    bool graphicsMode_ = false;
    bool changed_ = false;
    bool clearFirst_ = false;
    PictureMode mode_ = PictureMode::Symbols;
    bool modeChosen_ = false;
    bool coloursChosen_ = false;
    SymbolColours colours_ = SymbolColours::Colours256;
    std::vector<uint8_t> rgb_;
};

}  // namespace vantrel
