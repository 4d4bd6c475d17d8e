// The terminal's description, as the text screen, the keyboard and the
// picture drawing all look it up: terminfo's entry for TERM, or a built-in
// xterm-compatible one where terminfo has no entry (kitty, foot, WezTerm,
// alacritty on a stock system). Capabilities are sent through tputs, so a
// padding mark ("$<50>") becomes a delay and never reaches the terminal.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <string>

namespace vantrel {

enum class DescriptionSource {
    None,      // nothing described (no terminal, or it cannot be used)
    Terminfo,  // terminfo's entry for TERM
    BuiltIn,   // TERM has no entry: the built-in xterm-compatible subset
};

// Sets up the description of the terminal on fd from TERM. A TERM that
// cannot draw the screen (unset, "dumb", an entry without cursor
// addressing) or a missing libtinfo gives None and one line in problem;
// an unknown TERM gives the built-in one. Later calls give the first
// answer.
DescriptionSource DescribeTerminal(int fd, std::string& problem);

// The capability's string, or empty when the terminal has none.
std::string TerminfoString(const char* capability);
// The capability's number, or -1.
int TerminfoNumber(const char* capability);
bool TerminfoFlag(const char* capability);
// The capability with its parameters filled in; empty without one.
std::string TerminfoParm(const std::string& capability, int first, int second = 0);
// Appends the capability (or one TerminfoParm made) as tputs sends it.
void AppendCapability(std::string& out, const std::string& capability);
// The capability named, as tputs sends it: TerminfoString then
// AppendCapability.
std::string CapabilityText(const char* capability);
// The cursor moved to the top left corner (home, else cup 0 0), as sent.
std::string TerminfoHome();

}  // namespace vantrel
