// Zip catalog reader (not yet built).
#include "catalog/vncat.h"

namespace vantrel {

void CatalogZip(Vncat& vn) { vn.catalog.EntryCount = 0; }

}  // namespace vantrel
