// PCX picture viewer (not yet built).
#include "catalog/vncat.h"

namespace vantrel {

void ShowPcx(Vncat&) {}

}  // namespace vantrel
