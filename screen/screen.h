// The text screen routines shared by both programs: display detection, text
// placement, boxes and frames, screen save and restore, blinking and keys.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc.h"

namespace vantrel {

// MonitorType codes.
enum MonitorCode : int16_t {
    MonitorMonochrome = 1,
    MonitorHercules = 2,
    MonitorCga = 3,
    MonitorEgaMono = 4,
    MonitorEgaColor = 5,
    MonitorVgaMono = 6,
    MonitorVgaColor = 7,
    MonitorMcgaMono = 8,
    MonitorMcgaColor = 9,
    MonitorEgaCgaColor = 10,
    Monitor8514 = 11,
};

bool IsMonochromeType(int monitorType);

constexpr int16_t KeepAttribute = -1;
constexpr int16_t ActivePage = -1;
constexpr uint16_t CgaStatusPort = 0x3DA;
constexpr uint16_t HerculesStatusPort = 0x3BA;
// The low byte of the active CRT controller's port (0040:0063h) when the
// monochrome controller is active.
constexpr uint8_t MonoCrtPort = 0xB4;

// Whether a Hercules card is there: it toggles bit 7 of port 3BAh with
// vertical sync, where a plain monochrome adapter keeps it steady. The port
// is read once, then up to 32768 times more until the bit changes.
bool IsHerculesCard(Pc& pc);

// The module state of the screen routines lives in one object per program.
class TextScreen {
public:
    explicit TextScreen(Pc& pc) : pc_(pc) {}

    int16_t GetMonitorType();
    void PrintAt(std::string_view text, int row, int column, int colour);
    int16_t WaitKey();

    void FillBox(int row1, int col1, int row2, int col2, int colour);
    void DrawFrame(int row1, int col1, int row2, int col2, int style, int colour);
    // Six-argument form: page -1 is the active page.
    void SaveScreen(int row1, int col1, int row2, int col2, std::span<int16_t> buffer, int page);
    void RestoreScreen(int row1, int col1, int row2, int col2, std::span<const int16_t> buffer, int page);
    // Five-argument form: always the start of the video buffer.
    void SaveScreen(int row1, int col1, int row2, int col2, std::span<int16_t> buffer);
    void RestoreScreen(int row1, int col1, int row2, int col2, std::span<const int16_t> buffer);
    void BlinkOn();
    void BlinkOff();

    uint16_t VideoSegment() const { return videoSegment_; }
    uint16_t SnowPort() const { return snowPort_; }

private:
    struct Geometry {
        int stride = 160;
        uint32_t bufferBytes = 0;
    };
    Geometry Prepare();
    void StoreCell(uint16_t segment, uint32_t offset, uint32_t limit, uint8_t character, int colour);
    uint16_t PageSegment(int page);
    // The start of the retrace handshake: returns with interrupts off at
    // the start of a retrace; the access follows, then interrupts go on.
    void WaitForRetrace();
    void Copy(int row1, int col1, int row2, int col2, uint16_t segment, std::span<int16_t> save,
              std::span<const int16_t> restore);

    Pc& pc_;
    uint16_t videoSegment_ = 0;
    uint16_t snowPort_ = 0;
    int16_t keptType_ = 0;
};

}  // namespace vantrel
