// The XMS query. The driver is found through the multiplex interrupt 2Fh and
// called at its far entry point. To count free handles a 1-kilobyte probe
// block is allocated and freed at once; the high memory area is requested and
// released at once; the upper memory block request asks for more than exists
// and only learns the largest block.
#include "sysinfo/xms.h"

#include <algorithm>

namespace vantrel {

namespace {

// High byte as a plain number x 100, low byte as two BCD digits.
int16_t XmsVersionNumber(uint16_t word) {
    const int high = word >> 8;
    const int low = word & 0xFF;
    return static_cast<int16_t>(high * 100 + (low >> 4) * 10 + (low & 0x0F));
}

constexpr uint16_t WholeHma = 0xFFFF;
constexpr uint16_t LargestUmbRequest = 0xFFFF;  // paragraphs

}  // namespace

Xms::Xms(Pc& pc) : pc_(pc), state_(std::make_shared<State>()) {}

int16_t Xms::XmsInstalled() {
    if (state_->XmsPresent != 0) return state_->XmsPresent;
    if (pc_.drivers.XmsInstallationCheck() != XmsInstalledAnswer) return 0;  // INT 2Fh AX=4300h
    state_->XmsEntry = pc_.drivers.XmsEntryPoint();                          // INT 2Fh AX=4310h
    Drivers& drivers = pc_.drivers;
    pc_.dos.RegisterExitRoutine([&drivers, state = state_] { XmsReleaseAll(drivers, *state); });
    state_->XmsPresent = -1;
    return -1;
}

void Xms::GetXmsInfo(XmsInfo& info) {
    if (state_->XmsPresent != -1) return;
    Drivers& drivers = pc_.drivers;
    const FarPtr entry = state_->XmsEntry;

    const XmsResult version = drivers.XmsGetVersion(entry);
    info.Version = XmsVersionNumber(version.ax);
    info.Revision = XmsVersionNumber(version.bx);

    // The driver's answer about handle 0 is no count, so without a probe
    // block there is no figure to give.
    const uint16_t probe = XmsAlloc(1);
    const XmsResult handles = drivers.XmsHandleInformation(entry, probe);
    info.FreeHandles = probe != 0 ? static_cast<int16_t>(handles.Bl() + 1) : 0;
    XmsFree(probe);

    const XmsResult memory = drivers.XmsQueryFreeMemory(entry);
    info.FreeTotalK = memory.dx;
    info.LargestFreeK = memory.ax;

    if (drivers.XmsRequestHma(entry, WholeHma).ax == 1) {
        info.HmaFree = -1;
        drivers.XmsReleaseHma(entry);
    } else {
        info.HmaFree = 0;
    }

    const XmsResult umb = drivers.XmsRequestUmb(entry, LargestUmbRequest);
    if (umb.Bl() == XmsNotImplemented || umb.Bl() == XmsNoUmbAvailable) {
        info.LargestUmbBytes = 0;
    } else {
        info.LargestUmbBytes = static_cast<int32_t>(uint32_t{umb.dx} * 16);
    }
}

uint16_t Xms::XmsAlloc(int16_t sizeK) {
    const XmsResult block = pc_.drivers.XmsAllocate(state_->XmsEntry, static_cast<uint16_t>(sizeK));
    if (block.ax != 1) return 0;
    auto& slots = state_->XmsHandles;
    const auto slot = std::find(slots.begin(), slots.end(), uint16_t{0});
    if (slot != slots.end()) *slot = block.dx;
    return block.dx;
}

void Xms::XmsFree(uint16_t handle) {
    if (pc_.drivers.XmsFreeBlock(state_->XmsEntry, handle).ax != 1) return;
    auto& slots = state_->XmsHandles;
    const auto slot = std::find(slots.begin(), slots.end(), handle);
    if (slot != slots.end()) *slot = 0;
}

void Xms::XmsReleaseAll(Drivers& drivers, const State& state) {
    for (const uint16_t handle : state.XmsHandles) {
        if (handle != 0) drivers.XmsFreeBlock(state.XmsEntry, handle);
    }
}

}  // namespace vantrel
