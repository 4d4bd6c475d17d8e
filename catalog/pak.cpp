// Pak catalog reader (not yet built).
#include "catalog/vncat.h"

namespace vantrel {

void CatalogPak(Vncat& vn) { vn.catalog.EntryCount = 0; }

}  // namespace vantrel
