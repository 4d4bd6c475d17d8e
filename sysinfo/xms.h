// The XMS query: whether an extended memory manager is loaded, and the
// XmsInfo record of its version, handles, free memory, high memory area and
// largest upper memory block. Blocks it allocates are kept in a handle table
// that a routine run at program end empties.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/pc.h"

namespace vantrel {

struct XmsInfo {
    int16_t Version = 0;      // 0300h gives 300
    int16_t Revision = 0;     // 0209h gives 209
    int16_t FreeHandles = 0;  // with the probe block held, plus the probe block; 0 without one
    // Kilobytes, as the driver's unsigned 16-bit figures.
    uint32_t FreeTotalK = 0;
    uint32_t LargestFreeK = 0;
    int16_t HmaFree = 0;  // -1 when the high memory area could be had
    int32_t LargestUmbBytes = 0;
};

constexpr size_t XmsHandleSlots = 32;

class Xms {
public:
    explicit Xms(Pc& pc);

    // -1 when an XMS driver is present (found once, and the exit routine
    // registered then), 0 when not.
    int16_t XmsInstalled();
    // Fills info when the driver is present; leaves it untouched otherwise.
    void GetXmsInfo(XmsInfo& info);
    // The new block's handle, recorded in the table; 0 when the driver refuses.
    uint16_t XmsAlloc(int16_t sizeK);
    // On success the handle leaves the table; on failure it stays for the
    // exit routine to try again.
    void XmsFree(uint16_t handle);

    const std::array<uint16_t, XmsHandleSlots>& XmsHandles() const { return state_->XmsHandles; }
    FarPtr XmsEntry() const { return state_->XmsEntry; }

private:
    // Shared with the exit routine, which can run after this object is gone.
    struct State {
        int16_t XmsPresent = 0;
        FarPtr XmsEntry;
        std::array<uint16_t, XmsHandleSlots> XmsHandles{};
    };
    // The exit routine: frees every handle still in the table; the driver's
    // answers are ignored.
    static void XmsReleaseAll(Drivers& drivers, const State& state);

    Pc& pc_;
    std::shared_ptr<State> state_;
};

}  // namespace vantrel
