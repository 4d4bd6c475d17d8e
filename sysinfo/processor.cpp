// Processor, DOS version and port counts.
//
// The processor is told apart by which flags it lets a program change: the
// 8086 and 8088 keep bits 12-15 set, the 80286 in real mode keeps them clear,
// the 80386 lets them change but not the alignment-check bit 18 of the
// extended flags, the 80486 and later let that change too. Every value
// written is built from the saved flags, so the interrupt-enable bit stays.
#include "sysinfo/processor.h"

namespace vantrel {

namespace {

// 80386 or later: 386 when the alignment-check bit cannot be flipped. The
// stack pointer is aligned to a multiple of 4 while the extended flags are
// pushed and popped, and both are put back before it returns.
int16_t AlignmentCheckProbe(Cpu& cpu) {
    const uint16_t stackPointer = cpu.StackPointer();
    cpu.SetStackPointer(static_cast<uint16_t>(stackPointer & ~3u));
    const uint32_t first = cpu.ReadExtendedFlags();
    cpu.WriteExtendedFlags(first ^ ExtendedFlagAlignmentCheck);
    const uint32_t readBack = cpu.ReadExtendedFlags();
    int16_t code = 386;
    if (readBack != first) {
        code = 486;
        cpu.WriteExtendedFlags(first);
    }
    cpu.SetStackPointer(stackPointer);
    return code;
}

}  // namespace

int16_t GetCpuType(Pc& pc) {
    Cpu& cpu = pc.cpu;
    const uint16_t saved = cpu.ReadFlags();
    int16_t code = 0;
    cpu.WriteFlags(static_cast<uint16_t>(saved & ~FlagsHighNibble));
    if ((cpu.ReadFlags() & FlagsHighNibble) == FlagsHighNibble) {
        code = 86;
    } else {
        cpu.WriteFlags(static_cast<uint16_t>(saved | FlagsHighNibble));
        code = (cpu.ReadFlags() & FlagsHighNibble) == 0 ? int16_t{286} : AlignmentCheckProbe(cpu);
    }
    cpu.WriteFlags(saved);
    return code;
}

int16_t GetDosVersion(Pc& pc) {
    const uint16_t ax = pc.dos.GetVersion().value;
    const int major = ax & 0xFF;
    const int minor = ax >> 8;
    return static_cast<int16_t>(major * 100 + minor);
}

void GetEquipment(Pc& pc, int16_t& floppies, int16_t& parallel, int16_t& serial) {
    const uint16_t word = pc.memory.ReadWord(BiosDataSegment, EquipmentWordOffset);
    floppies = static_cast<int16_t>(((word >> 6) & 3) + 1);
    parallel = static_cast<int16_t>((word >> 14) & 3);
    serial = static_cast<int16_t>((word >> 9) & 7);
}

}  // namespace vantrel
