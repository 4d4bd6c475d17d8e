// The terminal's signal handling: a window size change is never lost, even
// one that comes while the last is being taken, and a handler always finds
// a whole restore text, whenever the program is rewriting it.
#include "platform/host/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(TerminalSignals, AResizeThatComesWhileTheLastIsTakenIsNeverLost) {
    InstallTerminalSignals();
    TakeResizeNotice();
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    // Another thread takes the notices as fast as it can, so that signals
    // land at every point of the taking; the handler runs on this one.
    std::thread taker([&] {
        sigset_t resize;
        sigemptyset(&resize);
        sigaddset(&resize, SIGWINCH);
        pthread_sigmask(SIG_BLOCK, &resize, nullptr);
        while (!stop.load()) {
            if (TakeResizeNotice()) taken.fetch_add(1);
        }
    });
    int lost = 0;
    for (int trial = 0; trial < 20000 && lost == 0; ++trial) {
        const int before = taken.load();
        ::raise(SIGWINCH);
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (taken.load() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (taken.load() == before) lost = trial + 1;
    }
    stop.store(true);
    taker.join();
    EXPECT_EQ(0, lost) << "the resize of trial " << lost << " was never taken";
}

TEST(TerminalSignals, TheNoticeFdWakesAWaitAndTakingEmptiesIt) {
    InstallTerminalSignals();
    TakeResizeNotice();
    TakeContinueNotice();
    pollfd watched{ResizeNoticeFd(), POLLIN, 0};
    ASSERT_GE(watched.fd, 0);
    EXPECT_EQ(0, ::poll(&watched, 1, 0));
    ::raise(SIGWINCH);
    ::raise(SIGWINCH);
    EXPECT_EQ(1, ::poll(&watched, 1, 0));
    EXPECT_TRUE(TakeResizeNotice());
    EXPECT_FALSE(TakeResizeNotice());
    EXPECT_EQ(0, ::poll(&watched, 1, 0));
    // A continue is a notice of its own, for the screen to be drawn again.
    ::raise(SIGCONT);
    EXPECT_EQ(1, ::poll(&watched, 1, 0));
    EXPECT_FALSE(TakeResizeNotice());
    EXPECT_TRUE(TakeContinueNotice());
    EXPECT_FALSE(TakeContinueNotice());
}

TEST(TerminalSignals, AnEndSignalWritesAWholeRestoreTextWhateverIsBeingRewritten) {
    InstallTerminalSignals();
    const std::string first(400, 'a');
    const std::string second(300, 'b');
    for (int run = 0; run < 40; ++run) {
        int fds[2];
        int ready[2];
        ASSERT_EQ(0, ::pipe(fds));
        ASSERT_EQ(0, ::pipe(ready));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            SetScreenRestoreText(second);
            [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
            for (unsigned i = 0;; ++i) SetScreenRestoreText(i % 2 == 0 ? first : second);
        }
        ::close(fds[1]);
        ::close(ready[1]);
        char note = 0;
        ASSERT_EQ(1, ::read(ready[0], &note, 1));
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 97 * run));
        ::kill(child, SIGTERM);
        std::string written;
        char buffer[1024];
        for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            written.append(buffer, static_cast<size_t>(got));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << run;
        EXPECT_EQ(143, WEXITSTATUS(status)) << run;
        EXPECT_TRUE(written == first || written == second) << run << ": " << written.size() << " bytes";
    }
}

}  // namespace
}  // namespace vantrel
