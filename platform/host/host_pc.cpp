// The host PC: low memory laid out as the BIOS leaves it for the display the
// terminal makes, and the program's command tail rebuilt from its arguments.
#include "platform/host/host_pc.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <optional>

#include "platform/ascii.h"
#include "platform/host/cp437.h"
#include "platform/host/host_facts.h"

namespace vantrel {

uint8_t HostPorts::In(uint16_t port) {
    if (port == 0x70 || port == 0x71) return cmos_.In(port);
    if (port >= 0x3C0 && port <= 0x3CF) return graphics_.In(port);
    return 0x00;
}

void HostPorts::Out(uint16_t port, uint8_t value) {
    if (port == 0x70 || port == 0x71) cmos_.Out(port, value);
    if (port >= 0x3C0 && port <= 0x3CF) graphics_.Out(port, value);
    // Mode control registers of the monochrome and CGA adapters: bit 5 is
    // the blink enable.
    if (port == 0x3B8 || port == 0x3D8) terminal_.SetBlinkEnabled((value & 0x20) != 0);
}

namespace {
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// The place of the first byte from 80h on at or after from (the size when
// there is none), looked for eight bytes at a time.
size_t FirstHighByte(std::string_view text, size_t from) {
    size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & 0x8080808080808080u) != 0) break;
    }
    while (i < text.size() && static_cast<uint8_t>(text[i]) < 0x80) ++i;
    return i;
}

// The user's locale for character types (LC_ALL, LC_CTYPE, LANG), without
// changing the program's own: (locale_t)0 when it cannot be had.
locale_t UsersLocale() { return ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)); }

std::string CodesetOf(locale_t locale) {
    return locale == static_cast<locale_t>(nullptr) ? std::string("ANSI_X3.4-1968")
                                                    : std::string(::nl_langinfo_l(CODESET, locale));
}

bool IsUtf8Codeset(const std::string& codeset) { return UpperAscii(codeset) == "UTF-8"; }

bool LocaleNamedUtf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        const std::string text = UpperAscii(value);
        return text.find("UTF-8") != std::string::npos || text.find("UTF8") != std::string::npos;
    }
    return false;
}

// The length of the valid UTF-8 sequence at the start of text, and its code
// point; 0 when it is not one.
size_t Utf8Sequence(std::string_view text, char32_t& point) {
    const auto lead = static_cast<uint8_t>(text[0]);
    size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if ((byte & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string PrintableInLocale(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Line ends pass, and so does the carriage return a progress line is
    // redrawn with; the names in a notice have lost theirs already.
    const auto control = [](uint8_t byte) {
        return (byte < 0x20 && byte != '\n' && byte != '\r') || byte == 0x7F;
    };
    if (FirstHighByte(text, 0) == text.size()) {
        for (const char c : text) out += control(static_cast<uint8_t>(c)) ? '?' : c;
        return out;
    }
    const locale_t locale = UsersLocale();
    // A locale that is not installed: its name tells, as it does for the
    // terminal.
    const bool utf8 =
        locale == static_cast<locale_t>(nullptr) ? LocaleNamedUtf8() : IsUtf8Codeset(CodesetOf(locale));
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x80) {
            out += control(byte) ? '?' : static_cast<char>(byte);
            ++i;
        } else if (utf8) {
            char32_t point = 0;
            const size_t length = Utf8Sequence(text.substr(i), point);
            if (length == 0 || point < 0xA0) {
                out += '?';
                i += length == 0 ? 1 : length;
            } else {
                out.append(text, i, length);
                i += length;
            }
        } else {
            // A single-byte character set: the byte as the locale reads it.
            wint_t character = WEOF;
            if (locale != static_cast<locale_t>(nullptr)) {
                const locale_t before = ::uselocale(locale);
                character = ::btowc(byte);
                if (character != WEOF && ::iswcntrl(static_cast<wint_t>(character))) character = WEOF;
                ::uselocale(before);
            }
            out += character == WEOF ? '?' : static_cast<char>(byte);
            ++i;
        }
    }
    if (locale != static_cast<locale_t>(nullptr)) ::freelocale(locale);
    return out;
}

void HostErrorOutput::Write(std::string_view text) { WriteAll(STDERR_FILENO, PrintableInLocale(text)); }

bool HostErrorOutput::IsTerminal() const { return ::isatty(STDERR_FILENO) != 0; }

bool HostStandardOutput::Write(std::string_view text) {
    if (!utf8_) {
        const size_t first = FirstHighByte(text, 0);
        if (first == text.size()) return WriteAll(STDOUT_FILENO, text);
        if (highBytes_.empty()) {
            // Code page 437's upper half in the locale's character set, one
            // byte at a time; "?" for a character it does not have.
            highBytes_.assign(128, "?");
            const locale_t locale = UsersLocale();
            const std::string codeset = CodesetOf(locale);
            if (locale != static_cast<locale_t>(nullptr)) ::freelocale(locale);
            const iconv_t convert = ::iconv_open(codeset.c_str(), "IBM437");
            if (convert != reinterpret_cast<iconv_t>(-1)) {
                for (size_t code = 0x80; code <= 0xFF; ++code) {
                    char in = static_cast<char>(code);
                    char result[8] = {};
                    char* from = &in;
                    char* to = result;
                    size_t inLeft = 1;
                    size_t outLeft = sizeof result;
                    ::iconv(convert, nullptr, nullptr, nullptr, nullptr);
                    if (::iconv(convert, &from, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) &&
                        inLeft == 0)
                        highBytes_[code - 0x80].assign(result, static_cast<size_t>(to - result));
                }
                ::iconv_close(convert);
            }
        }
        std::string converted(text.substr(0, first));
        converted.reserve(text.size() + 16);
        for (size_t i = first; i < text.size(); ++i) {
            const auto byte = static_cast<uint8_t>(text[i]);
            if (byte < 0x80)
                converted += static_cast<char>(byte);
            else
                converted += highBytes_[byte - 0x80];
        }
        return WriteAll(STDOUT_FILENO, converted);
    }
    // ASCII, line ends included, stays as it is; the codes from 80h on
    // become the glyphs the screen shows for them.
    std::string converted;
    size_t asciiFrom = 0;
    for (size_t i = FirstHighByte(text, 0); i < text.size(); i = FirstHighByte(text, i + 1)) {
        if (converted.empty()) converted.reserve(text.size() + text.size() / 8);
        converted.append(text, asciiFrom, i - asciiFrom);
        AppendUtf8(converted, Cp437Glyph(static_cast<uint8_t>(text[i])));
        asciiFrom = i + 1;
    }
    if (asciiFrom == 0) return WriteAll(STDOUT_FILENO, text);
    converted.append(text, asciiFrom);
    return WriteAll(STDOUT_FILENO, converted);
}

bool HostStandardOutput::WriteUtf8(std::string_view text) {
    if (utf8_) return WriteAll(STDOUT_FILENO, text);
    std::string cp437;
    cp437.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t point = 0;
        const size_t length = static_cast<uint8_t>(text[i]) < 0x80 ? 0 : Utf8Sequence(text.substr(i), point);
        if (length == 0) {
            cp437 += static_cast<uint8_t>(text[i]) < 0x80 ? text[i] : '?';
            ++i;
            continue;
        }
        const std::optional<uint8_t> code = point >= 0x80 ? Cp437FromUnicode(point) : std::nullopt;
        cp437 += code ? static_cast<char>(*code) : '?';
        i += length;
    }
    return Write(cp437);
}

VideoModeInfo HostVideoBios::GetVideoMode() {
    return {static_cast<uint8_t>(kind_ == HostDisplayKind::VgaMono ? 7 : 3), 80, 0};
}

void HostVideoBios::SetBlink(uint8_t bl) { terminal_.SetBlinkEnabled(bl != 0); }

DisplayCombination HostVideoBios::ReadDisplayCombination() {
    return {0x1A, static_cast<uint8_t>(kind_ == HostDisplayKind::VgaMono ? 0x07 : 0x08)};
}

EgaInfo HostVideoBios::GetEgaInfo() {
    return {static_cast<uint8_t>(kind_ == HostDisplayKind::VgaMono ? 1 : 0), 3, 0x09};
}

void HostVideoBios::SetCursorShape(uint8_t startLine, uint8_t) {
    terminal_.SetCursorVisible((startLine & 0x20) == 0);
}

namespace {
// The current directory, or "." with the reason when it cannot be found.
std::filesystem::path WorkingDirectory(std::string& error) {
    std::error_code code;
    std::filesystem::path path = std::filesystem::current_path(code);
    if (!code) return path;
    error = code.message();
    return ".";
}

// /dev/null is character device 1, 3 on every Linux system.
bool IsNullDevice(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

std::string TailFromArguments(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}
}  // namespace

HostPc::HostPc(int argc, char** argv, MachineFacts facts, Screen screen)
    : commandTail_(TailFromArguments(argc, argv)),
      terminal_(memory_, screen == Screen::Terminal),
      kind_(terminal_.Colour() ? HostDisplayKind::VgaColor : HostDisplayKind::VgaMono),
      ports_(terminal_, cmos_, graphics_),
      videoBios_(terminal_, kind_),
      dos_(memory_, "/", WorkingDirectory(workingDirectoryError_), commandTail_),
      // The display presents the text screen, or the picture in graphics mode.
      pc_{memory_, ports_,   cpu_,      videoBios_,   graphics_,       ChooseKeyboard(screen),
          dos_,    drivers_, graphics_, errorOutput_, standardOutput_, libraries_} {
    pc_.standardOutputIsTerminal = terminal_.OutputIsTerminal();
    pc_.screenSeen = pc_.standardOutputIsTerminal;
    pc_.standardOutputDiscarded = !pc_.standardOutputIsTerminal && IsNullDevice(STDOUT_FILENO);
    memory_.WriteByte(BiosDataSegment, CrtPortOffset, kind_ == HostDisplayKind::VgaMono ? 0xB4 : 0xD4);
    memory_.WriteWord(BiosDataSegment, VideoPageLengthOffset, 4096);
    // The text screen starts blank, as the programs would find a cleared
    // one; one nobody sees is left as it is, untouched.
    const uint16_t segment = kind_ == HostDisplayKind::VgaMono ? MonoTextSegment : ColorTextSegment;
    if (pc_.screenSeen) memory_.FillCells(segment, 0, 0x0720, false, 2000);
    if (facts == MachineFacts::Equipment) {
        memory_.WriteWord(BiosDataSegment, EquipmentWordOffset, HostEquipmentWord());
    }
    dos_.SetBellOutput([this] { terminal_.Bell(); });
}

Keyboard& HostPc::ChooseKeyboard(Screen screen) {
    // A terminal that cannot show the screen ends the run before the
    // keyboard's modes change; a run of text only reads no key, whatever
    // standard input is.
    if (!terminal_.Problem().empty() || screen == Screen::TextOnly) return unseenKeyboard_;
    if (!terminal_.OutputIsTerminal() && ::isatty(STDIN_FILENO) != 0) return unseenKeyboard_;
    return keyboard_.emplace(terminal_);
}

HostPc::~HostPc() {
    dos_.RunExitRoutines();
    terminal_.Restore();
}

int RunOnHost(std::string_view program, const std::function<int(std::string& failure)>& body) {
    constexpr int failureStatus = 1;
    std::string failure;
    int status = failureStatus;
    try {
        status = body(failure);
    } catch (const std::exception& error) {
        failure = error.what();
        status = failureStatus;
    } catch (...) {
        failure = "unexpected failure";
        status = failureStatus;
    }
    if (failure.empty()) return status;
    HostErrorOutput().Write(std::string(program) + ": " + failure + "\n");
    return status == 0 ? failureStatus : status;
}

}  // namespace vantrel
