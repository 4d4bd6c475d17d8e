// Emulated processor: one of the 8086 to 80486 (or later) generations, told
// apart by how its flags register behaves; the interrupt flag, every flags
// register write and every change of the stack pointer are logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cpu.h"

namespace vantrel {

enum class CpuModel { I8086, I8088, I80286, I80386, I80486, Pentium };

class EmulatedCpu final : public Cpu {
public:
    explicit EmulatedCpu(std::vector<std::string>& log) : log_(log) {}

    void DisableInterrupts() override;
    void EnableInterrupts() override;
    bool InterruptsEnabled() const override { return (flags_ & FlagInterruptEnable) != 0; }

    uint16_t ReadFlags() override;
    void WriteFlags(uint16_t flags) override;
    uint32_t ReadExtendedFlags() override;
    void WriteExtendedFlags(uint32_t flags) override;
    uint16_t StackPointer() const override { return stackPointer_; }
    void SetStackPointer(uint16_t stackPointer) override;

    // The processor the machine has; its flags start as the test sets them.
    void SetModel(CpuModel model);
    CpuModel Model() const { return model_; }
    // The whole (extended) flags register as a program finds it, with the
    // bits this model fixes forced to their values.
    void SetFlags(uint32_t flags);
    uint32_t Flags() const { return flags_; }

    // Extended flags pushed or popped while the stack pointer was not a
    // multiple of 4.
    int MisalignedStackAccesses() const { return misalignedAccesses_; }
    int ExtendedFlagsAccesses() const { return extendedAccesses_; }
    // PUSHFD/POPFD on a processor that has no extended flags register.
    int InvalidOpcodes() const { return invalidOpcodes_; }
    // Writes of the flags register that switched the interrupt flag.
    int InterruptFlagChangesByPopf() const { return interruptFlagChanges_; }

private:
    uint32_t Writable() const;
    uint32_t Forced() const;
    bool HasExtendedFlags() const { return model_ >= CpuModel::I80386; }
    void Store(uint32_t flags, uint32_t mask);
    void CheckStack();

    std::vector<std::string>& log_;
    CpuModel model_ = CpuModel::I80486;
    uint32_t flags_ = 0x00000202;
    uint16_t stackPointer_ = 0xFFFE;
    int misalignedAccesses_ = 0;
    int extendedAccesses_ = 0;
    int invalidOpcodes_ = 0;
    int interruptFlagChanges_ = 0;
};

}  // namespace vantrel
