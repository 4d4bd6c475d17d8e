// The facts the system information program takes from the CMOS memory of the
// real-time clock: coprocessor, floppy and hard disk types, memory sizes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace vantrel {

constexpr uint16_t CmosSelectPort = 0x70;
constexpr uint16_t CmosDataPort = 0x71;

void DisableInterrupts(Pc& pc);
void EnableInterrupts(Pc& pc);
// One CMOS register (its number in the low eight bits), read with interrupts
// off from the select to the read: 0 to 255.
int16_t ReadCmos(Pc& pc, int16_t cmosRegister);
// low + high x 256 in 16 bits: a high byte of 80h or more reads as negative.
int16_t MakeWord(int16_t low, int16_t high);

// Register 14h: "installed" or "none".
std::string MathChipText(Pc& pc);
// Register 10h: drive A's type in the high four bits, drive B's in the low.
void FloppyTexts(Pc& pc, std::string& floppyA, std::string& floppyB);
// Register 12h, and 19h / 1Ah for a disk of type 15.
void HardDiskTexts(Pc& pc, std::string& hardDisk1, std::string& hardDisk2);
// Registers 15h-16h and 17h-18h, in kilobytes, taken as unsigned 16-bit
// values so that 32768 K and more do not read as negative.
void MemorySizes(Pc& pc, uint32_t& conventionalK, uint32_t& extendedK);

}  // namespace vantrel
