// Host CMOS (not yet built): every register reads 0.
#include "platform/host/cmos.h"

namespace vantrel {

uint8_t HostCmos::In(uint16_t) { return 0; }
void HostCmos::Out(uint16_t port, uint8_t value) {
    if (port == 0x70) selected_ = value;
}

}  // namespace vantrel
