// Emulated CMOS memory of the real-time clock, behind ports 70h and 71h.
#pragma once

#include <cstdint>

namespace vantrel {

class EmulatedCmos {
public:
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);

private:
    uint8_t selected_ = 0;
    uint8_t bytes_[128] = {};
};

}  // namespace vantrel
