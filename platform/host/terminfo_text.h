// Terminfo capabilities the picture drawing needs, read from the terminal
// description the terminal set up.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <string>

namespace vantrel {

// The capability's string, or empty when the terminal has none.
std::string TerminfoString(const char* capability);
// The capability's number, or -1.
int TerminfoNumber(const char* capability);
// The cursor moved to the top left corner (home, else cup 0 0).
std::string TerminfoHome();

}  // namespace vantrel
