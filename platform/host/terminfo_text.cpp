// Terminfo lookups for the host graphics.
#include "platform/host/terminfo_text.h"

#include <curses.h>
#include <term.h>

namespace vantrel {

std::string TerminfoString(const char* capability) {
    if (cur_term == nullptr) return {};
    const char* text = ::tigetstr(capability);
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
    return text;
}

int TerminfoNumber(const char* capability) {
    if (cur_term == nullptr) return -1;
    const int number = ::tigetnum(capability);
    return number < 0 ? -1 : number;
}

std::string TerminfoHome() {
    std::string home = TerminfoString("home");
    if (!home.empty()) return home;
    const std::string cup = TerminfoString("cup");
    if (cup.empty()) return {};
    const char* moved = ::tiparm(cup.c_str(), 0, 0);
    return moved != nullptr ? std::string(moved) : std::string();
}

}  // namespace vantrel
