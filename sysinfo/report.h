// The report screen of the system information program.
#pragma once

#include "sysinfo/vnsys.h"
#include "sysinfo/xms.h"

namespace vantrel {

// Gathers every fact, then shows the report until a key and gives the
// user's screen back; on an 8086 or 8088 it shows nothing. info is the
// program's XmsInfo record.
void ShowSystemInfo(Vnsys& vn, XmsInfo& info);

}  // namespace vantrel
