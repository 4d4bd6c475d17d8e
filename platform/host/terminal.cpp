// The host terminal: text video memory drawn through terminfo. A shadow copy
// of the cells last sent keeps the output to the cells that changed.
#include "platform/host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ascii.h"
#include "platform/host/cp437.h"
#include "platform/host/signals.h"
#include "platform/host/tinfo.h"

namespace vantrel {

namespace {

// tputs hands each byte to a plain function; it lands here.
std::string* collected = nullptr;

int CollectByte(int byte) {
    collected->push_back(static_cast<char>(byte));
    return byte;
}

// A capability string (or one tiparm made of it) appended as tputs writes
// it, padding and all.
void Append(std::string& out, const char* capability) {
    if (capability == nullptr || *capability == '\0') return;
    const Tinfo* tinfo = LoadedTinfo();
    if (tinfo == nullptr) return;
    collected = &out;
    tinfo->tputs(capability, 1, CollectByte);
    collected = nullptr;
}

void Append(std::string& out, const std::string& capability) { Append(out, capability.c_str()); }

// The capability with its parameters filled in.
const char* Parm(const char* capability, int first, int second = 0) {
    const Tinfo* tinfo = LoadedTinfo();
    return tinfo != nullptr ? tinfo->tiparm(capability, first, second) : nullptr;
}

std::string StringCapability(const char* name) {
    const Tinfo* tinfo = LoadedTinfo();
    if (tinfo == nullptr || !tinfo->Described()) return {};
    const char* text = tinfo->tigetstr(name);
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
    return text;
}

// CGA colour numbers run blue, green, red in bits 0-2; ANSI ones red,
// green, blue.
int AnsiColour(int cga) { return (cga & 2) | (cga & 1) << 2 | (cga & 4) >> 2; }

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether the terminal takes UTF-8, as the locale says. In another character
// set the bytes of UTF-8 glyphs would show as garbage, and some of them
// (80h-9Fh) act as control codes: such terminals get ASCII stand-ins.
bool LocaleIsUtf8() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        const std::string text = UpperAscii(value);
        return text.find("UTF-8") != std::string::npos || text.find("UTF8") != std::string::npos;
    }
    return false;
}

}  // namespace

HostTerminal::HostTerminal(RealModeMemory& memory) : memory_(memory) {
    InstallTerminalSignals();
    const bool outputIsTerminal = ::isatty(STDOUT_FILENO) != 0;
    int status = 0;
    const bool inputIsTerminal = ::isatty(STDIN_FILENO) != 0;
    const int descriptionFd = outputIsTerminal || !inputIsTerminal ? STDOUT_FILENO : STDIN_FILENO;
    // With standard output not a terminal nothing is drawn, and the keys
    // come from a key script in the xterm forms or not at all: the terminal
    // description is not loaded, which saves a good part of the start-up.
    const Tinfo* tinfo = outputIsTerminal ? LoadTinfo() : LoadedTinfo();
    const bool described =
        tinfo != nullptr && (tinfo->Described() || tinfo->setupterm(nullptr, descriptionFd, &status) == 0);
    if (described) ReadCapabilities();
    drawing_ = outputIsTerminal && described && !caps_.cup.empty();
    utf8_ = LocaleIsUtf8();
    colour_ = !EnvironmentSet("NO_COLOR") &&
              (!described || (caps_.colors >= 8 && !caps_.setaf.empty() && !caps_.setab.empty()));
    ReadSize();
    ForgetScreen();
}

HostTerminal::~HostTerminal() { Restore(); }

std::string HostTerminal::Capability(const char* name) const {
    return StringCapability(name);
}

void HostTerminal::ReadCapabilities() {
    caps_.clear = StringCapability("clear");
    caps_.cup = StringCapability("cup");
    caps_.smcup = StringCapability("smcup");
    caps_.rmcup = StringCapability("rmcup");
    caps_.civis = StringCapability("civis");
    caps_.cnorm = StringCapability("cnorm");
    caps_.sgr0 = StringCapability("sgr0");
    caps_.bold = StringCapability("bold");
    caps_.blink = StringCapability("blink");
    caps_.rev = StringCapability("rev");
    caps_.smul = StringCapability("smul");
    caps_.setaf = StringCapability("setaf");
    caps_.setab = StringCapability("setab");
    caps_.bel = StringCapability("bel");
    const Tinfo* tinfo = LoadedTinfo();
    caps_.colors = tinfo->tigetnum("colors");
    caps_.autoMargins = tinfo->tigetflag("am") > 0;
    caps_.newlineGlitch = tinfo->tigetflag("xenl") > 0;
}

void HostTerminal::ReadSize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns_ = size.ws_col;
        rows_ = size.ws_row;
    }
}

void HostTerminal::ForgetScreen() {
    shadow_.fill(UnknownCell);
    penKnown_ = false;
    cursorRow_ = cursorColumn_ = -1;
}

void HostTerminal::NoticeResize() {
    if (!TakeResizeNotice()) return;
    ReadSize();
    ForgetScreen();
    tooSmallShown_ = false;
    if (textModeActive_ && (screen_ == ScreenState::Normal || screen_ == ScreenState::Alternate)) {
        std::string out;
        Append(out, caps_.sgr0);
        Append(out, caps_.clear);
        Send(out);
    }
    if (resizeHandler_) resizeHandler_();
}

void HostTerminal::Present() {
    if (!drawing_ || restored_) return;
    NoticeResize();
    if (!textModeActive_ || screen_ == ScreenState::Released) return;
    std::string out;
    if (screen_ == ScreenState::Untouched) {
        // Drawing with no save: the normal screen is cleared and used.
        Append(out, caps_.sgr0);
        Append(out, caps_.clear);
        ForgetScreen();
        shadow_.fill(0x0720);
        screen_ = ScreenState::Normal;
    }
    const int lastTextRow = lastTextRow_;
    Draw(out);
    Send(out);
    if (lastTextRow != lastTextRow_ || !restoreTextSet_) UpdateRestoreText();
}

void HostTerminal::Draw(std::string& out) {
    if (columns_ < TextColumns || rows_ < TextRows) {
        DrawTooSmallNotice(out);
        return;
    }
    if (tooSmallShown_) {
        Append(out, caps_.sgr0);
        Append(out, caps_.clear);
        ForgetScreen();
        tooSmallShown_ = false;
    }
    const uint16_t segment =
        memory_.ReadByte(BiosDataSegment, CrtPortOffset) == 0xB4 ? MonoTextSegment : ColorTextSegment;
    const uint8_t* cells = memory_.Linear(RealModeMemory::Linear(segment, 0));
    // The bottom right cell of a terminal that scrolls when it is written.
    const bool lastCellScrolls =
        caps_.autoMargins && !caps_.newlineGlitch && columns_ == TextColumns && rows_ == TextRows;
    int lastTextRow = -1;
    for (int row = 0; row < TextRows; ++row) {
        const uint8_t* rowCells = cells + row * TextColumns * 2;
        if (RowHoldsText(rowCells)) lastTextRow = row;
        for (int column = 0; column < TextColumns; ++column) {
            const size_t index = static_cast<size_t>(row * TextColumns + column);
            const uint8_t character = rowCells[2 * column];
            const uint8_t attribute = rowCells[2 * column + 1];
            const uint32_t word = static_cast<uint32_t>(character | attribute << 8);
            if (shadow_[index] == word) continue;
            if (lastCellScrolls && row == TextRows - 1 && column == TextColumns - 1) continue;
            MoveTo(out, row, column);
            const std::string& sgr = SgrFor(attribute);
            if (!penKnown_ || pen_ != sgr) {
                out += sgr;
                pen_ = sgr;
                penKnown_ = true;
            }
            if (Invisible(attribute)) out += ' ';
            else if (utf8_) AppendUtf8(out, Cp437Glyph(character));
            else out += AsciiStandIn(character);
            shadow_[index] = word;
            if (column + 1 < columns_)
                cursorColumn_ = column + 1;
            else
                cursorRow_ = cursorColumn_ = -1;
        }
    }
    lastTextRow_ = lastTextRow;
}

void HostTerminal::DrawTooSmallNotice(std::string& out) {
    if (tooSmallShown_) return;
    Append(out, caps_.sgr0);
    Append(out, caps_.clear);
    MoveTo(out, 0, 0);
    std::string notice = "The terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_) +
                         "; this needs at least 80x25.";
    if (columns_ > 1 && notice.size() >= static_cast<size_t>(columns_))
        notice.resize(static_cast<size_t>(columns_ - 1));
    out += notice;
    ForgetScreen();
    tooSmallShown_ = true;
    lastTextRow_ = 0;
}

void HostTerminal::MoveTo(std::string& out, int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    Append(out, Parm(caps_.cup.c_str(), row, column));
    cursorRow_ = row;
    cursorColumn_ = column;
}

bool HostTerminal::Invisible(uint8_t attribute) const {
    // A monochrome display shows nothing for 00h, 08h, 80h and 88h.
    return !colour_ && (attribute & 0x77) == 0;
}

bool HostTerminal::RowHoldsText(const uint8_t* cells) const {
    for (int column = 0; column < TextColumns; ++column) {
        const uint8_t character = cells[2 * column];
        const uint8_t attribute = cells[2 * column + 1];
        if (Invisible(attribute)) continue;
        if (character != 0x00 && character != ' ' && character != 0xFF) return true;
        if ((attribute & 0x70) != 0) return true;  // a coloured or reverse background
    }
    return false;
}

const std::string& HostTerminal::SgrFor(uint8_t attribute) {
    if (!sgrMade_[attribute]) {
        sgr_[attribute] = MakeSgr(attribute);
        sgrMade_[attribute] = true;
    }
    return sgr_[attribute];
}

std::string HostTerminal::MakeSgr(uint8_t attribute) const {
    std::string out;
    Append(out, caps_.sgr0);
    const int foreground = attribute & 0x0F;
    const int background = attribute >> 4 & 0x07;
    const bool high = (attribute & 0x80) != 0;
    if (!colour_) {
        // As a monochrome display shows its attributes: 70h reverse, 01h
        // underline, bit 3 bright, bit 7 blinking.
        if ((foreground & 0x08) != 0) Append(out, caps_.bold);
        if (high && blink_) Append(out, caps_.blink);
        if (background == 0x07 && (foreground & 0x07) == 0)
            Append(out, caps_.rev);
        else if (background == 0 && (foreground & 0x07) == 1)
            Append(out, caps_.smul);
        return out;
    }
    const bool sixteen = caps_.colors >= 16;
    const bool brightForeground = (foreground & 0x08) != 0;
    if (brightForeground && !sixteen) Append(out, caps_.bold);
    if (high && blink_) Append(out, caps_.blink);
    const int ansiForeground = AnsiColour(foreground & 0x07) + (brightForeground && sixteen ? 8 : 0);
    const int ansiBackground = AnsiColour(background) + (high && !blink_ && sixteen ? 8 : 0);
    Append(out, Parm(caps_.setaf.c_str(), ansiForeground));
    Append(out, Parm(caps_.setab.c_str(), ansiBackground));
    return out;
}

void HostTerminal::WholeScreenSaved() {
    if (!drawing_ || restored_ || screen_ == ScreenState::Alternate) return;
    std::string out;
    Append(out, caps_.sgr0);
    Append(out, caps_.smcup);
    Append(out, caps_.clear);
    Send(out);
    screen_ = ScreenState::Alternate;
    ForgetScreen();
    tooSmallShown_ = false;
    UpdateRestoreText();
}

void HostTerminal::WholeScreenRestored() {
    if (!drawing_ || restored_) return;
    if (screen_ != ScreenState::Alternate) {
        Present();
        return;
    }
    std::string out;
    Append(out, caps_.sgr0);
    // Without an alternate screen the user's screen cannot come back; at
    // least the window goes.
    Append(out, caps_.smcup.empty() ? caps_.clear : caps_.rmcup);
    Send(out);
    screen_ = ScreenState::Released;
    UpdateRestoreText();
}

void HostTerminal::SetBlinkEnabled(bool blink) {
    if (blink == blink_) return;
    blink_ = blink;
    sgrMade_.fill(false);
    penKnown_ = false;
    for (uint32_t& cell : shadow_) {
        if (cell != UnknownCell && (cell & 0x8000) != 0) cell = UnknownCell;
    }
}

void HostTerminal::SetCursorVisible(bool visible) {
    if (!drawing_ || restored_) return;
    std::string out;
    Append(out, visible ? caps_.cnorm : caps_.civis);
    Send(out);
    cursorHidden_ = !visible;
    UpdateRestoreText();
}

void HostTerminal::Bell() {
    if (!drawing_ || restored_) return;
    std::string out;
    Append(out, caps_.bel);
    Send(out);
}

void HostTerminal::WriteRaw(std::string_view bytes) {
    if (!drawing_ || restored_) return;
    Send(bytes);
    penKnown_ = false;
    cursorRow_ = cursorColumn_ = -1;
    if (textModeActive_) ForgetScreen();
    if (!restoreTextSet_) UpdateRestoreText();
}

std::string HostTerminal::Ask(std::string_view query, char final, int timeoutMs) {
    if (!drawing_ || restored_ || !reportReader_) return {};
    Send(query);
    return reportReader_(final, timeoutMs);
}

void HostTerminal::SetTextModeActive(bool active) {
    textModeActive_ = active;
    if (active) {
        ForgetScreen();
        tooSmallShown_ = false;
    }
}

std::string HostTerminal::RestoreText() const {
    std::string out;
    Append(out, caps_.sgr0);
    if (screen_ == ScreenState::Alternate) {
        Append(out, caps_.smcup.empty() ? caps_.clear : caps_.rmcup);
    } else if (screen_ == ScreenState::Normal) {
        // The shell's prompt comes back on the line after the last one
        // that shows something.
        const int row = lastTextRow_ + 1;
        if (row < rows_) {
            Append(out, Parm(caps_.cup.c_str(), row, 0));
        } else {
            Append(out, Parm(caps_.cup.c_str(), rows_ - 1, 0));
            out += '\n';
        }
    }
    Append(out, caps_.cnorm);
    return out;
}

void HostTerminal::UpdateRestoreText() {
    if (!drawing_ || restored_ || !touched_) return;
    SetScreenRestoreText(RestoreText());
    restoreTextSet_ = true;
}

void HostTerminal::Restore() {
    if (restored_) return;
    if (drawing_ && touched_) Send(RestoreText());
    restored_ = true;
    screen_ = ScreenState::Released;
    cursorHidden_ = false;
    SetScreenRestoreText({});
    RestoreInputModes();
}

void HostTerminal::Send(std::string_view bytes) {
    if (bytes.empty()) return;
    touched_ = true;
    const char* at = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        at += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace vantrel
