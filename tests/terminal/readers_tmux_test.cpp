// The built vncat in a real terminal (a tmux pane of 80x25) with one archive
// of each kind: the first page shows the header line and a member, F3
// saves, and ARCLIST.TXT holds what the emulated PC saves for the same key.
#include <gtest/gtest.h>
#include <stdlib.h>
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
#include "platform/keyboard.h"
#include "support/reader_support.h"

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

// The text between the blanks at either end.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The lines of a saved catalog, without their CR LF.
std::vector<std::string> SavedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A directory of its own for the test, with vncat linked in.
class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-readers-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
        fs::create_symlink(VNCAT_PATH, directory_ / "vncat");
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const fs::path& Path() const { return directory_; }

private:
    fs::path directory_;
};

// One tmux server of our own (its own socket) with one 80x25 pane running
// a shell with a clean environment.
class TmuxPane {
public:
    explicit TmuxPane(const Workspace& workspace) : socket_("vantrel-readers-" + std::to_string(::getpid())) {
        const fs::path config = workspace.Path() / "tmux.conf";
        std::ofstream(config) << "set -g status off\n";
        const std::string shell = "env -i TERM=xterm-256color PATH=/usr/bin:/bin HOME=" +
                                  workspace.Path().string() + " PS1='$ ' bash --norc --noprofile";
        Tmux("-f " + Quoted(config.string()) + " new-session -d -x 80 -y 25 -c " +
             Quoted(workspace.Path().string()) + " " + Quoted(shell));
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
    std::string Command(const std::string& arguments) const { return "tmux -L " + socket_ + " " + arguments; }
    void Tmux(const std::string& arguments) {
        [[maybe_unused]] const int status = std::system((Command(arguments) + " >/dev/null 2>&1").c_str());
    }

    std::string socket_;
    bool started_ = false;
};

TEST(ReadersInTmux, OneArchiveOfEachKindIsShownAndSavedWithF3) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    struct Kind {
        const char* fixture;
        const char* name;
    };
    const Kind kinds[] = {
        {"zip/sample.zip", "SAMPLE.ZIP"}, {"arc/sample.arc", "SAMPLE.ARC"}, {"lzh/level1.lzh", "LEVEL1.LZH"},
        {"pak/three10.pak", "THREE10.PAK"}, {"zoo/three.zoo", "THREE.ZOO"},
    };
    Workspace workspace;
    TmuxPane pane(workspace);
    ASSERT_TRUE(pane.Started()) << pane.Capture();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.fixture);
        const std::string bytes = readertest::Fixture(kind.fixture);

        // What the emulated PC saves for the same key.
        EmulatedPc emulated;
        emulated.AddFile(kind.name, bytes);
        emulated.keyboard.TypeLater({KeyF3});
        ASSERT_EQ(ExitOk, RunVncat(emulated.pc(), std::string("/") + kind.name));
        const std::string expected = emulated.ReadFile("ARCLIST.TXT");
        const std::vector<std::string> lines = SavedLines(expected);
        ASSERT_GE(lines.size(), 4u);
        const std::string headerLine = Trimmed(lines[1]);
        const std::string firstMember = Trimmed(lines[3]);

        std::ofstream(workspace.Path() / kind.name, std::ios::binary) << bytes;
        pane.Type("clear");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] {
            const std::string screen = pane.Capture();
            return screen.starts_with("$") && screen.find("clear") == std::string::npos;
        })) << pane.Capture();
        const std::string command = std::string("./vncat /") + kind.name;
        pane.Type(command);

        ASSERT_TRUE(pane.WaitForText("Press F3 to save")) << pane.Capture();
        const std::string screen = pane.Capture();
        EXPECT_NE(std::string::npos, screen.find(headerLine)) << headerLine << "\n" << screen;
        EXPECT_NE(std::string::npos, screen.find(firstMember)) << firstMember << "\n" << screen;

        pane.Keys("F3");
        // The shell's screen comes back with the command line and a fresh
        // prompt once the program has ended.
        EXPECT_TRUE(pane.WaitForText("$ " + command + "\n$")) << pane.Capture();
        EXPECT_EQ(expected, ReadAll(workspace.Path() / "ARCLIST.TXT"));
        fs::remove(workspace.Path() / "ARCLIST.TXT");
    }
}

}  // namespace
}  // namespace vantrel
