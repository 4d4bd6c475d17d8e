// What must be given back to the terminal when the program ends, kept where
// a signal handler can reach it: the text that restores the screen and the
// input modes saved before raw mode. Ctrl+C (SIGINT), SIGTERM and SIGHUP end
// the program at once with status 128 + the signal number after writing
// that text; a window size change is noted for the terminal to redraw.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <termios.h>

#include <string_view>

namespace vantrel {

// Installs the handlers (once per process; later calls do nothing) and an
// exit routine that gives the terminal back as well.
void InstallTerminalSignals();

// The text that puts the screen back (main screen, cursor, colours); the
// handler writes it to standard output. Empty when nothing needs doing.
void SetScreenRestoreText(std::string_view text);

// The input modes of the terminal on fd as they were before raw mode.
void KeepInputModes(int fd, const termios& modes);
// Puts the kept input modes back now; later calls do nothing.
void RestoreInputModes();

// Readable after a window size change (for poll); TakeResizeNotice()
// empties it and says whether a change came since the last call.
int ResizeNoticeFd();
bool TakeResizeNotice();

}  // namespace vantrel
