// Arc catalog reader (not yet built).
#include "catalog/vncat.h"

namespace vantrel {

void CatalogArc(Vncat& vn) { vn.catalog.EntryCount = 0; }

}  // namespace vantrel
