// The host's CMOS memory: the bytes a PC with the host's drives, coprocessor
// and memory would keep. Writes to the data port change nothing.
#include "platform/host/cmos.h"

#include "platform/host/host_facts.h"

namespace vantrel {

uint8_t HostCmos::In(uint16_t port) {
    if (port != 0x71) return 0xFF;
    if (!bytes_) bytes_ = HostCmosBytes(root_);
    return (*bytes_)[selected_ & 0x7F];
}

void HostCmos::Out(uint16_t port, uint8_t value) {
    if (port == 0x70) selected_ = value;
}

}  // namespace vantrel
