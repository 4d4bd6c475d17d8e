// The whole PC as a program sees it, handed to each program's entry.
#pragma once

#include <string_view>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/drivers.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/video_bios.h"

namespace vantrel {

// Standard error of the process.
class ErrorOutput {
public:
    virtual ~ErrorOutput() = default;
    virtual void Write(std::string_view text) = 0;
};

struct Pc {
    RealModeMemory& memory;
    Ports& ports;
    Cpu& cpu;
    VideoBios& videoBios;
    Display& display;
    Keyboard& keyboard;
    Dos& dos;
    Drivers& drivers;
    Graphics& graphics;
    // Standard error of the process; a program writes its one-line failure
    // notice here once the user's screen is back.
    ErrorOutput& errorOutput;
};

}  // namespace vantrel
