// Emulated I/O ports: devices attach a reader and a writer to a port; every
// write is recorded in the shared log and kept per port.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace vantrel {

class EmulatedPorts final : public Ports {
public:
    using Reader = std::function<uint8_t()>;
    using Writer = std::function<void(uint8_t)>;
    explicit EmulatedPorts(std::vector<std::string>& log) : log_(log) {}
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;
    // Devices attach their ports here.
    void Attach(uint16_t port, Reader reader, Writer writer);
    int ReadCount(uint16_t port) const;
    // Bytes written to a port, in order.
    std::vector<uint8_t> Written(uint16_t port) const;

private:
    std::vector<std::string>& log_;
    std::map<uint16_t, Reader> readers_;
    std::map<uint16_t, Writer> writers_;
    std::map<uint16_t, int> reads_;
    std::map<uint16_t, std::vector<uint8_t>> written_;
};

}  // namespace vantrel
