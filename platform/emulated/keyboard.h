// Emulated keyboard BIOS (interrupt 16h): keys typed ahead into the buffer,
// keys that come only once the program waits, and the waits counted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace vantrel {

class EmulatedKeyboard final : public Keyboard {
public:
    explicit EmulatedKeyboard(std::vector<std::string>& log) : log_(log) {}
    std::optional<uint16_t> PeekKey() override;
    uint16_t ReadKey() override;
    // Keys already waiting in the BIOS buffer.
    void TypeAhead(std::vector<uint16_t> keys);
    // Keys that arrive only once the program waits for one, one per wait.
    void TypeLater(std::vector<uint16_t> keys);
    // Called when a program waits (before a later key is delivered).
    void OnWait(std::function<void()> hook) { onWait_ = std::move(hook); }
    // Waits that found no key left and got Esc.
    int ExhaustedWaits() const { return exhausted_; }
    int Waits() const { return waits_; }

private:
    std::vector<std::string>& log_;
    std::deque<uint16_t> buffer_;
    std::deque<uint16_t> later_;
    std::function<void()> onWait_;
    int exhausted_ = 0;
    int waits_ = 0;
};

}  // namespace vantrel
