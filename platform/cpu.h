// The processor as the programs see it: the maskable interrupt flag (CLI/STI),
// the flags register and the 32-bit extended flags register as they are read
// and written through the stack, and the stack pointer.
#pragma once

#include <cstdint>

namespace vantrel {

// Bits of the flags register the programs look at.
constexpr uint16_t FlagInterruptEnable = 0x0200;
constexpr uint16_t FlagsHighNibble = 0xF000;  // IOPL, NT and bit 15
constexpr uint32_t ExtendedFlagAlignmentCheck = 0x00040000;

class Cpu {
public:
    virtual ~Cpu() = default;
    virtual void DisableInterrupts() = 0;  // CLI
    virtual void EnableInterrupts() = 0;   // STI
    virtual bool InterruptsEnabled() const = 0;

    // PUSHF / POP AX: the flags register as the processor lets it be read.
    virtual uint16_t ReadFlags() = 0;
    // PUSH AX / POPF: bits the processor does not let change keep their value.
    virtual void WriteFlags(uint16_t flags) = 0;
    // PUSHFD / POP EAX and PUSH EAX / POPFD, 80386 and later only.
    virtual uint32_t ReadExtendedFlags() = 0;
    virtual void WriteExtendedFlags(uint32_t flags) = 0;
    // MOV AX,SP and MOV SP,AX.
    virtual uint16_t StackPointer() const = 0;
    virtual void SetStackPointer(uint16_t stackPointer) = 0;
};

}  // namespace vantrel
