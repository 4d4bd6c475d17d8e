// Emulated processor: the interrupt flag, with every change logged.
#include "platform/emulated/emulated_pc.h"

namespace vantrel {

void EmulatedCpu::DisableInterrupts() {
    interruptFlag_ = false;
    log_.push_back("CLI");
}

void EmulatedCpu::EnableInterrupts() {
    interruptFlag_ = true;
    log_.push_back("STI");
}

}  // namespace vantrel
