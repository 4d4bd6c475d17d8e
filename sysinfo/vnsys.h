// The system information program: the probes of the machine and the
// one-screen report, shown until a key is pressed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"
#include "screen/screen.h"
#include "sysinfo/ems.h"
#include "sysinfo/xms.h"

namespace vantrel {

// What the program keeps for its whole run.
struct Vnsys {
    explicit Vnsys(Pc& machine) : pc(machine), screen(machine), ems(machine), xms(machine) {}
    Pc& pc;
    TextScreen screen;
    Ems ems;
    Xms xms;
    XmsInfo xmsInfo;
    // The user's screen while the report is up, from element 1 (0 to 2025).
    std::vector<int16_t> ScreenBuffer;
};

int RunVnsys(Pc& pc);

}  // namespace vantrel
