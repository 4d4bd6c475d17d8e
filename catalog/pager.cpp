// Catalog pager (not yet built).
#include "catalog/vncat.h"

namespace vantrel {

void ShowCatalog(Vncat&) {}

}  // namespace vantrel
