// vncat ships as two links of one program. The one on the PATH is linked
// statically: a catalog run off a terminal (a batch loop, a pipe, a key
// script) then costs what starting a trivial program costs, with no loader,
// no C library to map and no symbols to bind. A static program cannot open
// libtinfo, libchafa or zlib with dlopen, and a run with a terminal on
// standard output needs them, so such a run hands itself over, before it has
// done anything, to the same program linked dynamically: the terminal build,
// installed as libexec/vantrel/vncat beside the bin folder of the first.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Whether this run needs the libraries only the terminal build can open.
bool NeedsTerminalBuild();

// Where the terminal build of the program whose file is programFile may be,
// in the order they are tried: the installed layout, then a build folder's.
std::vector<std::string> TerminalBuildCandidates(std::string_view programFile, std::string_view name);

// Replaces this process with the terminal build, with the same arguments,
// environment, folder and open files. Returns only when none can be started,
// with the reason in failure.
void StartTerminalBuild(std::string_view name, char** argv, std::string& failure);

}  // namespace vantrel
