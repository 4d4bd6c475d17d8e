// EGA/VGA graphics on the host (not yet built).
#pragma once

#include <cstdint>

#include "platform/graphics.h"
#include "platform/host/terminal.h"
#include "platform/memory.h"

namespace vantrel {

class HostGraphics final : public Graphics {
public:
    HostGraphics(RealModeMemory& memory, HostTerminal& terminal) : memory_(memory), terminal_(terminal) {}
    uint8_t In(uint16_t) { return 0; }
    void Out(uint16_t, uint8_t) {}

private:
    [[maybe_unused]] RealModeMemory& memory_;
    [[maybe_unused]] HostTerminal& terminal_;
};

}  // namespace vantrel
