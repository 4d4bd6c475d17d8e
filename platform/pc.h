// The whole PC as a program sees it, handed to each program's entry.
#pragma once

#include <string_view>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/drivers.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/libraries.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/video_bios.h"

namespace vantrel {

// Standard error of the process.
class ErrorOutput {
public:
    virtual ~ErrorOutput() = default;
    virtual void Write(std::string_view text) = 0;
    // Standard error is a terminal, where a progress line may be redrawn
    // in place.
    virtual bool IsTerminal() const { return false; }
};

// Standard output of the process, for what a program writes as text when
// it is not a terminal. The text is ASCII or code page 437, as on the
// screen; the host hands it on in the locale's character set. False when
// not all of it could be written.
class StandardOutput {
public:
    virtual ~StandardOutput() = default;
    virtual bool Write(std::string_view text) = 0;
    // The locale's character set is UTF-8, so text may go out in UTF-8.
    virtual bool TakesUtf8() const = 0;
    // Text in UTF-8 with no control code but LF, as a program composes it
    // when TakesUtf8: written as it is there; in any other character set
    // as Write would write its code page 437 form ("?" for each character
    // code page 437 lacks).
    virtual bool WriteUtf8(std::string_view text) = 0;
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
    StandardOutput& standardOutput;
    // The shared libraries a run may open when it needs them.
    Libraries& libraries;
    // Standard output is the terminal that shows the screen. When it is
    // not, the programs write their catalog or report there as text.
    bool standardOutputIsTerminal = true;
    // Someone sees what text video memory holds. The host clears it when
    // standard output is not a terminal, so that no frame, text or page
    // nobody sees is drawn; the emulated PC keeps it, as its tests look at
    // every screen.
    bool screenSeen = true;
    // Standard output is a sink nothing can be read back from (/dev/null):
    // text written there is not composed at all.
    bool standardOutputDiscarded = false;
};

}  // namespace vantrel
