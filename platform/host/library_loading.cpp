// The loader's calls, for the dynamically linked programs. The one file that
// names dlopen: the statically linked vncat never calls EnableLibraryLoading,
// so this file, and glibc's static dlopen with its warning, stay out of it.
#include <dlfcn.h>

#include "platform/host/tinfo.h"

namespace vantrel {

void EnableLibraryLoading() { SetLibraryCalls({&::dlopen, &::dlsym, &::dlclose}); }

}  // namespace vantrel
