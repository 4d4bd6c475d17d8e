// The tests are a dynamically linked program like vnsys: the host face's
// libraries (libtinfo, libchafa, zlib) may be opened from the start.
#include "platform/host/tinfo.h"

namespace {

const bool enabled = (vantrel::EnableLibraryLoading(), true);

}  // namespace
