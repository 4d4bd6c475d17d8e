// Emulated CMOS memory: a read of port 71h gives the byte of the register last
// selected through port 70h (bit 7 there is the NMI mask, not an address bit).
#include "platform/emulated/cmos.h"

#include <cstdio>

namespace vantrel {

uint8_t EmulatedCmos::In(uint16_t port) {
    if (port != 0x71) return 0xFF;
    const uint8_t cmosRegister = selected_ & 0x7F;
    reads_.push_back(cmosRegister);
    char text[32];
    std::snprintf(text, sizeof text, "CMOS %02Xh=%02Xh", cmosRegister, bytes_[cmosRegister]);
    log_.push_back(text);
    return bytes_[cmosRegister];
}

void EmulatedCmos::Out(uint16_t port, uint8_t value) {
    if (port == 0x70) selected_ = value;
    if (port == 0x71) {
        ++dataWrites_;
        bytes_[selected_ & 0x7F] = value;
    }
}

}  // namespace vantrel
