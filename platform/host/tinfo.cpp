// Opening libtinfo, and other libraries, with the loader's calls that
// EnableLibraryLoading hands in.
#include "platform/host/tinfo.h"

#include <dlfcn.h>

#include <optional>

namespace vantrel {

namespace {

bool opened = false;
std::optional<LibraryCalls> loader;
Tinfo library;
std::string problemText;

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(LibrarySymbol(handle, name));
    return function != nullptr;
}

}  // namespace

void SetLibraryCalls(const LibraryCalls& calls) { loader = calls; }

void* OpenLibrary(const char* soname, const char* package, std::string& problem) {
    if (!loader) {
        problem = std::string(soname) + " cannot be loaded by the statically linked build";
        return nullptr;
    }
    void* handle = loader->open(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) problem = std::string(soname) + " cannot be loaded (install " + package + ")";
    return handle;
}

void* LibrarySymbol(void* handle, const char* name) {
    return handle != nullptr && loader ? loader->symbol(handle, name) : nullptr;
}

void CloseLibrary(void* handle) {
    if (handle != nullptr && loader) loader->close(handle);
}

const Tinfo* LoadTinfo() {
    if (!opened) {
        opened = true;
        void* handle = OpenLibrary("libtinfo.so.6", "libtinfo6", problemText);
        Tinfo found;
        if (handle != nullptr && Find(handle, "setupterm", found.setupterm) &&
            Find(handle, "tigetstr", found.tigetstr) && Find(handle, "tigetnum", found.tigetnum) &&
            Find(handle, "tigetflag", found.tigetflag) && Find(handle, "tiparm", found.tiparm) &&
            Find(handle, "tputs", found.tputs) && Find(handle, "cur_term", found.curTerm)) {
            library = found;
        } else if (handle != nullptr) {
            problemText = "libtinfo.so.6 lacks the terminfo functions (install libtinfo6)";
        }
    }
    return library.setupterm != nullptr ? &library : nullptr;
}

const Tinfo* LoadedTinfo() { return opened && library.setupterm != nullptr ? &library : nullptr; }

std::string TinfoProblem() { return problemText; }

}  // namespace vantrel
