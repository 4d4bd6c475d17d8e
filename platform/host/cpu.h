// The host processor as the programs see it: of the 80486 class or later.
// The process is single-threaded, so the interrupt flag is bookkeeping, and
// the flags register behaves as such a processor's does in real mode.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include "platform/cpu.h"

namespace vantrel {

class HostCpu final : public Cpu {
public:
    void DisableInterrupts() override { flags_ &= ~uint32_t{FlagInterruptEnable}; }
    void EnableInterrupts() override { flags_ |= FlagInterruptEnable; }
    bool InterruptsEnabled() const override { return (flags_ & FlagInterruptEnable) != 0; }

    uint16_t ReadFlags() override { return static_cast<uint16_t>(flags_); }
    void WriteFlags(uint16_t flags) override { Store(flags, 0xFFFF); }
    uint32_t ReadExtendedFlags() override { return flags_; }
    void WriteExtendedFlags(uint32_t flags) override { Store(flags, 0xFFFFFFFF); }
    uint16_t StackPointer() const override { return stackPointer_; }
    void SetStackPointer(uint16_t stackPointer) override { stackPointer_ = stackPointer; }

private:
    // CF PF AF ZF SF TF IF DF OF, IOPL and NT, alignment check and ID can be
    // changed; bit 1 always reads 1; bits 3, 5 and 15 always read 0.
    static constexpr uint32_t Writable = 0x00247FD5;
    static constexpr uint32_t Forced = 0x00000002;
    void Store(uint32_t flags, uint32_t mask) {
        flags_ = (flags_ & ~(Writable & mask)) | (flags & Writable & mask) | Forced;
    }

    uint32_t flags_ = 0x00000202;
    uint16_t stackPointer_ = 0xFFFE;
};

}  // namespace vantrel
