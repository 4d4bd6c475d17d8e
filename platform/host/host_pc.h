// The Linux host as a PC: the terminal is the display, standard input the
// keyboard, the host file system the disk.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/cmos.h"
#include "platform/host/cpu.h"
#include "platform/host/dos.h"
#include "platform/host/drivers.h"
#include "platform/host/graphics.h"
#include "platform/host/keyboard.h"
#include "platform/host/libraries.h"
#include "platform/host/terminal.h"
#include "platform/pc.h"

namespace vantrel {

// What kind of display the terminal makes.
enum class HostDisplayKind { VgaColor, VgaMono };

class HostPorts final : public Ports {
public:
    HostPorts(HostTerminal& terminal, HostCmos& cmos, HostGraphics& graphics)
        : terminal_(terminal), cmos_(cmos), graphics_(graphics) {}
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;

private:
    HostTerminal& terminal_;
    HostCmos& cmos_;
    HostGraphics& graphics_;
};

// Standard error, written straight to file descriptor 2, with every byte
// that is a control character in the locale's character set (or no
// character of it at all) written as "?": a name's valid UTF-8 stays.
class HostErrorOutput final : public ErrorOutput {
public:
    void Write(std::string_view text) override;
    bool IsTerminal() const override;
};

// The text with what is no printable character of the locale's character
// set as "?": C0 controls but LF, DEL, and under UTF-8 invalid sequences
// and the C1 controls U+0080-U+009F; elsewhere each byte from 80h on that
// the character set does not hold as a printable character.
std::string PrintableInLocale(std::string_view text);

// Standard output, written straight to file descriptor 1: code page 437
// bytes as UTF-8 under a UTF-8 locale, converted to the locale's character
// set otherwise ("?" for what it lacks; ASCII under LC_ALL=C), so no byte
// of a name reaches an 8-bit terminal as a control code.
class HostStandardOutput final : public StandardOutput {
public:
    explicit HostStandardOutput(bool utf8) : utf8_(utf8) {}
    bool Write(std::string_view text) override;
    bool TakesUtf8() const override { return utf8_; }
    bool WriteUtf8(std::string_view text) override;

private:
    bool utf8_;
    // The locale's bytes for code page 437's 80h-FFh, made at the first
    // byte that needs them.
    std::vector<std::string> highBytes_;
};

// The keyboard when standard input is a terminal and standard output is
// not: nobody sees what a key would answer, so none is waited for, and the
// terminal's modes are left to whoever shows our output (less, say). Every
// wait gets Esc.
class HostUnseenKeyboard final : public Keyboard {
public:
    std::optional<uint16_t> PeekKey() override { return std::nullopt; }
    uint16_t ReadKey() override { return KeyEsc; }
};

class HostVideoBios final : public VideoBios {
public:
    HostVideoBios(HostTerminal& terminal, HostDisplayKind kind) : terminal_(terminal), kind_(kind) {}
    VideoModeInfo GetVideoMode() override;
    void SetBlink(uint8_t bl) override;
    DisplayCombination ReadDisplayCombination() override;
    EgaInfo GetEgaInfo() override;
    void SetCursorShape(uint8_t startLine, uint8_t endLine) override;

private:
    HostTerminal& terminal_;
    HostDisplayKind kind_;
};

class HostPc {
public:
    // Which facts of the machine a program asks for beyond the screen, the
    // keyboard and the files; gathering them costs start-up time.
    enum class MachineFacts { None, Equipment };
    // Whether the run may draw its screen on a terminal, or writes text
    // only whatever standard output is.
    enum class Screen { Terminal, TextOnly };
    HostPc(int argc, char** argv, MachineFacts facts = MachineFacts::None, Screen screen = Screen::Terminal);
    ~HostPc();
    HostPc(const HostPc&) = delete;
    HostPc& operator=(const HostPc&) = delete;

    Pc& Machine() { return pc_; }
    HostDos& Dos() { return dos_; }
    // The text after the program name, as DOS would hand it over.
    const std::string& CommandTail() const { return commandTail_; }
    // Why the terminal on standard output cannot show the screen (see
    // HostTerminal::Problem); the program then ends at once, drawing
    // nothing. Empty when it can.
    const std::string& TerminalProblem() const { return terminal_.Problem(); }
    // Why the current directory cannot be found (it has been removed, say);
    // empty when it can. Names relative to it then find nothing.
    const std::string& WorkingDirectoryError() const { return workingDirectoryError_; }

private:
    std::string commandTail_;
    std::string workingDirectoryError_;
    RealModeMemory memory_;
    HostTerminal terminal_;
    HostDisplayKind kind_;
    HostCmos cmos_;
    HostGraphics graphics_{memory_, terminal_};
    HostPorts ports_;
    HostCpu cpu_;
    HostVideoBios videoBios_;
    Keyboard& ChooseKeyboard(Screen screen);
    std::optional<HostKeyboard> keyboard_;
    HostUnseenKeyboard unseenKeyboard_;
    HostDos dos_;
    HostDrivers drivers_;
    HostErrorOutput errorOutput_;
    HostStandardOutput standardOutput_{terminal_.Utf8()};
    HostLibraries libraries_;
    Pc pc_;
};

// A program's main() on the host: runs body (which builds the host PC and
// runs the program, and may name a failure) so that no exception leaves
// main(). Whatever failed is said in one standard-error line, "program:
// what", once the host PC is gone and the terminal is given back; the
// status is then 1.
int RunOnHost(std::string_view program, const std::function<int(std::string& failure)>& body);

}  // namespace vantrel
