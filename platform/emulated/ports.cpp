// Emulated I/O ports: devices attach readers and writers; every write is
// kept. The CGA status register counts time in reads.
#include "platform/emulated/ports.h"

#include <cstdio>

namespace vantrel {

// Routes port reads and writes to attached handlers while counting the reads and keeping the
// written values per port, whether or not a handler exists. A port without a reader answers FFh.
// The CGA status register derives its retrace phase from the number of its own reads.
uint8_t EmulatedPorts::In(uint16_t port) {
    ++reads_[port];
    const auto it = readers_.find(port);
    return it == readers_.end() ? 0xFF : it->second();
}

void EmulatedPorts::Out(uint16_t port, uint8_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "OUT %03Xh,%02Xh", port, value);
    log_.push_back(text);
    written_[port].push_back(value);
    const auto it = writers_.find(port);
    if (it != writers_.end()) it->second(value);
}

void EmulatedPorts::Attach(uint16_t port, Reader reader, Writer writer) {
    // An empty handler leaves the one already attached in place, so the two directions can be
    // attached separately.
    if (reader) readers_[port] = std::move(reader);
    if (writer) writers_[port] = std::move(writer);
}

int EmulatedPorts::ReadCount(uint16_t port) const {
    const auto it = reads_.find(port);
    return it == reads_.end() ? 0 : it->second;
}

std::vector<uint8_t> EmulatedPorts::Written(uint16_t port) const {
    const auto it = written_.find(port);
    return it == written_.end() ? std::vector<uint8_t>{} : it->second;
}

uint8_t CgaStatusRegister::Read() {
    ++reads_;
    return Now().inRetrace ? RetraceBit : uint8_t{0};
}

CgaStatusRegister::Phase CgaStatusRegister::Now() const {
    if (reads_ == 0) return {};
    const int64_t last = reads_ - 1;
    // Each cycle starts with RetraceReads reads in retrace, followed by DisplayReads outside it.
    // The first read has position 0, and read RetraceReads + 1 is the first to find the bit clear.
    const int64_t position = last % (RetraceReads + DisplayReads);
    return {last / (RetraceReads + DisplayReads), position < RetraceReads, position == 0};
}

}  // namespace vantrel
