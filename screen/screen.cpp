// Text screen routines: everything is stored straight into text video memory,
// one cell word at a time, through the CGA retrace handshake when needed.
#include "screen/screen.h"

#include <algorithm>

namespace vantrel {

namespace {

// Cells of one video buffer the routines may touch, counted from the
// buffer's start: 32 KiB, the largest text buffer of any adapter.
constexpr uint32_t VideoBufferBytes = 0x8000;
// The bound ends the polling on a card whose bit stays steady, so detection finishes without a
// clock.
constexpr int HerculesReads = 32768;
constexpr uint8_t HerculesVerticalSyncBit = 0x80;

// FrameStyle fills these by position, so the order of the fields must match its initializer lists.
struct FrameChars {
    uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};

// Only the low byte counts. Styles 1 to 4 pick code page 437 line characters: all single, all
// double, double horizontals with single verticals, and the reverse. Any other value is itself the
// character for all six places, so style 42 draws the frame in asterisks.
FrameChars FrameStyle(int style) {
    switch (style & 0xFF) {
        case 1: return {196, 179, 218, 191, 192, 217};
        case 2: return {205, 186, 201, 187, 200, 188};
        case 3: return {205, 179, 213, 184, 212, 190};
        case 4: return {196, 186, 214, 183, 211, 189};
        default: {
            const auto c = static_cast<uint8_t>(style & 0xFF);
            return {c, c, c, c, c, c};
        }
    }
}

}  // namespace

// Tests the code alone, without touching hardware; 0 or an unknown number gives false.
bool IsMonochromeType(int monitorType) {
    return monitorType == MonitorMonochrome || monitorType == MonitorHercules ||
           monitorType == MonitorEgaMono || monitorType == MonitorVgaMono || monitorType == MonitorMcgaMono;
}

// The bit is compared with its first reading, not with a fixed level, so it does not matter
// whether polling starts inside or outside a sync pulse.
bool IsHerculesCard(Pc& pc) {
    const uint8_t first = pc.ports.In(HerculesStatusPort) & HerculesVerticalSyncBit;
    for (int i = 0; i < HerculesReads; ++i) {
        if ((pc.ports.In(HerculesStatusPort) & HerculesVerticalSyncBit) != first) return true;
    }
    return false;
}

// Detection goes from the most specific answer to the least, and each later step runs only while
// code is still 0. Besides the type it sets videoSegment_ and, for a CGA, snowPort_, which the
// drawing routines rely on. The result is kept, so the hardware is probed once per object.
int16_t TextScreen::GetMonitorType() {
    if (keptType_ != 0) return keptType_;
    const uint8_t crt = pc_.memory.ReadByte(BiosDataSegment, CrtPortOffset);
    const bool mono = crt == MonoCrtPort;
    videoSegment_ = ColorTextSegment;
    int16_t code = 0;

    if (mono) {
        videoSegment_ = MonoTextSegment;
        if (IsHerculesCard(pc_)) code = MonitorHercules;
    }
    // A display code other than 7 or 8 leaves code at 0 and lets the EGA test decide.
    if (code == 0) {
        const DisplayCombination dcc = pc_.videoBios.ReadDisplayCombination();
        if (dcc.al == 0x1A) {
            if (dcc.bl == 7)
                code = mono ? MonitorVgaMono : Monitor8514;
            else if (dcc.bl == 8)
                code = mono ? MonitorVgaMono : MonitorVgaColor;
        }
    }
    if (code == 0) {
        const EgaInfo ega = pc_.videoBios.GetEgaInfo();
        // The BIOS call changes bl only when an EGA or VGA BIOS answers, so an untouched 10h means
        // there is none.
        if (ega.bl != 0x10) {
            if ((ega.cl & 6) != 6)
                code = ega.bh == 0 ? MonitorEgaColor : MonitorEgaMono;
            else if (ega.bh == 0)
                code = MonitorEgaCgaColor;
        }
    }
    // Every monochrome case is settled here, so the CGA and MCGA test below sees colour adapters
    // only.
    if (code == 0 && mono) code = MonitorMonochrome;
    if (code == 0) {
        const DisplayCombination dcc = pc_.videoBios.ReadDisplayCombination();
        if (dcc.al == 0) {
            // A nonzero port switches on the retrace handshake in StoreCell and Copy and rules out
            // their block transfers.
            snowPort_ = CgaStatusPort;
            code = MonitorCga;
        } else {
            snowPort_ = 0;
            code = dcc.bl == 0x0B ? MonitorMcgaMono : MonitorMcgaColor;
        }
    }
    keptType_ = code;
    return code;
}

void TextScreen::WaitForRetrace() {
    // Let a retrace already under way end, then catch the start of the next
    // one with interrupts off: one cell is moved per retrace.
    while (pc_.ports.In(snowPort_) & 1) {
    }
    // Interrupts go off before the second wait, because a handler running between the start of the
    // retrace and the memory access would use up the short time in which the access must happen.
    pc_.cpu.DisableInterrupts();
    while (!(pc_.ports.In(snowPort_) & 1)) {
    }
}

// The column count is read afresh on each call, so a changed video mode takes effect at the next
// drawing: 80 columns give a stride of 160 bytes, 40 give 80. A segment of 0 means that detection
// has not run yet.
TextScreen::Geometry TextScreen::Prepare() {
    if (videoSegment_ == 0) GetMonitorType();
    Geometry g;
    g.stride = 2 * pc_.videoBios.GetVideoMode().columns;
    g.bufferBytes = VideoBufferBytes;
    return g;
}

void TextScreen::StoreCell(uint16_t segment, uint32_t offset, uint32_t limit, uint8_t character, int colour) {
    // Both bytes of the cell must fit. With a limit of 32768, offset 32766 is the last one
    // accepted.
    if (offset + 1 >= limit) return;
    const auto attribute = static_cast<uint8_t>(colour & 0xFF);
    const auto at = static_cast<uint16_t>(offset);
    if (snowPort_ != 0) WaitForRetrace();
    // KeepAttribute (-1) becomes FFh in the low byte, so only the character is written and the
    // cell's colour stays. Otherwise the character is the low byte: 'A' in colour 1Fh is stored as
    // 1F41h.
    if (attribute == 0xFF) {
        pc_.memory.WriteByte(segment, at, character);
    } else {
        pc_.memory.WriteWord(segment, at, static_cast<uint16_t>(character | attribute << 8));
    }
    // Pairs with WaitForRetrace, which returned with interrupts off.
    if (snowPort_ != 0) pc_.cpu.EnableInterrupts();
}

// Text, boxes, frames and copies store nothing where nobody sees the screen
// (Pc::screenSeen): a catalog piped or run in a batch loop draws no cell.
void TextScreen::PrintAt(std::string_view text, int row, int column, int colour) {
    if (!pc_.screenSeen) return;
    const Geometry g = Prepare();
    // Rows and columns count from 1: row 2, column 3 at a stride of 160 is byte 164. The 64-bit
    // sum keeps extreme positions from overflowing. Text longer than its row runs on into the next
    // one, since cells follow each other in memory.
    const int64_t start = int64_t{row - 1} * g.stride + 2 * int64_t{column - 1};
    if (!text.empty() && start >= 0 && snowPort_ == 0 && start + 1 < g.bufferBytes) {
        // The cells that lie inside the buffer, stored as one run.
        const size_t cells = std::min<size_t>(text.size(), static_cast<size_t>((g.bufferBytes - start) / 2));
        pc_.memory.WriteText(videoSegment_, static_cast<uint16_t>(start), text.substr(0, cells),
                             static_cast<uint8_t>(colour & 0xFF));
    } else if (!text.empty() && start >= 0) {
        // Reached with the handshake on, or when the start lies past the buffer; then the first
        // check ends the loop.
        uint64_t offset = static_cast<uint64_t>(start);
        for (char c : text) {
            if (offset + 1 >= g.bufferBytes) break;
            StoreCell(videoSegment_, static_cast<uint32_t>(offset), g.bufferBytes, static_cast<uint8_t>(c),
                      colour);
            offset += 2;
        }
    }
    pc_.display.Present();
}

// Keys typed earlier are thrown away first, so only a key pressed from now on answers. An ordinary
// key returns its character code; one with a zero low byte returns its high byte negated, so 3B00h
// (F1) gives -59.
int16_t TextScreen::WaitKey() {
    while (pc_.keyboard.PeekKey()) pc_.keyboard.ReadKey();
    pc_.display.Present();
    const uint16_t key = pc_.keyboard.ReadKey();
    const int character = key & 0xFF;
    if (character != 0) return static_cast<int16_t>(character);
    return static_cast<int16_t>(-(key >> 8));
}

void TextScreen::FillBox(int row1, int col1, int row2, int col2, int colour) {
    if (!pc_.screenSeen) return;
    const Geometry g = Prepare();
    const auto attribute = static_cast<uint8_t>(colour & 0xFF);
    const auto blank = static_cast<uint16_t>(' ' | attribute << 8);
    const int firstCol = std::max(col1, 1);
    // Corners above or left of the screen are clipped to 1, and reversed corners fill nothing.
    // col2 is limited only by the buffer, so the caller keeps it within the mode's columns.
    for (int row = std::max(row1, 1); row <= row2 && firstCol <= col2; ++row) {
        const int64_t start = int64_t{row - 1} * g.stride + 2 * int64_t{firstCol - 1};
        // Later rows start even further on, so the loop can end here.
        if (start + 1 >= g.bufferBytes) break;
        // The cells of this row that lie inside the buffer.
        const int64_t cells = std::min<int64_t>(col2 - firstCol + 1, (g.bufferBytes - start) / 2);
        if (snowPort_ == 0) {
            pc_.memory.FillCells(videoSegment_, static_cast<uint16_t>(start), blank, attribute == 0xFF,
                                 static_cast<size_t>(cells));
            continue;
        }
        for (int64_t i = 0; i < cells; ++i) {
            StoreCell(videoSegment_, static_cast<uint32_t>(start + 2 * i), g.bufferBytes, ' ', colour);
        }
    }
    pc_.display.Present();
}

void TextScreen::DrawFrame(int row1, int col1, int row2, int col2, int style, int colour) {
    if (!pc_.screenSeen) return;
    const Geometry g = Prepare();
    const FrameChars chars = FrameStyle(style);
    // Clips each cell by itself, so a frame partly outside still shows the part inside.
    auto put = [&](int row, int col, uint8_t c) {
        if (row < 1 || col < 1) return;
        const int64_t offset = int64_t{row - 1} * g.stride + 2 * int64_t{col - 1};
        if (offset + 1 >= g.bufferBytes) return;
        StoreCell(videoSegment_, static_cast<uint32_t>(offset), g.bufferBytes, c, colour);
    };
    if (row2 >= row1 && col2 >= col1) {
        put(row1, col1, chars.topLeft);
        for (int col = col1 + 1; col < col2; ++col) put(row1, col, chars.horizontal);
        // With a single column the right side would fall on the left one and overwrite it, hence
        // the col2 > col1 tests.
        if (col2 > col1) put(row1, col2, chars.topRight);
        for (int row = row1 + 1; row < row2; ++row) {
            put(row, col1, chars.vertical);
            if (col2 > col1) put(row, col2, chars.vertical);
        }
        // A one-row frame keeps its top line; drawing the bottom would replace its corners.
        if (row2 > row1) {
            put(row2, col1, chars.bottomLeft);
            for (int col = col1 + 1; col < col2; ++col) put(row2, col, chars.horizontal);
            if (col2 > col1) put(row2, col2, chars.bottomRight);
        }
    }
    pc_.display.Present();
}

// The BIOS page length is in bytes, and a shift by 4 makes it paragraphs: 4096 bytes are 100h, so
// page 2 lies 200h above videoSegment_. That member must already be set.
uint16_t TextScreen::PageSegment(int page) {
    const uint16_t pageParagraphs =
        static_cast<uint16_t>(pc_.memory.ReadWord(BiosDataSegment, VideoPageLengthOffset) >> 4);
    const int chosen = page == ActivePage ? pc_.videoBios.GetVideoMode().activePage : page;
    return static_cast<uint16_t>(videoSegment_ + (chosen & 0xFF) * pageParagraphs);
}

// A non-empty save span means reading the screen, otherwise restore is written to it. Elements run
// row by row without gaps, and a span shorter than the rectangle ends the copy early. The callers
// tell the display afterwards.
void TextScreen::Copy(int row1, int col1, int row2, int col2, uint16_t segment, std::span<int16_t> save,
                      std::span<const int16_t> restore) {
    if (!pc_.screenSeen) return;
    const Geometry g = Prepare();
    // Limits are compared as linear addresses because segment may be a later page: with 4096-byte
    // pages, page 8 starts at 32768, just past the buffer, and nothing is copied.
    const int64_t bufferStart = int64_t{videoSegment_} << 4;
    const int64_t bufferEnd = bufferStart + g.bufferBytes;
    const size_t elements = save.empty() ? restore.size() : save.size();
    const int64_t columns = int64_t{col2} - col1 + 1;
    if (columns <= 0) return;
    size_t element = 0;
    for (int row = row1; row <= row2 && element < elements; ++row) {
        const int64_t rowOffset = int64_t{row - 1} * g.stride + 2 * int64_t{col1 - 1};
        const int64_t rowLinear = (int64_t{segment} << 4) + rowOffset;
        const size_t count =
            static_cast<size_t>(std::min<int64_t>(columns, static_cast<int64_t>(elements - element)));
        // A block transfer needs the entire row inside the buffer and within one 64 KiB segment;
        // other rows go cell by cell.
        const bool wholeRowInside = rowOffset >= 0 && rowLinear >= bufferStart &&
                                    rowLinear + 2 * static_cast<int64_t>(count) <= bufferEnd &&
                                    rowOffset + 2 * static_cast<int64_t>(count) <= 0x10000;
        if (snowPort_ == 0 && wholeRowInside) {
            const auto at = static_cast<uint16_t>(rowOffset);
            if (!save.empty())
                pc_.memory.ReadWords(segment, at, save.data() + element, count);
            else
                pc_.memory.WriteWords(segment, at, restore.data() + element, count);
            element += count;
            continue;
        }
        for (size_t i = 0; i < count; ++i, ++element) {
            const int64_t offset = rowOffset + 2 * static_cast<int64_t>(i);
            const int64_t linear = rowLinear + 2 * static_cast<int64_t>(i);
            // A skipped cell still uses up its element, so the remaining cells keep their places
            // in the span.
            if (offset < 0 || linear < bufferStart || linear + 1 >= bufferEnd) continue;
            const auto at = static_cast<uint16_t>(offset);
            if (snowPort_ != 0) WaitForRetrace();
            if (!save.empty()) {
                save[element] = static_cast<int16_t>(pc_.memory.ReadWord(segment, at));
            } else {
                pc_.memory.WriteWord(segment, at, static_cast<uint16_t>(restore[element]));
            }
            if (snowPort_ != 0) pc_.cpu.EnableInterrupts();
        }
    }
}

namespace {
// Judged by the coordinates alone, whatever the current mode.
bool IsWholeScreen(int row1, int col1, int row2, int col2) {
    return row1 == 1 && col1 == 1 && row2 == 25 && col2 == 80;
}
}  // namespace

void TextScreen::SaveScreen(int row1, int col1, int row2, int col2, std::span<int16_t> buffer, int page) {
    // PageSegment is evaluated before Copy reaches Prepare, so the segment must be detected here.
    if (videoSegment_ == 0) GetMonitorType();
    Copy(row1, col1, row2, col2, PageSegment(page), buffer, {});
    if (IsWholeScreen(row1, col1, row2, col2)) pc_.display.WholeScreenSaved();
}

void TextScreen::RestoreScreen(int row1, int col1, int row2, int col2, std::span<const int16_t> buffer,
                               int page) {
    if (videoSegment_ == 0) GetMonitorType();
    Copy(row1, col1, row2, col2, PageSegment(page), {}, buffer);
    if (IsWholeScreen(row1, col1, row2, col2))
        pc_.display.WholeScreenRestored();
    else
        pc_.display.Present();
}

void TextScreen::SaveScreen(int row1, int col1, int row2, int col2, std::span<int16_t> buffer) {
    // videoSegment_ is passed by value, so it has to be set before the call to Copy.
    if (videoSegment_ == 0) GetMonitorType();
    Copy(row1, col1, row2, col2, videoSegment_, buffer, {});
    if (IsWholeScreen(row1, col1, row2, col2)) pc_.display.WholeScreenSaved();
}

void TextScreen::RestoreScreen(int row1, int col1, int row2, int col2, std::span<const int16_t> buffer) {
    if (videoSegment_ == 0) GetMonitorType();
    Copy(row1, col1, row2, col2, videoSegment_, {}, buffer);
    if (IsWholeScreen(row1, col1, row2, col2))
        pc_.display.WholeScreenRestored();
    else
        pc_.display.Present();
}

// With blinking on, attribute bit 7 makes a character blink; with it off, the bit selects a bright
// background.
void TextScreen::BlinkOn() { pc_.videoBios.SetBlink(1); }
void TextScreen::BlinkOff() { pc_.videoBios.SetBlink(0); }

}  // namespace vantrel
