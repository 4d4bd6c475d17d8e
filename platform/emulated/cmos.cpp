// Emulated CMOS (not yet built).
#include "platform/emulated/cmos.h"

namespace vantrel {

uint8_t EmulatedCmos::In(uint16_t port) { return port == 0x71 ? bytes_[selected_ & 0x7F] : 0xFF; }
void EmulatedCmos::Out(uint16_t port, uint8_t value) {
    if (port == 0x70) selected_ = value;
}

}  // namespace vantrel
