// Memory manager drivers and the processor's flags register, reached through
// interrupts 67h (EMS), 2Fh (XMS) and PUSHF/POPF.
#pragma once

#include <cstdint>

namespace vantrel {

// Registers as a driver call sees and answers them.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, ds = 0;
    bool carry = false;
    uint8_t Ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t Al() const { return static_cast<uint8_t>(ax & 0xFF); }
    uint8_t Bl() const { return static_cast<uint8_t>(bx & 0xFF); }
    void SetAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | v << 8); }
    void SetAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

class Drivers {
public:
    virtual ~Drivers() = default;
    virtual void Int67(Registers& regs) = 0;       // EMS
    virtual void Int2F(Registers& regs) = 0;       // multiplex (XMS detection)
    virtual void CallXms(Registers& regs) = 0;     // far call to the XMS entry point
};

}  // namespace vantrel
