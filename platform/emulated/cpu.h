// Emulated processor: the interrupt flag, with every change logged.
#pragma once

#include <string>
#include <vector>

#include "platform/cpu.h"

namespace vantrel {

class EmulatedCpu final : public Cpu {
public:
    explicit EmulatedCpu(std::vector<std::string>& log) : log_(log) {}
    void DisableInterrupts() override;
    void EnableInterrupts() override;
    bool InterruptsEnabled() const override { return interruptFlag_; }

private:
    std::vector<std::string>& log_;
    bool interruptFlag_ = true;
};

}  // namespace vantrel
