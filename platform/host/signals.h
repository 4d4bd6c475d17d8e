// What must be given back to the terminal when the program ends or is
// stopped, kept where a signal handler can reach it: the text that restores
// the screen, the Linux console's saved screen, and the input modes saved
// before raw mode. Ctrl+C (SIGINT), SIGTERM and SIGHUP end the program at
// once with status 128 + the signal number after giving the terminal back;
// Ctrl+Z (SIGTSTP) gives it back and stops, and SIGCONT takes it again;
// a window size change or a continue is noted for the terminal to redraw.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace vantrel {

// Installs the handlers (once per process; later calls do nothing) and an
// exit routine that gives the terminal back as well.
void InstallTerminalSignals();

// The text that puts the screen back (main screen, cursor, colours); the
// handlers write it to standard output. Empty when nothing needs doing.
void SetScreenRestoreText(std::string_view text);
// The text that takes the screen again after a stop (the alternate
// screen, the cursor hidden); the screen itself is redrawn by the program.
void SetScreenResumeText(std::string_view text);
// The Linux console's screen as it was, written back to the open
// /dev/vcsa descriptor fd after the restore text; fd -1 for none. The
// bytes must stay in place until it is set to -1 again.
void SetConsoleRestore(int fd, const char* bytes, size_t length);

// The input modes of the terminal on fd as they were before raw mode, and
// the raw modes the program reads keys in.
void KeepInputModes(int fd, const termios& modes, const termios& rawModes);
// Puts the kept input modes back now, discarding input not yet read so
// that no byte of a key meant for the program reaches the shell; later
// calls do nothing.
void RestoreInputModes();

// Readable after a window size change or a continue (for poll);
// TakeResizeNotice() empties it and says whether a change came since the
// last call, and TakeContinueNotice() whether the program was continued
// after a stop.
int ResizeNoticeFd();
bool TakeResizeNotice();
bool TakeContinueNotice();

}  // namespace vantrel
