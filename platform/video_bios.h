// The video BIOS, interrupt 10h, and what the display shows of video memory.
#pragma once

#include <cstdint>

namespace vantrel {

struct VideoModeInfo {       // INT 10h AH=0Fh
    uint8_t mode = 3;        // AL
    uint8_t columns = 80;    // AH
    uint8_t activePage = 0;  // BH
};

struct DisplayCombination {  // INT 10h AX=1A00h
    uint8_t al = 0;          // 1Ah when the function exists
    uint8_t bl = 0;          // active display code
};

struct EgaInfo {        // INT 10h AH=12h BL=10h
    uint8_t bh = 0;     // 0 colour mode, 1 monochrome mode
    uint8_t bl = 0x10;  // stays 10h without an EGA/VGA BIOS; memory code otherwise
    uint8_t cl = 0;     // switch settings
};

class VideoBios {
public:
    virtual ~VideoBios() = default;
    virtual VideoModeInfo GetVideoMode() = 0;                             // INT 10h AH=0Fh
    virtual void SetBlink(uint8_t bl) = 0;                                // INT 10h AX=1003h
    virtual DisplayCombination ReadDisplayCombination() = 0;              // INT 10h AX=1A00h
    virtual EgaInfo GetEgaInfo() = 0;                                     // INT 10h AH=12h BL=10h
    virtual void SetCursorShape(uint8_t startLine, uint8_t endLine) = 0;  // INT 10h AH=01h
};

// What the user sees of text video memory. The screen routines call Present()
// at the end of every drawing routine; the keyboard presents before waiting.
class Display {
public:
    virtual ~Display() = default;
    virtual void Present() = 0;
    // The whole 80x25 screen has been saved (or is about to be restored).
    virtual void WholeScreenSaved() = 0;
    virtual void WholeScreenRestored() = 0;
};

}  // namespace vantrel
