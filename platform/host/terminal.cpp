// Placeholder terminal: draws nothing.
#include "platform/host/terminal.h"

#include <unistd.h>

namespace vantrel {

HostTerminal::HostTerminal(RealModeMemory& memory) : memory_(memory) {
    drawing_ = ::isatty(STDOUT_FILENO) != 0;
    colour_ = true;
}
HostTerminal::~HostTerminal() { Restore(); }
void HostTerminal::Present() {}
void HostTerminal::WholeScreenSaved() { alternate_ = true; }
void HostTerminal::WholeScreenRestored() { alternate_ = false; }
void HostTerminal::SetCursorVisible(bool visible) { cursorVisible_ = visible; }
void HostTerminal::Bell() {}
void HostTerminal::Restore() {}

}  // namespace vantrel
