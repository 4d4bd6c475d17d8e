// The host's CMOS memory, built from host facts, behind ports 70h and 71h.
#pragma once

#include <cstdint>

namespace vantrel {

class HostCmos {
public:
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);

private:
    uint8_t selected_ = 0;
};

}  // namespace vantrel
