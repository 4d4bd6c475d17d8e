// The processor as the programs see it: the maskable interrupt flag (CLI/STI).
#pragma once

namespace vantrel {

class Cpu {
public:
    virtual ~Cpu() = default;
    virtual void DisableInterrupts() = 0;  // CLI
    virtual void EnableInterrupts() = 0;   // STI
    virtual bool InterruptsEnabled() const = 0;
};

}  // namespace vantrel
