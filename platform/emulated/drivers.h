// Emulated memory manager drivers.
#pragma once

#include "platform/drivers.h"

namespace vantrel {

class EmulatedDrivers final : public Drivers {
public:
    void Int67(Registers& regs) override;
    void Int2F(Registers& regs) override;
    void CallXms(Registers& regs) override;
};

}  // namespace vantrel
