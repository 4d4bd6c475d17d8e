// Emulated CMOS memory of the real-time clock, behind ports 70h (register
// select) and 71h (data): 128 bytes the test sets, and every register read
// through the data port recorded in the shared log and in order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

enum class CmosRegister : uint8_t {
    FloppyTypes = 0x10,
    HardDiskTypes = 0x12,
    Equipment = 0x14,
    BaseMemoryLow = 0x15,
    BaseMemoryHigh = 0x16,
    ExtendedMemoryLow = 0x17,
    ExtendedMemoryHigh = 0x18,
    HardDisk1ExtendedType = 0x19,
    HardDisk2ExtendedType = 0x1A,
};

class EmulatedCmos {
public:
    explicit EmulatedCmos(std::vector<std::string>& log) : log_(log) {}
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);

    void Set(CmosRegister cmosRegister, uint8_t value) { Set(static_cast<uint8_t>(cmosRegister), value); }
    void Set(uint8_t cmosRegister, uint8_t value) { bytes_[cmosRegister & 0x7F] = value; }
    uint8_t Get(uint8_t cmosRegister) const { return bytes_[cmosRegister & 0x7F]; }
    // Register numbers in the order they were read through port 71h.
    const std::vector<uint8_t>& Reads() const { return reads_; }
    // Bytes written through port 71h.
    int DataWrites() const { return dataWrites_; }

private:
    std::vector<std::string>& log_;
    uint8_t selected_ = 0;
    std::array<uint8_t, 128> bytes_{};
    std::vector<uint8_t> reads_;
    int dataWrites_ = 0;
};

}  // namespace vantrel
