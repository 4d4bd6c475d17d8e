// No expanded or extended memory manager on the host.
#pragma once

#include "platform/drivers.h"

namespace vantrel {

class HostDrivers final : public Drivers {
public:
    // No expanded or extended memory manager on the host.
    void Int67(Registers& regs) override { regs.SetAh(0x80); }
    void Int2F(Registers& regs) override { regs.SetAl(0x00); }
    void CallXms(Registers& regs) override { regs.ax = 0; }
};

}  // namespace vantrel
