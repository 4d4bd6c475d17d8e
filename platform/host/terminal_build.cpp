// Handing a run with a terminal to the dynamically linked build.
#include "platform/host/terminal_build.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vantrel {

// Decides from standard output alone whether this process hands itself over to another executable,
// and does so with execv, which does not return when it succeeds. The paths tried are worked out
// from the running executable's own location, so a caller that gets control back finds the reason
// in failure.
bool NeedsTerminalBuild() { return ::isatty(STDOUT_FILENO) != 0; }

std::vector<std::string> TerminalBuildCandidates(std::string_view programFile, std::string_view name) {
    const size_t slash = programFile.rfind('/');
    // For /usr/bin/vncat the folder is /usr/bin; a name without a slash gives ".".
    const std::string folder(slash == std::string_view::npos ? std::string_view(".")
                                                             : programFile.substr(0, slash));
    const std::string tail = "libexec/vantrel/" + std::string(name);
    return {folder + "/../" + tail, folder + "/" + tail};
}

void StartTerminalBuild(std::string_view name, char** argv, std::string& failure) {
    std::array<char, 4096> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        failure = std::string("the program's own file cannot be found (/proc/self/exe: ") +
                  std::strerror(errno) + ")";
        return;
    }
    const std::vector<std::string> candidates =
        TerminalBuildCandidates(std::string_view(self.data(), static_cast<size_t>(length)), name);
    int firstError = 0;
    for (const std::string& candidate : candidates) {
        ::execv(candidate.c_str(), argv);
        // ENOENT gives way to a later error, such as EACCES, which tells more than a missing file.
        if (firstError == 0 || firstError == ENOENT) firstError = errno;
    }
    failure = "the terminal build " + candidates.front() +
              " cannot be started: " + std::strerror(firstError) + " (reinstall vantrel)";
}

}  // namespace vantrel
