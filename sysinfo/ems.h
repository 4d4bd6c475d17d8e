// The EMS query: whether a LIM EMS driver is loaded, its version and its
// total and unallocated 16-kilobyte pages. It only reads.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace vantrel {

class Ems {
public:
    explicit Ems(Pc& pc) : pc_(pc) {}

    // 0 without a driver; -1 with a driver whose page frame is known; 1 when
    // the driver is there but refused to give its page frame.
    int16_t EmsInstalled();
    // a x 100 + b x 10 for version a.b (4.0 gives 400); 0 without a
    // confirmed driver or when the driver refuses.
    int16_t EmsVersion();
    // Page counts, unsigned; 0 without a confirmed driver or when it refuses.
    uint16_t EmsTotalPages();
    uint16_t EmsFreePages();

    uint16_t EmsPageFrame() const { return EmsPageFrame_; }

private:
    Pc& pc_;
    uint16_t EmsPageFrame_ = 0;
};

}  // namespace vantrel
