// Signal handling for the terminal. Everything the handlers touch is fixed
// storage written before the signal can need it: two text buffers used in
// turn, so that a signal arriving while one is rewritten finds the other
// whole.
#include "platform/host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel {

namespace {

constexpr size_t RestoreTextCapacity = 512;

struct TerminalState {
    char text[2][RestoreTextCapacity] = {};
    volatile sig_atomic_t textLength[2] = {0, 0};
    volatile sig_atomic_t activeText = 0;

    termios modes = {};
    volatile sig_atomic_t modesFd = -1;

    int resizePipe[2] = {-1, -1};
    volatile sig_atomic_t resized = 0;
    bool installed = false;
};

TerminalState state;

void WriteAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

// Async-signal-safe: write, tcsetattr.
void GiveBackNow() {
    const int active = state.activeText;
    const auto length = static_cast<size_t>(state.textLength[active]);
    if (length > 0) {
        state.textLength[active] = 0;
        WriteAll(STDOUT_FILENO, state.text[active], length);
    }
    const int fd = state.modesFd;
    if (fd >= 0) {
        state.modesFd = -1;
        ::tcsetattr(fd, TCSANOW, &state.modes);
    }
}

void OnEndSignal(int signalNumber) {
    const int savedErrno = errno;
    GiveBackNow();
    errno = savedErrno;
    ::_exit(128 + signalNumber);
}

void OnResize(int) {
    const int savedErrno = errno;
    state.resized = 1;
    if (state.resizePipe[1] >= 0) {
        const char note = 'w';
        [[maybe_unused]] const ssize_t written = ::write(state.resizePipe[1], &note, 1);
    }
    errno = savedErrno;
}

void AtExit() { GiveBackNow(); }

}  // namespace

void InstallTerminalSignals() {
    if (state.installed) return;
    state.installed = true;
    if (::pipe(state.resizePipe) == 0) {
        for (int fd : state.resizePipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } else {
        state.resizePipe[0] = state.resizePipe[1] = -1;
    }

    struct sigaction end = {};
    end.sa_handler = OnEndSignal;
    sigemptyset(&end.sa_mask);
    for (int blocked : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&end.sa_mask, blocked);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &end, nullptr);

    struct sigaction resize = {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    // File reads elsewhere must not fail with EINTR; poll() is never
    // restarted, so a key wait still wakes.
    resize.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &resize, nullptr);

    std::atexit(AtExit);
}

void SetScreenRestoreText(std::string_view text) {
    const int spare = 1 - state.activeText;
    const size_t length = std::min(text.size(), RestoreTextCapacity);
    if (length > 0) std::memcpy(state.text[spare], text.data(), length);
    state.textLength[spare] = static_cast<sig_atomic_t>(length);
    state.activeText = spare;
}

void KeepInputModes(int fd, const termios& modes) {
    state.modesFd = -1;
    state.modes = modes;
    state.modesFd = fd;
}

void RestoreInputModes() {
    const int fd = state.modesFd;
    if (fd < 0) return;
    state.modesFd = -1;
    ::tcsetattr(fd, TCSANOW, &state.modes);
}

int ResizeNoticeFd() { return state.resizePipe[0]; }

bool TakeResizeNotice() {
    if (state.resizePipe[0] >= 0) {
        char drained[64];
        while (::read(state.resizePipe[0], drained, sizeof drained) > 0) {
        }
    }
    const bool resized = state.resized != 0;
    state.resized = 0;
    return resized;
}

}  // namespace vantrel
