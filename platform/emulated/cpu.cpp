// Emulated processor. What each generation does with the flags register in
// real mode:
//   8086/8088  bits 12-15 always read 1; no extended flags register
//   80286      bits 12-15 always read 0; no extended flags register
//   80386      bits 12-14 (IOPL, NT) can be set, bit 15 reads 0; the
//              alignment-check bit 18 of the extended flags stays 0
//   80486      as the 80386, and bit 18 can be changed
//   later      as the 80486, and the ID bit 21 can be changed too
// Bit 1 always reads 1; bits 3 and 5 always read 0.
#include "platform/emulated/cpu.h"

#include <cstdio>

namespace vantrel {

namespace {

constexpr uint32_t ArithmeticAndControlBits = 0x0FD5;  // CF PF AF ZF SF TF IF DF OF
constexpr uint32_t IoplAndNestedTask = 0x7000;
constexpr uint32_t IdentificationBit = 0x00200000;

std::string Logged(const char* instruction, uint32_t value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%0*Xh", instruction, digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace

uint32_t EmulatedCpu::Writable() const {
    switch (model_) {
        case CpuModel::I8086:
        case CpuModel::I8088:
        case CpuModel::I80286: return ArithmeticAndControlBits;
        case CpuModel::I80386: return ArithmeticAndControlBits | IoplAndNestedTask;
        case CpuModel::I80486:
            return ArithmeticAndControlBits | IoplAndNestedTask | ExtendedFlagAlignmentCheck;
        case CpuModel::Pentium:
            return ArithmeticAndControlBits | IoplAndNestedTask | ExtendedFlagAlignmentCheck |
                   IdentificationBit;
    }
    return ArithmeticAndControlBits;
}

uint32_t EmulatedCpu::Forced() const {
    const bool early = model_ == CpuModel::I8086 || model_ == CpuModel::I8088;
    return early ? 0xF002u : 0x0002u;
}

void EmulatedCpu::SetModel(CpuModel model) {
    model_ = model;
    SetFlags(flags_);
}

void EmulatedCpu::SetFlags(uint32_t flags) { flags_ = (flags & Writable()) | Forced(); }

void EmulatedCpu::Store(uint32_t flags, uint32_t mask) {
    const bool before = InterruptsEnabled();
    const uint32_t writable = Writable() & mask;
    flags_ = (flags_ & ~writable) | (flags & writable) | Forced();
    if (before != InterruptsEnabled()) ++interruptFlagChanges_;
}

void EmulatedCpu::DisableInterrupts() {
    flags_ &= ~uint32_t{FlagInterruptEnable};
    log_.push_back("CLI");
}

void EmulatedCpu::EnableInterrupts() {
    flags_ |= FlagInterruptEnable;
    log_.push_back("STI");
}

uint16_t EmulatedCpu::ReadFlags() { return static_cast<uint16_t>(flags_ & 0xFFFF); }

void EmulatedCpu::WriteFlags(uint16_t flags) {
    log_.push_back(Logged("POPF ", flags, 4));
    Store(flags, 0xFFFF);
}

void EmulatedCpu::CheckStack() {
    ++extendedAccesses_;
    if (stackPointer_ % 4 != 0) ++misalignedAccesses_;
}

uint32_t EmulatedCpu::ReadExtendedFlags() {
    if (!HasExtendedFlags()) {
        ++invalidOpcodes_;
        log_.push_back("#UD PUSHFD");
        return ReadFlags();
    }
    CheckStack();
    return flags_;
}

void EmulatedCpu::WriteExtendedFlags(uint32_t flags) {
    if (!HasExtendedFlags()) {
        ++invalidOpcodes_;
        log_.push_back("#UD POPFD");
        return;
    }
    log_.push_back(Logged("POPFD ", flags, 8) + Logged(" SP=", stackPointer_, 4));
    CheckStack();
    Store(flags, 0xFFFFFFFF);
}

void EmulatedCpu::SetStackPointer(uint16_t stackPointer) {
    log_.push_back(Logged("MOV SP,", stackPointer, 4));
    stackPointer_ = stackPointer;
}

}  // namespace vantrel
