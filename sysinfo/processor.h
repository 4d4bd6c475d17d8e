// Processor generation from the behaviour of its flags register, the DOS
// version, and the floppy, parallel and serial counts of the equipment word.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace vantrel {

// 86 (8086/8088), 286, 386 or 486 (80486 or later). The flags register, the
// extended flags register and the stack pointer are left as they were found.
int16_t GetCpuType(Pc& pc);
// Major x 100 + minor: DOS 3.30 gives 330.
int16_t GetDosVersion(Pc& pc);
// From the BIOS equipment word at 0040:0010h: floppy drives 1 to 4, parallel
// ports 0 to 3, serial ports 0 to 7.
void GetEquipment(Pc& pc, int16_t& floppies, int16_t& parallel, int16_t& serial);

}  // namespace vantrel
