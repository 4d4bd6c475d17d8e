// Terminfo lookups for the host graphics.
#include "platform/host/terminfo_text.h"

#include "platform/host/tinfo.h"

namespace vantrel {

std::string TerminfoString(const char* capability) {
    const Tinfo* tinfo = LoadedTinfo();
    if (tinfo == nullptr || !tinfo->Described()) return {};
    const char* text = tinfo->tigetstr(capability);
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
    return text;
}

int TerminfoNumber(const char* capability) {
    const Tinfo* tinfo = LoadedTinfo();
    if (tinfo == nullptr || !tinfo->Described()) return -1;
    const int number = tinfo->tigetnum(capability);
    return number < 0 ? -1 : number;
}

std::string TerminfoHome() {
    std::string home = TerminfoString("home");
    if (!home.empty()) return home;
    const std::string cup = TerminfoString("cup");
    if (cup.empty()) return {};
    const char* moved = LoadedTinfo()->tiparm(cup.c_str(), 0, 0);
    return moved != nullptr ? std::string(moved) : std::string();
}

}  // namespace vantrel
