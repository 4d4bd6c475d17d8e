// The host processor: of the 80486 class or later.
#pragma once

#include "platform/cpu.h"

namespace vantrel {

class HostCpu final : public Cpu {
public:
    // Single-threaded: the interrupt flag is bookkeeping only.
    void DisableInterrupts() override { interruptFlag_ = false; }
    void EnableInterrupts() override { interruptFlag_ = true; }
    bool InterruptsEnabled() const override { return interruptFlag_; }

private:
    bool interruptFlag_ = true;
};

}  // namespace vantrel
