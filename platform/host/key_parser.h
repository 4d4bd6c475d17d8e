// Bytes from a terminal or a key script turned into BIOS key words (scan
// code << 8 | character), the way the PC's keyboard BIOS reports keys.
// Pure: it is fed bytes and the time that passed, and never reads anything.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// What an escape sequence of proper form that names no key stands for.
enum class UnknownSequence {
    Dropped,     // a terminal's report or a key the PC lacks: nothing
    EscapeThen,  // Esc, and the bytes after ESC start the next key
};

class KeyParser final {
public:
    // How long an ESC, or a sequence begun, waits for the rest by default:
    // as long as tmux waits, so that a function key over ssh, mosh or a
    // serial line stays one key.
    static constexpr int DefaultEscapeWaitMs = 500;
    // The longest string report (OSC) held before it is dropped.
    static constexpr size_t LongestStringReport = 512;

    explicit KeyParser(UnknownSequence unknown = UnknownSequence::EscapeThen,
                       int escapeWaitMs = DefaultEscapeWaitMs)
        : unknown_(unknown), escapeWaitMs_(escapeWaitMs) {}

    int EscapeWaitMs() const { return escapeWaitMs_; }

    // A key string of the terminal's description (kf1, kcuu1, ...); it is
    // matched before the common forms. Strings that do not start with ESC
    // are left out: those bytes are keys of their own.
    void AddKeyString(std::string_view bytes, uint16_t key);

    void Add(uint8_t byte);
    // Time that passed with no byte; a sequence begun is resolved once
    // EscapeWaitMs() have passed since its last byte.
    void Timeout(int elapsedMs);
    // End of input: whatever is held is resolved now.
    void Finish();

    bool HasKey() const { return !keys_.empty(); }
    uint16_t FrontKey() const { return keys_.front(); }
    uint16_t TakeKey();
    // Bytes held for a sequence not yet complete.
    bool Holding() const { return !held_.empty(); }

private:
    enum class Kind { Key, Nothing, Partial, Unknown, NotSequence };
    struct Match {
        Kind kind;
        size_t length = 0;
        uint16_t key = 0;
    };

    void Resolve(bool final);
    Match Classify(std::string_view bytes) const;
    Match ClassifyPlain(std::string_view bytes) const;
    Match ClassifyCsi(std::string_view bytes) const;
    Match ClassifySs3(std::string_view bytes) const;
    Match ClassifyStringReport(std::string_view bytes) const;
    size_t LongestKeyString(std::string_view bytes, uint16_t& key) const;

    UnknownSequence unknown_;
    std::vector<std::pair<std::string, uint16_t>> keyStrings_;
    std::string held_;
    std::deque<uint16_t> keys_;
    int escapeWaitMs_;
    int waitedMs_ = 0;
};

// The wait for the rest of a key that ESCDELAY sets, in milliseconds, as
// ncurses reads it; the default for none or a value that is not a number
// from 0 to 10000.
int EscapeWaitFromSetting(const char* value);

// The key word of a single byte typed: its character with the scan code of
// the US keyboard key that makes it (Enter 1C0Dh, Backspace 0E08h, ...).
uint16_t KeyOfByte(uint8_t byte);

}  // namespace vantrel
