// Emulated EGA/VGA graphics (not yet built).
#pragma once

#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/memory.h"

namespace vantrel {

class EmulatedGraphics final : public Graphics {
public:
    EmulatedGraphics(RealModeMemory& memory, std::vector<std::string>& log) : memory_(memory), log_(log) {}

private:
    [[maybe_unused]] RealModeMemory& memory_;
    [[maybe_unused]] std::vector<std::string>& log_;
};

}  // namespace vantrel
