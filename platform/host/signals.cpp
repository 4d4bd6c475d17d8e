// Signal handling for the terminal. Everything the handlers touch is fixed
// storage written before the signal can need it: two text buffers used in
// turn, so that a signal arriving while one is rewritten finds the other
// whole. The program publishes a buffer by storing its index with release
// order after the bytes, and a handler loads the index with acquire order
// before reading them, so the compiler cannot move the copy past the
// store. Flags a handler raises are taken with one exchange, so a signal
// that comes while the last one is being taken is never lost.
#include "platform/host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel {

namespace {

constexpr size_t TextCapacity = 512;

static_assert(std::atomic<int>::is_always_lock_free, "handlers need lock-free atomics");
static_assert(std::atomic<const char*>::is_always_lock_free, "handlers need lock-free atomics");

// A text the handlers write, kept in two buffers used in turn.
struct HandlerText {
    char text[2][TextCapacity] = {};
    std::atomic<int> length[2] = {0, 0};
    std::atomic<int> active{0};

    void Set(std::string_view value) {
        const int spare = 1 - active.load(std::memory_order_relaxed);
        const size_t size = std::min(value.size(), TextCapacity);
        if (size > 0) std::memcpy(text[spare], value.data(), size);
        length[spare].store(static_cast<int>(size), std::memory_order_relaxed);
        active.store(spare, std::memory_order_release);
    }
};

struct TerminalState {
    HandlerText restore;
    HandlerText resume;

    std::atomic<int> consoleFd{-1};
    std::atomic<const char*> consoleBytes{nullptr};
    std::atomic<size_t> consoleLength{0};

    termios modes = {};
    termios rawModes = {};
    std::atomic<int> modesFd{-1};

    int resizePipe[2] = {-1, -1};
    std::atomic<int> resized{0};
    std::atomic<int> continued{0};
    std::atomic<int> stopping{0};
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

// Async-signal-safe from here on: write, pwrite, tcsetattr, tcgetattr,
// tcgetpgrp, getpgrp, sigaction, sigprocmask, raise.

enum class Keep { Forget, Keep };

void WriteText(HandlerText& text, Keep keep) {
    const int active = text.active.load(std::memory_order_acquire);
    const auto length = static_cast<size_t>(keep == Keep::Forget ? text.length[active].exchange(0)
                                                                 : text.length[active].load());
    if (length > 0) WriteAll(STDOUT_FILENO, text.text[active], length);
}

void WriteConsole() {
    const int fd = state.consoleFd.load(std::memory_order_acquire);
    const char* bytes = state.consoleBytes.load();
    const size_t length = state.consoleLength.load();
    if (fd < 0 || bytes == nullptr) return;
    size_t done = 0;
    while (done < length) {
        const ssize_t written = ::pwrite(fd, bytes + done, length - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

void GiveBackNow(Keep keep) {
    WriteText(state.restore, keep);
    WriteConsole();
    if (keep == Keep::Forget) state.consoleFd.store(-1);
    const int fd = keep == Keep::Forget ? state.modesFd.exchange(-1) : state.modesFd.load();
    if (fd >= 0) ::tcsetattr(fd, TCSAFLUSH, &state.modes);
}

void Wake() {
    if (state.resizePipe[1] >= 0) {
        const char note = 'w';
        [[maybe_unused]] const ssize_t written = ::write(state.resizePipe[1], &note, 1);
    }
}

void OnEndSignal(int signalNumber) {
    const int savedErrno = errno;
    GiveBackNow(Keep::Forget);
    errno = savedErrno;
    ::_exit(128 + signalNumber);
}

void OnResize(int) {
    const int savedErrno = errno;
    state.resized.store(1);
    Wake();
    errno = savedErrno;
}

// Takes the terminal again: raw modes, the resume text, and a note for the
// program to redraw. Not while in the background: the shell still has the
// terminal then, and the next continue (fg) comes back here.
void TakeAgain() {
    const int fd = state.modesFd.load();
    if (fd >= 0) {
        if (::tcgetpgrp(fd) != ::getpgrp()) return;
        // The shell may have changed the modes while the program was
        // stopped: those are what the end gives back.
        termios now = {};
        if (::tcgetattr(fd, &now) == 0) state.modes = now;
        ::tcsetattr(fd, TCSANOW, &state.rawModes);
    }
    WriteText(state.resume, Keep::Keep);
    state.continued.store(1);
    Wake();
}

void OnStop(int) {
    const int savedErrno = errno;
    state.stopping.store(1);
    GiveBackNow(Keep::Keep);
    // Stop as the default action would, then carry on here once continued
    // (or at once, where the stop is not allowed).
    struct sigaction ours = {};
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGTSTP, &standard, &ours);
    ::raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigset_t before;
    ::sigprocmask(SIG_UNBLOCK, &stop, &before);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    state.stopping.store(0);
    TakeAgain();
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    // A stop of our own takes the terminal again itself.
    if (state.stopping.load() == 0) TakeAgain();
    errno = savedErrno;
}

void AtExit() { GiveBackNow(Keep::Forget); }

}  // namespace

void InstallTerminalSignals() {
    if (state.installed) return;
    state.installed = true;
    if (::pipe2(state.resizePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        state.resizePipe[0] = state.resizePipe[1] = -1;
    }

    struct sigaction end = {};
    end.sa_handler = OnEndSignal;
    sigemptyset(&end.sa_mask);
    for (int blocked : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT})
        sigaddset(&end.sa_mask, blocked);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &end, nullptr);

    // File reads elsewhere must not fail with EINTR; poll() is never
    // restarted, so a key wait still wakes.
    struct sigaction resize = {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &resize, nullptr);

    struct sigaction stop = {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    for (int blocked : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&stop.sa_mask, blocked);
    stop.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &stop, nullptr);

    struct sigaction resume = {};
    resume.sa_handler = OnContinue;
    sigemptyset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    ::sigaction(SIGCONT, &resume, nullptr);

    std::atexit(AtExit);
}

void SetScreenRestoreText(std::string_view text) { state.restore.Set(text); }

void SetScreenResumeText(std::string_view text) { state.resume.Set(text); }

void SetConsoleRestore(int fd, const char* bytes, size_t length) {
    state.consoleFd.store(-1);
    state.consoleBytes.store(bytes);
    state.consoleLength.store(length);
    state.consoleFd.store(fd, std::memory_order_release);
}

void KeepInputModes(int fd, const termios& modes, const termios& rawModes) {
    state.modesFd.store(-1);
    state.modes = modes;
    state.rawModes = rawModes;
    state.modesFd.store(fd, std::memory_order_release);
}

void RestoreInputModes() {
    const int fd = state.modesFd.exchange(-1);
    if (fd < 0) return;
    ::tcsetattr(fd, TCSAFLUSH, &state.modes);
}

int ResizeNoticeFd() { return state.resizePipe[0]; }

namespace {
void DrainNotices() {
    if (state.resizePipe[0] < 0) return;
    char drained[64];
    while (::read(state.resizePipe[0], drained, sizeof drained) > 0) {
    }
}
}  // namespace

bool TakeResizeNotice() {
    // The pipe first: a signal after the drain leaves both its flag and a
    // byte for the next wait.
    DrainNotices();
    return state.resized.exchange(0) != 0;
}

bool TakeContinueNotice() { return state.continued.exchange(0) != 0; }

}  // namespace vantrel
