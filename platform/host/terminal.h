// The terminal as the PC's display: text video memory drawn as 80x25 cells
// in code page 437 glyphs and SGR colours, through terminfo.
#pragma once

#include <array>
#include <cstdint>

#include "platform/memory.h"
#include "platform/video_bios.h"

namespace vantrel {

class HostTerminal final : public Display {
public:
    explicit HostTerminal(RealModeMemory& memory);
    ~HostTerminal() override;
    HostTerminal(const HostTerminal&) = delete;
    HostTerminal& operator=(const HostTerminal&) = delete;

    void Present() override;
    void WholeScreenSaved() override;
    void WholeScreenRestored() override;

    // Standard output is a terminal that we draw on.
    bool Drawing() const { return drawing_; }
    // The terminal shows at least 8 colours and NO_COLOR is not set.
    bool Colour() const { return colour_; }
    void SetBlinkEnabled(bool blink) { blink_ = blink; }
    void SetCursorVisible(bool visible);
    void Bell();
    // Puts the terminal back in its normal modes (main screen, cursor).
    void Restore();

private:
    RealModeMemory& memory_;
    bool drawing_ = false;
    bool colour_ = false;
    bool blink_ = true;
    bool alternate_ = false;
    bool cursorVisible_ = true;
};

}  // namespace vantrel
