// Emulated video BIOS (interrupt 10h) of a chosen adapter: what the video
// hardware and BIOS of one machine answer, with presets for the adapters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video_bios.h"

namespace vantrel {

// What the video hardware and BIOS of one machine answer.
struct AdapterConfig {
    uint8_t crtPort = 0xD4;        // 0040:0063h
    bool herculesToggles = false;  // bit 7 of 3BAh changes with vertical sync
    int herculesToggleAfterReads = 100;
    bool hasDisplayCombination = false;  // INT 10h AX=1A00h present
    uint8_t displayCombinationAl = 0x1A;
    uint8_t activeDisplayCode = 0;
    bool hasEgaBios = false;  // INT 10h AH=12h BL=10h present
    uint8_t egaBh = 0;
    uint8_t egaMemory = 3;
    uint8_t egaSwitches = 0x09;
    uint8_t columns = 80;
    uint8_t activePage = 0;
    uint8_t mode = 3;
};

enum class Adapter {
    Monochrome,
    Hercules,
    Cga,
    EgaColor,
    EgaMono,
    EgaCgaMonitor,
    VgaColor,
    VgaMono,
    McgaColor,
    McgaMono,
    Ibm8514
};
AdapterConfig AdapterPreset(Adapter adapter);

class EmulatedVideoBios final : public VideoBios {
public:
    EmulatedVideoBios(AdapterConfig& config, std::vector<std::string>& log) : config_(config), log_(log) {}
    VideoModeInfo GetVideoMode() override;
    void SetBlink(uint8_t bl) override;
    DisplayCombination ReadDisplayCombination() override;
    EgaInfo GetEgaInfo() override;
    void SetCursorShape(uint8_t startLine, uint8_t endLine) override;
    bool CursorHidden() const { return cursorHidden_; }

private:
    AdapterConfig& config_;
    std::vector<std::string>& log_;
    bool cursorHidden_ = false;
};

}  // namespace vantrel
