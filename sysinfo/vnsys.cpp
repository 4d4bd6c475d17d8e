// Start of the system information program.
#include "sysinfo/vnsys.h"

#include "sysinfo/report.h"

namespace vantrel {

int RunVnsys(Pc& pc) {
    Vnsys vn(pc);
    ShowSystemInfo(vn, vn.xmsInfo);
    return 0;
}

}  // namespace vantrel
