// CMOS facts: the register pair 70h/71h read with interrupts off, and the
// decoding of registers 10h, 12h, 14h-1Ah into the report's texts and sizes.
#include "sysinfo/cmos_facts.h"

#include "screen/number_text.h"

namespace vantrel {

namespace {

constexpr int16_t FloppyTypesRegister = 0x10;
constexpr int16_t HardDiskTypesRegister = 0x12;
constexpr int16_t EquipmentRegister = 0x14;
constexpr int16_t BaseMemoryLowRegister = 0x15;
constexpr int16_t BaseMemoryHighRegister = 0x16;
constexpr int16_t ExtendedMemoryLowRegister = 0x17;
constexpr int16_t ExtendedMemoryHighRegister = 0x18;
constexpr int16_t HardDisk1ExtendedRegister = 0x19;
constexpr int16_t HardDisk2ExtendedRegister = 0x1A;
// The highest value four bits can hold; it says that the real type number is in the disk's
// extended register.
constexpr int HardDiskTypeExtended = 15;

std::string FloppyTypeText(int type) {
    switch (type) {
        case 0: return "Not installed";
        case 1: return "5-1/4 inch 360 K";
        case 2: return "5-1/4 inch 1.20 MB";
        case 3: return "3-1/2 inch 720 K";
        case 4: return "3-1/2 inch 1.44 MB";
        case 5: return "3-1/2 inch 2.88 MB";
        default: return "Unknown drive type.";
    }
}

// NumberText brings its own leading blank, so type 2 reads "Type" and "2" with two blanks between.
// The extended register is read only for type 15.
std::string HardDiskText(Pc& pc, int type, int16_t extendedRegister) {
    if (type == 0) return "Not installed";
    if (type == HardDiskTypeExtended) return "Extended type " + NumberText(ReadCmos(pc, extendedRegister));
    return "Type " + NumberText(type);
}

}  // namespace

void DisableInterrupts(Pc& pc) { pc.cpu.DisableInterrupts(); }

void EnableInterrupts(Pc& pc) { pc.cpu.EnableInterrupts(); }

// The chip remembers one selected register, so a handler selecting another between the two port
// accesses would make the read return the wrong byte. Interrupts are on afterwards whatever they
// were before, so a caller cannot keep them off across this call.
int16_t ReadCmos(Pc& pc, int16_t cmosRegister) {
    DisableInterrupts(pc);
    pc.ports.Out(CmosSelectPort, static_cast<uint8_t>(cmosRegister & 0xFF));
    const uint8_t value = pc.ports.In(CmosDataPort);
    EnableInterrupts(pc);
    return value;
}

int16_t MakeWord(int16_t low, int16_t high) {
    return static_cast<int16_t>(static_cast<uint16_t>(low + high * 256));
}

// Only bit 1 of the equipment byte counts.
std::string MathChipText(Pc& pc) { return (ReadCmos(pc, EquipmentRegister) & 2) != 0 ? "installed" : "none"; }

void FloppyTexts(Pc& pc, std::string& floppyA, std::string& floppyB) {
    const int16_t types = ReadCmos(pc, FloppyTypesRegister);
    // The byte is 0 to 255, so the division yields the high four bits: 42h gives 4 for drive A and
    // 2 for drive B.
    floppyA = FloppyTypeText(types / 16);
    floppyB = FloppyTypeText(types & 15);
}

void HardDiskTexts(Pc& pc, std::string& hardDisk1, std::string& hardDisk2) {
    const int16_t types = ReadCmos(pc, HardDiskTypesRegister);
    hardDisk1 = HardDiskText(pc, types / 16, HardDisk1ExtendedRegister);
    hardDisk2 = HardDiskText(pc, types & 15, HardDisk2ExtendedRegister);
}

void MemorySizes(Pc& pc, uint32_t& conventionalK, uint32_t& extendedK) {
    const int16_t baseLow = ReadCmos(pc, BaseMemoryLowRegister);
    const int16_t baseHigh = ReadCmos(pc, BaseMemoryHighRegister);
    // Bytes 80h and 02h make 640. The cast drops the sign before widening: 8000h stays 32768,
    // where a direct conversion would give 4294934528.
    conventionalK = static_cast<uint16_t>(MakeWord(baseLow, baseHigh));
    const int16_t extendedLow = ReadCmos(pc, ExtendedMemoryLowRegister);
    const int16_t extendedHigh = ReadCmos(pc, ExtendedMemoryHighRegister);
    extendedK = static_cast<uint16_t>(MakeWord(extendedLow, extendedHigh));
}

}  // namespace vantrel
