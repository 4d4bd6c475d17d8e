// The key parser: plain bytes, UTF-8, the xterm and VT escape sequences and
// the terminal description's own key strings.
#include "platform/host/key_parser.h"

#include <array>

#include "platform/host/cp437.h"

namespace vantrel {

namespace {

constexpr uint8_t Esc = 0x1B;

// Scan codes of the keys with no character.
constexpr uint8_t ScanF1 = 0x3B;
constexpr uint8_t ScanF11 = 0x85;
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanPgUp = 0x49;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanEnd = 0x4F;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanPgDn = 0x51;
constexpr uint8_t ScanInsert = 0x52;
constexpr uint8_t ScanDelete = 0x53;

// Scan code of the US keyboard key for each printable character.
constexpr std::array<uint8_t, 0x60> PrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // 20h
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 30h
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 40h
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 50h
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 60h
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,  // 70h
};

uint16_t Extended(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

enum class Modifier { None, Shift, Alt, Control };

// The xterm modifier parameter (1 + shift 1, alt 2, control 4) as the one
// the PC reports.
Modifier ModifierOf(int parameter) {
    const int bits = parameter - 1;
    if (bits <= 0) return Modifier::None;
    if (bits & 4) return Modifier::Control;
    if (bits & 2) return Modifier::Alt;
    return Modifier::Shift;
}

// F1 to F12 (index 0 to 11) with a modifier.
uint16_t FunctionKey(int index, Modifier modifier) {
    if (index >= 10) {
        const int pair = index - 10;
        switch (modifier) {
            case Modifier::Shift: return Extended(static_cast<uint8_t>(0x87 + pair));
            case Modifier::Control: return Extended(static_cast<uint8_t>(0x89 + pair));
            case Modifier::Alt: return Extended(static_cast<uint8_t>(0x8B + pair));
            case Modifier::None: break;
        }
        return Extended(static_cast<uint8_t>(ScanF11 + pair));
    }
    switch (modifier) {
        case Modifier::Shift: return Extended(static_cast<uint8_t>(0x54 + index));
        case Modifier::Control: return Extended(static_cast<uint8_t>(0x5E + index));
        case Modifier::Alt: return Extended(static_cast<uint8_t>(0x68 + index));
        case Modifier::None: break;
    }
    return Extended(static_cast<uint8_t>(ScanF1 + index));
}

// A cursor key with a modifier: control and alt have codes of their own.
uint16_t CursorKey(uint8_t scan, Modifier modifier) {
    struct Codes {
        uint8_t scan, control, alt;
    };
    static constexpr std::array<Codes, 10> table = {{
        {ScanHome, 0x77, 0x97},
        {ScanUp, 0x8D, 0x98},
        {ScanPgUp, 0x84, 0x99},
        {ScanLeft, 0x73, 0x9B},
        {ScanRight, 0x74, 0x9D},
        {ScanEnd, 0x75, 0x9F},
        {ScanDown, 0x91, 0xA0},
        {ScanPgDn, 0x76, 0xA1},
        {ScanInsert, 0x92, 0xA2},
        {ScanDelete, 0x93, 0xA3},
    }};
    for (const Codes& codes : table) {
        if (codes.scan != scan) continue;
        if (modifier == Modifier::Control) return Extended(codes.control);
        if (modifier == Modifier::Alt) return Extended(codes.alt);
    }
    return Extended(scan);
}

// The key of a final byte that names it alone: ESC [ A, ESC O P, ESC [ 1;5 A.
uint16_t LetterKey(uint8_t final, Modifier modifier) {
    switch (final) {
        case 'A': return CursorKey(ScanUp, modifier);
        case 'B': return CursorKey(ScanDown, modifier);
        case 'C': return CursorKey(ScanRight, modifier);
        case 'D': return CursorKey(ScanLeft, modifier);
        case 'H': return CursorKey(ScanHome, modifier);
        case 'F': return CursorKey(ScanEnd, modifier);
        case 'P':
        case 'Q':
        case 'R':
        case 'S': return FunctionKey(final - 'P', modifier);
        default: return 0;
    }
}

// The key of ESC [ n ~.
uint16_t TildeKey(int number, Modifier modifier) {
    switch (number) {
        case 1:
        case 7: return CursorKey(ScanHome, modifier);
        case 2: return CursorKey(ScanInsert, modifier);
        case 3: return CursorKey(ScanDelete, modifier);
        case 4:
        case 8: return CursorKey(ScanEnd, modifier);
        case 5: return CursorKey(ScanPgUp, modifier);
        case 6: return CursorKey(ScanPgDn, modifier);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return FunctionKey(number - 11, modifier);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return FunctionKey(number - 12, modifier);
        case 23:
        case 24: return FunctionKey(number - 13, modifier);
        default: return 0;
    }
}

// Length of the UTF-8 sequence a lead byte starts, 0 when it starts none.
size_t Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

int EscapeWaitFromSetting(const char* value) {
    if (value == nullptr || *value == '\0') return KeyParser::DefaultEscapeWaitMs;
    int number = 0;
    for (const char* at = value; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return KeyParser::DefaultEscapeWaitMs;
        number = number * 10 + (*at - '0');
        if (number > 10000) return KeyParser::DefaultEscapeWaitMs;
    }
    return number;
}

uint16_t KeyOfByte(uint8_t byte) {
    switch (byte) {
        case 0x00: return 0x0300;  // Ctrl+2
        case 0x08:
        case 0x7F: return 0x0E08;  // Backspace, as terminals send it
        case 0x09: return 0x0F09;
        case 0x0A:
        case 0x0D: return 0x1C0D;
        case 0x1B: return 0x011B;
        case 0x1C: return 0x2B1C;
        case 0x1D: return 0x1B1D;
        case 0x1E: return 0x071E;
        case 0x1F: return 0x0C1F;
        default: break;
    }
    if (byte < 0x20) return static_cast<uint16_t>(PrintableScan['a' + byte - 1 - 0x20] << 8 | byte);
    if (byte < 0x7F) return static_cast<uint16_t>(PrintableScan[byte - 0x20] << 8 | byte);
    return byte;  // a character of the upper half, with no key of its own
}

void KeyParser::AddKeyString(std::string_view bytes, uint16_t key) {
    if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != Esc) return;
    for (auto& [text, known] : keyStrings_) {
        if (text == bytes) {
            known = key;
            return;
        }
    }
    keyStrings_.emplace_back(bytes, key);
}

void KeyParser::Add(uint8_t byte) {
    held_ += static_cast<char>(byte);
    waitedMs_ = 0;
    Resolve(false);
}

void KeyParser::Timeout(int elapsedMs) {
    if (held_.empty()) return;
    waitedMs_ += elapsedMs;
    if (waitedMs_ >= escapeWaitMs_) Finish();
}

void KeyParser::Finish() {
    Resolve(true);
    waitedMs_ = 0;
}

uint16_t KeyParser::TakeKey() {
    const uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

// Turns held bytes into keys while they can be; final resolves a sequence
// left incomplete (by time or by the end of input).
void KeyParser::Resolve(bool final) {
    while (!held_.empty()) {
        Match match = Classify(held_);
        if (match.kind == Kind::Partial) {
            if (!final) return;
            uint16_t key = 0;
            const size_t length = LongestKeyString(held_, key);
            if (length > 0)
                match = {Kind::Key, length, key};
            else if (static_cast<uint8_t>(held_[0]) == Esc)
                match = {Kind::NotSequence};
            else
                match = {Kind::Key, 1, KeyOfByte(static_cast<uint8_t>(held_[0]))};
        }
        switch (match.kind) {
            case Kind::Key:
                keys_.push_back(match.key);
                held_.erase(0, match.length);
                break;
            case Kind::Nothing: held_.erase(0, match.length); break;
            case Kind::Unknown:
                if (unknown_ == UnknownSequence::Dropped) {
                    held_.erase(0, match.length);
                    break;
                }
                [[fallthrough]];
            case Kind::NotSequence:
                keys_.push_back(KeyOfByte(Esc));
                held_.erase(0, 1);
                break;
            case Kind::Partial: break;
        }
    }
}

size_t KeyParser::LongestKeyString(std::string_view bytes, uint16_t& key) const {
    size_t longest = 0;
    for (const auto& [text, known] : keyStrings_) {
        if (text.size() > longest && bytes.starts_with(text)) {
            longest = text.size();
            key = known;
        }
    }
    return longest;
}

KeyParser::Match KeyParser::Classify(std::string_view bytes) const {
    if (static_cast<uint8_t>(bytes[0]) != Esc) return ClassifyPlain(bytes);
    // The terminal's own strings first; one still growing waits.
    for (const auto& entry : keyStrings_) {
        if (entry.first.size() > bytes.size() && entry.first.starts_with(bytes)) return {Kind::Partial};
    }
    uint16_t key = 0;
    if (const size_t length = LongestKeyString(bytes, key); length > 0) return {Kind::Key, length, key};
    if (bytes.size() < 2) return {Kind::Partial};
    if (bytes[1] == '[') return ClassifyCsi(bytes);
    if (bytes[1] == 'O') return ClassifySs3(bytes);
    if (bytes[1] == ']' && unknown_ == UnknownSequence::Dropped) return ClassifyStringReport(bytes);
    return {Kind::NotSequence};
}

// ESC ] ... BEL or ESC \: a terminal's answer to a colour query that came
// after it was waited for. Nothing of it is a key.
KeyParser::Match KeyParser::ClassifyStringReport(std::string_view bytes) const {
    for (size_t at = 2; at < bytes.size(); ++at) {
        const auto byte = static_cast<uint8_t>(bytes[at]);
        if (byte == 0x07) return {Kind::Unknown, at + 1};
        if (byte == Esc) {
            if (at + 1 >= bytes.size()) return {Kind::Partial};
            if (bytes[at + 1] == '\\') return {Kind::Unknown, at + 2};
            return {Kind::NotSequence};
        }
        if (byte < 0x20 || at >= LongestStringReport) return {Kind::NotSequence};
    }
    return {Kind::Partial};
}

KeyParser::Match KeyParser::ClassifyPlain(std::string_view bytes) const {
    const auto lead = static_cast<uint8_t>(bytes[0]);
    if (lead < 0x80) return {Kind::Key, 1, KeyOfByte(lead)};
    const size_t length = Utf8Length(lead);
    if (length == 0) return {Kind::Key, 1, KeyOfByte(lead)};
    char32_t character = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return {Kind::Partial};
        const auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) return {Kind::Key, 1, KeyOfByte(lead)};
        character = character << 6 | (next & 0x3F);
    }
    // A character typed in UTF-8 is its code page 437 code, when it has one.
    if (const auto code = Cp437FromUnicode(character)) return {Kind::Key, length, *code};
    return {Kind::Nothing, length};
}

// ESC [ parameters intermediates final, as ECMA-48 writes a control sequence.
KeyParser::Match KeyParser::ClassifyCsi(std::string_view bytes) const {
    size_t at = 2;
    while (at < bytes.size() && static_cast<uint8_t>(bytes[at]) >= 0x30 &&
           static_cast<uint8_t>(bytes[at]) <= 0x3F)
        ++at;
    const size_t parametersEnd = at;
    while (at < bytes.size() && static_cast<uint8_t>(bytes[at]) >= 0x20 &&
           static_cast<uint8_t>(bytes[at]) <= 0x2F)
        ++at;
    if (at >= bytes.size()) return {Kind::Partial};
    const auto final = static_cast<uint8_t>(bytes[at]);
    if (final < 0x40 || final > 0x7E) return {Kind::NotSequence};
    const size_t length = at + 1;
    if (parametersEnd != at) return {Kind::Unknown, length};

    // Up to two numbers separated by ';': the key and the modifier.
    std::array<int, 2> numbers = {-1, -1};
    size_t count = 0;
    for (size_t i = 2; i < parametersEnd; ++i) {
        const char c = bytes[i];
        if (c == ';') {
            if (++count >= numbers.size()) return {Kind::Unknown, length};
        } else if (c >= '0' && c <= '9') {
            int& number = numbers[count];
            number = (number < 0 ? 0 : number) * 10 + (c - '0');
            if (number > 9999) return {Kind::Unknown, length};
        } else {
            return {Kind::Unknown, length};
        }
    }
    const Modifier modifier = ModifierOf(numbers[1]);
    uint16_t key = 0;
    if (final == '~')
        key = TildeKey(numbers[0], modifier);
    else if (final == 'Z' && parametersEnd == 2)
        key = 0x0F00;  // Shift+Tab
    else if (numbers[0] <= 1)
        key = LetterKey(final, modifier);
    if (key == 0) return {Kind::Unknown, length};
    return {Kind::Key, length, key};
}

// ESC O final: the cursor and function keys in the terminal's application
// mode.
KeyParser::Match KeyParser::ClassifySs3(std::string_view bytes) const {
    if (bytes.size() < 3) return {Kind::Partial};
    const auto final = static_cast<uint8_t>(bytes[2]);
    if (final < 0x40 || final > 0x7E) return {Kind::NotSequence};
    if (final == 'M') return {Kind::Key, 3, KeyOfByte(0x0D)};  // keypad Enter
    const uint16_t key = LetterKey(final, Modifier::None);
    if (key == 0) return {Kind::Unknown, 3};
    return {Kind::Key, 3, key};
}

}  // namespace vantrel
