// The EMS query. The driver is recognised by the device name "EMMXXXX0" at
// offset 0Ah of the segment that the vector 67h points into, compared byte
// for byte; it counts as confirmed once it has given its page frame.
#include "sysinfo/ems.h"

#include <string_view>

namespace vantrel {

namespace {
constexpr std::string_view EmsDeviceName = "EMMXXXX0";
}  // namespace

int16_t Ems::EmsInstalled() {
    if (EmsPageFrame_ != 0) return -1;
    const FarPtr vector = pc_.dos.GetVector(EmsVector);
    for (size_t i = 0; i < EmsDeviceName.size(); ++i) {
        const uint8_t byte =
            pc_.memory.ReadByte(vector.segment, static_cast<uint16_t>(EmsDeviceNameOffset + i));
        if (byte != static_cast<uint8_t>(EmsDeviceName[i])) return 0;
    }
    const EmsResult frame = pc_.drivers.EmsGetPageFrame();  // INT 67h AH=41h
    if (frame.Ah() != 0) return 1;
    EmsPageFrame_ = frame.bx;
    return -1;
}

int16_t Ems::EmsVersion() {
    if (EmsPageFrame_ == 0) return 0;
    const EmsResult version = pc_.drivers.EmsGetVersion();  // INT 67h AH=46h
    if (version.Ah() != 0) return 0;
    const int a = version.Al() >> 4;
    const int b = version.Al() & 0x0F;
    return static_cast<int16_t>((a * 10 + b) * 10);
}

uint16_t Ems::EmsTotalPages() {
    if (EmsPageFrame_ == 0) return 0;
    const EmsResult counts = pc_.drivers.EmsGetPageCounts();  // INT 67h AH=42h
    return counts.Ah() == 0 ? counts.dx : 0;
}

uint16_t Ems::EmsFreePages() {
    if (EmsPageFrame_ == 0) return 0;
    const EmsResult counts = pc_.drivers.EmsGetPageCounts();  // INT 67h AH=42h
    return counts.Ah() == 0 ? counts.bx : 0;
}

}  // namespace vantrel
