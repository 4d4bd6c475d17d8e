// Opening libtinfo with dlopen.
#include "platform/host/tinfo.h"

#include <dlfcn.h>

namespace vantrel {

namespace {

bool opened = false;
Tinfo library;

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

}  // namespace

const Tinfo* LoadTinfo() {
    if (!opened) {
        opened = true;
        void* handle = ::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        Tinfo found;
        if (handle != nullptr && Find(handle, "setupterm", found.setupterm) &&
            Find(handle, "tigetstr", found.tigetstr) && Find(handle, "tigetnum", found.tigetnum) &&
            Find(handle, "tigetflag", found.tigetflag) && Find(handle, "tiparm", found.tiparm) &&
            Find(handle, "tputs", found.tputs) && Find(handle, "cur_term", found.curTerm)) {
            library = found;
        }
    }
    return library.setupterm != nullptr ? &library : nullptr;
}

const Tinfo* LoadedTinfo() { return opened && library.setupterm != nullptr ? &library : nullptr; }

}  // namespace vantrel
