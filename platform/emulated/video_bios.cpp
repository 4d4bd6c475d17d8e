// Emulated video BIOS: answers as the configured adapter's BIOS does, and
// answers "missing" for functions that adapter's BIOS lacks.
#include "platform/emulated/video_bios.h"

#include <cstdio>

namespace vantrel {

// Answers the video interrupt from a table of settings instead of hardware. AdapterPreset starts
// from the AdapterConfig defaults, a colour text mode 3 at CRT port D4h, and each case changes or
// restates only what matters for that adapter. EmulatedVideoBios keeps a reference to such a
// configuration, so the configuration must outlive it and a later change shows in the next answer.
// The interrupt calls append a line to the shared log, also when the function is missing, so the
// log shows what was asked and in which order.
AdapterConfig AdapterPreset(Adapter adapter) {
    AdapterConfig c;
    switch (adapter) {
        case Adapter::Monochrome:
            c.crtPort = 0xB4;
            c.mode = 7;
            break;
        case Adapter::Hercules:
            c.crtPort = 0xB4;
            c.herculesToggles = true;
            c.mode = 7;
            break;
        // The defaults already describe this adapter: port D4h, mode 3 and neither BIOS extension.
        case Adapter::Cga: break;
        case Adapter::EgaColor:
            c.hasEgaBios = true;
            c.egaBh = 0;
            c.egaSwitches = 0x09;
            break;
        case Adapter::EgaMono:
            c.crtPort = 0xB4;
            c.hasEgaBios = true;
            c.egaBh = 1;
            c.egaSwitches = 0x0B;
            c.mode = 7;
            break;
        case Adapter::EgaCgaMonitor:
            c.hasEgaBios = true;
            c.egaBh = 0;
            c.egaSwitches = 0x07;
            break;
        case Adapter::VgaColor:
            c.hasDisplayCombination = true;
            c.activeDisplayCode = 8;
            c.hasEgaBios = true;
            break;
        case Adapter::VgaMono:
            c.crtPort = 0xB4;
            c.hasDisplayCombination = true;
            c.activeDisplayCode = 7;
            c.hasEgaBios = true;
            c.egaBh = 1;
            c.mode = 7;
            break;
        case Adapter::McgaColor:
            c.hasDisplayCombination = true;
            c.activeDisplayCode = 0x0C;
            break;
        case Adapter::McgaMono:
            c.hasDisplayCombination = true;
            c.activeDisplayCode = 0x0B;
            break;
        case Adapter::Ibm8514:
            c.hasDisplayCombination = true;
            c.activeDisplayCode = 7;
            c.hasEgaBios = true;
            break;
    }
    return c;
}

VideoModeInfo EmulatedVideoBios::GetVideoMode() {
    log_.push_back("INT 10h AH=0Fh");
    return {config_.mode, config_.columns, config_.activePage};
}

void EmulatedVideoBios::SetBlink(uint8_t bl) {
    char text[40];
    std::snprintf(text, sizeof text, "INT 10h AX=1003h BL=%02Xh", bl);
    log_.push_back(text);
}

DisplayCombination EmulatedVideoBios::ReadDisplayCombination() {
    log_.push_back("INT 10h AX=1A00h");
    // AL other than 1Ah tells the caller that the function is missing.
    if (!config_.hasDisplayCombination) return {0, 0};
    return {config_.displayCombinationAl, config_.activeDisplayCode};
}

EgaInfo EmulatedVideoBios::GetEgaInfo() {
    log_.push_back("INT 10h AH=12h BL=10h");
    // A BIOS without this function leaves BL at the 10h it was called with, so 10h stands in the
    // memory field.
    if (!config_.hasEgaBios) return {0, 0x10, 0};
    return {config_.egaBh, config_.egaMemory, config_.egaSwitches};
}

void EmulatedVideoBios::SetCursorShape(uint8_t startLine, uint8_t endLine) {
    char text[48];
    std::snprintf(text, sizeof text, "INT 10h AH=01h CX=%02X%02Xh", startLine, endLine);
    log_.push_back(text);
    // Bit 5 of the start line hides the cursor: 20h sets the flag, and a later call with 06h
    // clears it again.
    cursorHidden_ = (startLine & 0x20) != 0;
}

}  // namespace vantrel
