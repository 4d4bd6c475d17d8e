// The critical-error handlers a program registers with DOS: each gets a
// code address of its own, which the program sets as vector 24h; a
// critical error calls the handler that vector points at.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "platform/dos.h"
#include "platform/memory.h"

namespace vantrel {

class CriticalErrorHandlers {
public:
    // The address the handler answers at.
    FarPtr Register(CriticalErrorHandler handler) {
        const FarPtr address{HandlerSegment, static_cast<uint16_t>(0x100 + 0x10 * handlers_.size())};
        handlers_[RealModeMemory::Linear(address.segment, address.offset)] = std::move(handler);
        return address;
    }

    // Calls the handler at vector with the error and gives its action in
    // action; false when no registered handler answers there.
    bool Raise(FarPtr vector, DosError error, uint8_t& action) const {
        const auto it = handlers_.find(RealModeMemory::Linear(vector.segment, vector.offset));
        if (it == handlers_.end()) return false;
        action = it->second(error);
        return true;
    }

private:
    // Program code addresses handed out for handlers: a segment no
    // real-mode program data lives in here.
    static constexpr uint16_t HandlerSegment = 0xF000;
    std::map<uint32_t, CriticalErrorHandler> handlers_;
};

}  // namespace vantrel
