// Placeholder keyboard: every wait ends with Esc.
#include "platform/host/keyboard.h"

namespace vantrel {

HostKeyboard::HostKeyboard(HostTerminal& terminal) : terminal_(terminal) {}
HostKeyboard::~HostKeyboard() = default;
std::optional<uint16_t> HostKeyboard::PeekKey() { return std::nullopt; }
uint16_t HostKeyboard::ReadKey() { return KeyEsc; }

}  // namespace vantrel
