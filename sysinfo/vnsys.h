// The system information program.
#pragma once

#include "platform/pc.h"

namespace vantrel {

int RunVnsys(Pc& pc);

}  // namespace vantrel
