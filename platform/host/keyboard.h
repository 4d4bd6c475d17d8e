// The host keyboard: raw terminal input, or a key script on standard input,
// decoded into BIOS key words.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host/terminal.h"
#include "platform/keyboard.h"

namespace vantrel {

class HostKeyboard final : public Keyboard {
public:
    explicit HostKeyboard(HostTerminal& terminal);
    ~HostKeyboard() override;
    HostKeyboard(const HostKeyboard&) = delete;
    HostKeyboard& operator=(const HostKeyboard&) = delete;

    std::optional<uint16_t> PeekKey() override;
    uint16_t ReadKey() override;

private:
    HostTerminal& terminal_;
};

}  // namespace vantrel
