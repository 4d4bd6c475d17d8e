// Emulated I/O ports: devices attach a reader and a writer to a port; every
// write is recorded in the shared log and kept per port. The CGA's status
// register, whose timing the snow avoidance follows, is modelled here too.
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

// The CGA's status register at 3DAh: bit 0 is 1 during a horizontal or
// vertical retrace. Time passes with the reads: each retrace lasts
// RetraceReads reads, the display time after it DisplayReads reads; the
// first read falls at the start of the first retrace.
class CgaStatusRegister {
public:
    static constexpr int RetraceReads = 2;
    static constexpr int DisplayReads = 3;
    static constexpr uint8_t RetraceBit = 0x01;

    // Where the last read fell; before the first read, in no retrace.
    struct Phase {
        int64_t retrace = -1;  // which retrace, counted from 0
        bool inRetrace = false;
        // The read was the first of its retrace: the one that a program
        // waiting for bit 0 to become 1 sees first.
        bool atRetraceStart = false;
    };

    uint8_t Read();
    Phase Now() const;

private:
    int64_t reads_ = 0;
};

}  // namespace vantrel
