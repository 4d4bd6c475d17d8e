// Zoo catalog reader (not yet built).
#include "catalog/vncat.h"

namespace vantrel {

void CatalogZoo(Vncat& vn) { vn.catalog.EntryCount = 0; }

}  // namespace vantrel
