// Emulated memory manager drivers: none installed.
#include "platform/emulated/emulated_pc.h"

namespace vantrel {

void EmulatedDrivers::Int67(Registers& regs) { regs.SetAh(0x80); }
void EmulatedDrivers::Int2F(Registers& regs) { regs.SetAl(0x00); }
void EmulatedDrivers::CallXms(Registers& regs) { regs.ax = 0; regs.bx = static_cast<uint16_t>((regs.bx & 0xFF00) | 0x80); }

}  // namespace vantrel
