// System information program (not yet built).
#include "sysinfo/vnsys.h"

namespace vantrel {

int RunVnsys(Pc&) { return 0; }

}  // namespace vantrel
