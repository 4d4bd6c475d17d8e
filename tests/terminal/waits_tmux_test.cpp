// The built programs at each of their key waits in a real terminal (tmux
// panes of 80x25): Ctrl+C, SIGTERM and SIGHUP give the terminal back in
// its normal modes, on the shell's own screen, with the cursor shown, and
// save nothing; a pane made too small while paging gets a notice, and the
// page comes back whole when the pane is large enough again.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/zip_builder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string WithoutTrailingEmptyLines(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

bool TmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A directory of its own with both programs linked in and the fixtures
// under the names the tests give them.
class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-waits-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
        fs::create_symlink(VNCAT_PATH, directory_ / "vncat");
        fs::create_symlink(VNSYS_PATH, directory_ / "vnsys");
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const fs::path& Path() const { return directory_; }
    void AddFixture(const std::string& fixture, const std::string& name) const {
        std::ofstream(directory_ / name, std::ios::binary) << ziptest::FixtureBytes(fixture);
    }

private:
    fs::path directory_;
};

// One tmux server of our own with one 80x25 pane running a shell with a
// clean environment.
class TmuxPane {
public:
    // The server's socket is in the workspace, so it goes with it.
    explicit TmuxPane(const Workspace& workspace) : socket_((workspace.Path() / "tmux.socket").string()) {
        const fs::path config = workspace.Path() / "tmux.conf";
        std::ofstream(config) << "set -g status off\n";
        const std::string shell =
            "env -i TERM=xterm-256color PATH=/usr/bin:/bin HOME=" + workspace.Path().string() +
            " PS1='$ ' bash --norc --noprofile";
        Tmux("-f " + Quoted(config.string()) + " new-session -d -x 80 -y 25 -c " +
             Quoted(workspace.Path().string()) + " " + Quoted(shell));
        // Sizes set by resize-window hold whatever size a client has.
        Tmux("set -g window-size manual");
        started_ = WaitUntil(
            [&] { return Format("#{pane_width}x#{pane_height}") == "80x25" && Capture().starts_with("$"); });
    }
    ~TmuxPane() { Tmux("kill-server"); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool Started() const { return started_; }
    // Types text literally, then presses Enter.
    void Type(const std::string& text) {
        Tmux("send-keys -l " + Quoted(text));
        Tmux("send-keys Enter");
    }
    void Keys(const std::string& keys) { Tmux("send-keys " + keys); }
    std::string Capture() { return Output(Command("capture-pane -p")); }
    std::string Format(const std::string& format) {
        std::string text = Output(Command("display-message -p " + Quoted(format)));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void Resize(int columns, int rows) {
        Tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    // Polls until the condition holds or the deadline passes.
    static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return condition();
    }
    bool WaitForText(const std::string& text) {
        return WaitUntil([&] { return Capture().find(text) != std::string::npos; });
    }

private:
    std::string Command(const std::string& arguments) const {
        return "tmux -S " + Quoted(socket_) + " " + arguments;
    }
    void Tmux(const std::string& arguments) {
        [[maybe_unused]] const int status = std::system((Command(arguments) + " >/dev/null 2>&1").c_str());
    }

    std::string socket_;
    bool started_ = false;
};

#define START_PANE(pane, workspace)                                \
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed"; \
    TmuxPane pane(workspace);                                      \
    ASSERT_TRUE(pane.Started()) << pane.Capture()

TEST(WaitsInTmux, EverySignalAtEveryWaitGivesTheTerminalBack) {
    struct Wait {
        const char* name;
        std::string program;  // the command line that reaches the wait
        std::function<bool(TmuxPane&)> reached;
    };
    auto showing = [](const std::string& text) {
        return [text](TmuxPane& pane) {
            return pane.Format("#{alternate_on}") == "1" && pane.Capture().find(text) != std::string::npos;
        };
    };
    const std::vector<Wait> waits = {
        {"pager", "./vncat /PAGES.ZIP", showing("Page 1 of 2")},
        {"save prompt", "./vncat /TWO.ZIP", showing("Press F3 to save or F8 to append")},
        {"ZIP failure screen", "./vncat /BAD.ZIP", showing("ZIP signature not found in BAD.ZIP")},
        // The picture shows as symbol art: any text on the other screen.
        {"PCX key loop", "./vncat /BANDS.PCX",
         [](TmuxPane& pane) {
             return pane.Format("#{alternate_on}") == "1" &&
                    pane.Capture().find_first_not_of(" \n") != std::string::npos;
         }},
        {"VNSYS key wait", "./vnsys", showing("Esc to Cancel")},
    };
    struct Ending {
        const char* name;
        int signalNumber;  // 0: Ctrl+C typed at the terminal
        int status;
    };
    const std::vector<Ending> endings = {
        {"Ctrl+C", 0, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}};

    Workspace workspace;
    workspace.AddFixture("zip/pages45.zip", "PAGES.ZIP");
    workspace.AddFixture("zip/two.zip", "TWO.ZIP");
    workspace.AddFixture("zip/notzip5000.zip", "BAD.ZIP");
    workspace.AddFixture("pcx/bands640x350.pcx", "BANDS.PCX");
    START_PANE(pane, workspace);
    // The status the program ended with and the terminal's line modes.
    pane.Type(
        "after() { s=$?; echo \"status=$s $(stty -a | tr ' ;' '\\n\\n' | "
        "grep -x -E -e '-?icanon' -e '-?echo' | tr '\\n' ' ').\"; }");

    int serial = 0;
    for (const Wait& wait : waits) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(wait.name) + ", " + ending.name);
            const std::string mark = "the shell's own screen " + std::to_string(++serial);
            pane.Type("clear; rm -f run.pid; echo " + Quoted(mark));
            ASSERT_TRUE(pane.WaitForText(mark + "\n$")) << pane.Capture();
            const std::string before = WithoutTrailingEmptyLines(pane.Capture());

            // The inner shell execs the program, so the pid it writes is the program's.
            const std::string command = "bash -c 'echo $$ > run.pid; exec " + wait.program + "'; after";
            pane.Type(command);
            ASSERT_TRUE(TmuxPane::WaitUntil([&] { return wait.reached(pane); })) << pane.Capture();

            if (ending.signalNumber == 0) {
                pane.Keys("C-c");
            } else {
                const pid_t pid = std::stoi(ReadAll(workspace.Path() / "run.pid"));
                ASSERT_EQ(0, ::kill(pid, ending.signalNumber));
            }
            ASSERT_TRUE(pane.WaitForText("status=")) << pane.Capture();
            ASSERT_TRUE(pane.WaitForText(".\n$")) << pane.Capture();

            // The shell's screen as it was, the command, its status and the
            // modes as the shell set them: canonical input and echo.
            std::vector<std::string> expected = Lines(before);
            expected.back() += " " + command;
            expected.push_back("status=" + std::to_string(ending.status) + " icanon echo .");
            expected.push_back("$");
            EXPECT_EQ(expected, Lines(WithoutTrailingEmptyLines(pane.Capture())));
            EXPECT_EQ("0 1", pane.Format("#{alternate_on} #{cursor_flag}"));
            EXPECT_FALSE(fs::exists(workspace.Path() / "ARCLIST.TXT"));
        }
    }
}

TEST(WaitsInTmux, PagerResizedTooSmallAndBackDrawsThePageAgain) {
    const std::string archive = ziptest::FixtureBytes("zip/pages45.zip");
    // What the emulated PC saves for the same keys.
    EmulatedPc emulated;
    emulated.AddFile("PAGES.ZIP", archive);
    emulated.keyboard.TypeLater({KeyEnter, KeyF3});
    ASSERT_EQ(ExitOk, RunVncat(emulated.pc(), "/pages.zip"));
    const std::string expected = emulated.ReadFile("ARCLIST.TXT");

    Workspace workspace;
    workspace.AddFixture("zip/pages45.zip", "PAGES.ZIP");
    START_PANE(pane, workspace);
    pane.Type("./vncat /PAGES.ZIP; echo status=$?");
    ASSERT_TRUE(pane.WaitForText("Page 1 of 2")) << pane.Capture();
    const std::string page = pane.Capture();

    pane.Resize(60, 20);
    ASSERT_TRUE(pane.WaitForText("The terminal is 60x20; this needs at least 80x25.")) << pane.Capture();
    ASSERT_EQ("60x20", pane.Format("#{pane_width}x#{pane_height}"));
    // Nothing of the page is left to be cut off or wrapped.
    const std::string small = pane.Capture();
    EXPECT_EQ(std::string::npos, small.find("\u2500")) << small;
    EXPECT_EQ(std::string::npos, small.find("Archive Catalog")) << small;
    EXPECT_EQ(std::string::npos, small.find("Page 1 of 2")) << small;

    pane.Resize(80, 25);
    ASSERT_TRUE(pane.WaitForText("Page 1 of 2")) << pane.Capture();
    // The whole page, as it was first drawn.
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane.Capture() == page; })) << pane.Capture();
    const std::vector<std::string> lines = Lines(pane.Capture());
    ASSERT_EQ(25u, lines.size());
    EXPECT_TRUE(lines[0].starts_with("\u250C\u2500")) << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find("Vantrel 1.6s  Archive Catalog")) << lines[1];
    EXPECT_TRUE(lines[23].starts_with("\u2514\u2500")) << lines[23];
    EXPECT_EQ(std::string::npos, pane.Capture().find("this needs")) << pane.Capture();

    pane.Keys("Space");
    ASSERT_TRUE(pane.WaitForText("Press F3 to save")) << pane.Capture();
    pane.Keys("F3");
    ASSERT_TRUE(pane.WaitForText("status=")) << pane.Capture();
    EXPECT_TRUE(pane.WaitForText("status=0\n$")) << pane.Capture();
    EXPECT_EQ(expected, ReadAll(workspace.Path() / "ARCLIST.TXT"));
}

}  // namespace
}  // namespace vantrel
