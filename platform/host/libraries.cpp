#include "platform/host/libraries.h"

#include "platform/host/tinfo.h"

namespace vantrel {

void* HostLibraries::Open(const char* soname, const char* package, std::string& problem) {
    return OpenLibraryLean(soname, package, problem);
}

void* HostLibraries::Symbol(void* handle, const char* name) { return LibrarySymbol(handle, name); }

}  // namespace vantrel
