// The PC's I/O port space (IN and OUT instructions).
#pragma once

#include <cstdint>

namespace vantrel {

class Ports {
public:
    virtual ~Ports() = default;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
};

}  // namespace vantrel
