// Emulated keyboard BIOS: a buffer of keys typed ahead, and keys that come
// only once the program waits.
#include "platform/emulated/keyboard.h"

namespace vantrel {

std::optional<uint16_t> EmulatedKeyboard::PeekKey() {
    log_.push_back("INT 16h AH=01h");
    if (buffer_.empty()) return std::nullopt;
    return buffer_.front();
}

uint16_t EmulatedKeyboard::ReadKey() {
    log_.push_back("INT 16h AH=00h");
    if (buffer_.empty()) {
        ++waits_;
        if (onWait_) onWait_();
        if (later_.empty()) {
            ++exhausted_;
            return KeyEsc;
        }
        buffer_.push_back(later_.front());
        later_.pop_front();
    }
    const uint16_t key = buffer_.front();
    buffer_.pop_front();
    return key;
}

void EmulatedKeyboard::TypeAhead(std::vector<uint16_t> keys) {
    buffer_.insert(buffer_.end(), keys.begin(), keys.end());
}

void EmulatedKeyboard::TypeLater(std::vector<uint16_t> keys) {
    later_.insert(later_.end(), keys.begin(), keys.end());
}

}  // namespace vantrel
