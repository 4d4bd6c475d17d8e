// The host's 16-colour graphics mode: planes in memory, drawn on the
// terminal whenever the program presents (before each key wait) after a
// change, and again when the terminal is resized.
#include "platform/host/graphics.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host/console_font.h"
#include "platform/host/picture.h"
#include "platform/host/terminfo_text.h"

extern char** environ;

namespace vantrel {

namespace {

constexpr int DefaultCellWidth = 10;
constexpr int DefaultCellHeight = 20;
// How long the terminal is given to answer the device attributes query.
// An answer that comes later is read as a report by the keyboard and
// dropped.
constexpr int DeviceAttributesWaitMs = 300;
constexpr char PrimaryDeviceAttributes[] = "\x1b[c";

bool EnvironmentHas(const char* name, const char* value = nullptr) {
    const char* set = std::getenv(name);
    if (set == nullptr || *set == '\0') return false;
    return value == nullptr || std::strcmp(set, value) == 0;
}

// The colours the terminal's description and COLORTERM tell of: any
// COLORTERM names a terminal of at least 16.
SymbolColours TerminalColours() {
    if (EnvironmentHas("COLORTERM", "truecolor") || EnvironmentHas("COLORTERM", "24bit")) {
        return SymbolColours::TrueColour;
    }
    const int colours = TerminfoNumber("colors");
    if (colours >= 256) return SymbolColours::Colours256;
    if (colours >= 16 || EnvironmentHas("COLORTERM")) return SymbolColours::Colours16;
    return SymbolColours::Colours8;
}

// Colours 255 and 15 asked for (OSC 4), then the device attributes, which
// every terminal answers, so that a terminal that keeps quiet about colours
// costs no full wait.
constexpr char ColourQuery[] = "\x1b]4;255;?\x1b\\\x1b]4;15;?\x1b\\\x1b[c";
constexpr int ColourQueryWaitMs = 300;

// Symbol rows end in a bare line feed; in raw mode the cursor must also be
// sent back to the first column.
std::string WithCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 256);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::optional<PictureMode> PictureModeSetting(const char* value) {
    if (value == nullptr) return std::nullopt;
    const std::string_view setting = value;
    if (setting == "sixel") return PictureMode::Sixels;
    if (setting == "kitty") return PictureMode::Kitty;
    if (setting == "iterm") return PictureMode::Iterm2;
    if (setting == "symbols") return PictureMode::Symbols;
    return std::nullopt;
}

SymbolColours ColoursFromAnswers(std::string_view answers) {
    if (answers.find("\x1b]4;255;") != std::string_view::npos) return SymbolColours::Colours256;
    if (answers.find("\x1b]4;15;") != std::string_view::npos) return SymbolColours::Colours16;
    return SymbolColours::Colours8;
}

bool ReportsSixels(std::string_view report) {
    if (!report.starts_with("\x1b[?") || !report.ends_with('c')) return false;
    std::string_view parameters = report.substr(3, report.size() - 4);
    const size_t classEnd = parameters.find(';');
    if (classEnd == std::string_view::npos) return false;
    parameters.remove_prefix(classEnd + 1);
    while (!parameters.empty()) {
        const size_t end = std::min(parameters.find(';'), parameters.size());
        if (parameters.substr(0, end) == "4") return true;
        parameters.remove_prefix(std::min(end + 1, parameters.size()));
    }
    return false;
}

PictureCells FitPicture(int terminalColumns, int terminalRows, int cellWidth, int cellHeight) {
    PictureCells cells;
    cells.cellWidth = cellWidth > 0 ? cellWidth : DefaultCellWidth;
    cells.cellHeight = cellHeight > 0 ? cellHeight : DefaultCellHeight;
    const int64_t widthPixels = int64_t{std::max(terminalColumns, 1)} * cells.cellWidth;
    const int64_t heightPixels = int64_t{std::max(terminalRows, 1)} * cells.cellHeight;
    if (widthPixels * 3 > heightPixels * 4) {
        cells.rows = std::max(terminalRows, 1);
        cells.columns = static_cast<int>((heightPixels * 4 / 3 + cells.cellWidth / 2) / cells.cellWidth);
    } else {
        cells.columns = std::max(terminalColumns, 1);
        cells.rows = static_cast<int>((widthPixels * 3 / 4 + cells.cellHeight / 2) / cells.cellHeight);
    }
    cells.columns = std::clamp(cells.columns, 1, std::max(terminalColumns, 1));
    cells.rows = std::clamp(cells.rows, 1, std::max(terminalRows, 1));
    return cells;
}

std::string PictureText(const PlanarMemory& planes, ChafaLibrary& chafa, const PictureCells& cells,
                        PictureMode mode, SymbolColours colours, std::vector<uint8_t>& rgb) {
    ComposePicture(planes, rgb);
    std::string text = chafa.Render(rgb.data(), GraphicsWidth, GraphicsHeight, cells, mode, colours);
    if (mode == PictureMode::Symbols) text = WithCarriageReturns(text);
    return TerminfoHome() + text + CapabilityText("sgr0");
}

bool HostGraphics::SetGraphicsMode(std::string& problem) {
    if (terminal_.Drawing()) {
        if (!chafa_.Load(problem)) return false;
        if (!modeChosen_) {
            mode_ = ChoosePictureMode();
            modeChosen_ = true;
        }
        if (!coloursChosen_) {
            colours_ = TerminalColours();
            // A description of eight colours (TERM=xterm) is often less
            // than the terminal has: it is asked.
            if (mode_ == PictureMode::Symbols && colours_ == SymbolColours::Colours8) {
                std::string answers;
                terminal_.Ask(ColourQuery, 'c', ColourQueryWaitMs, &answers);
                colours_ = ColoursFromAnswers(answers);
            }
            coloursChosen_ = true;
        }
    }
    if (!fontLoaded_) {
        font_ = LoadBiosFont();
        fontLoaded_ = true;
    }
    planes_.Reset();
    graphicsMode_ = true;
    changed_ = true;
    clearFirst_ = true;
    terminal_.SetTextModeActive(false);
    terminal_.SetResizeHandler([this] {
        if (!graphicsMode_) return;
        clearFirst_ = true;
        DrawPicture();
    });
    return true;
}

// The user's setting first; inside tmux, symbols (tmux keeps a pane as
// text and passes no image on); then what chafa knows of the
// terminal by its name; and last the terminal's own word, as a terminal
// that shows sixels names them among its device attributes (xterm does so
// as a VT340, while its name stays "xterm").
PictureMode HostGraphics::ChoosePictureMode() {
    if (const auto setting = PictureModeSetting(std::getenv("VANTREL_PICTURES"))) return *setting;
    if (EnvironmentHas("TMUX")) return PictureMode::Symbols;
    const PictureMode detected = chafa_.DetectMode(environ);
    if (detected != PictureMode::Symbols) return detected;
    if (ReportsSixels(terminal_.Ask(PrimaryDeviceAttributes, 'c', DeviceAttributesWaitMs)))
        return PictureMode::Sixels;
    return PictureMode::Symbols;
}

void HostGraphics::SetTextMode(uint8_t mode) {
    const uint16_t segment = mode == 7 ? MonoTextSegment : ColorTextSegment;
    memory_.FillCells(segment, 0, 0x0720, false, 2000);
    if (graphicsMode_ && terminal_.Drawing())
        terminal_.WriteRaw(CapabilityText("sgr0") + CapabilityText("clear"));
    graphicsMode_ = false;
    terminal_.SetResizeHandler(nullptr);
    terminal_.SetTextModeActive(true);
}

void HostGraphics::SetPaletteRegister(uint8_t index, uint8_t colour) {
    planes_.SetPalette(index, colour);
    changed_ = true;
}

void HostGraphics::WriteText(std::string_view text, int row, int column, uint8_t colour) {
    if (!graphicsMode_) return;
    planes_.DrawText(text, row, column, colour, font_ ? &*font_ : nullptr);
    changed_ = true;
}

void HostGraphics::StoreByte(uint16_t offset, uint8_t value) {
    planes_.Store(offset, value);
    changed_ = true;
}

void HostGraphics::FillBytes(uint16_t offset, uint16_t count, uint8_t value) {
    planes_.Fill(offset, count, value);
    changed_ = true;
}

void HostGraphics::Present() {
    if (!graphicsMode_) {
        terminal_.Present();
        return;
    }
    if (changed_ || clearFirst_) DrawPicture();
}

void HostGraphics::DrawPicture() {
    changed_ = false;
    if (!terminal_.Drawing() || !chafa_.Loaded()) return;
    winsize size{};
    int cellWidth = 0, cellHeight = 0;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cellWidth = size.ws_xpixel / size.ws_col;
        cellHeight = size.ws_ypixel / size.ws_row;
    }
    // An image that reaches the last row would scroll the screen.
    const int rows = mode_ == PictureMode::Symbols ? terminal_.Rows() : terminal_.Rows() - 1;
    const PictureCells cells = FitPicture(terminal_.Columns(), rows, cellWidth, cellHeight);
    // Cleared with the terminal's own colours, not those the text screen
    // last used.
    std::string text = clearFirst_ ? CapabilityText("sgr0") + CapabilityText("clear") : std::string();
    clearFirst_ = false;
    text += PictureText(planes_, chafa_, cells, mode_, colours_, rgb_);
    terminal_.WriteRaw(text);
}

}  // namespace vantrel
