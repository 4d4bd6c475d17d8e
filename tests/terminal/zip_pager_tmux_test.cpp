// The built vncat in a real terminal (a tmux pane of 80x25): a ZIP of two
// pages is paged, saved with F3, and the shell's screen comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/zip_builder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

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

// One tmux server of our own with one 80x25 pane running a plain shell.
class TmuxPane {
public:
    explicit TmuxPane(const fs::path& directory) : socket_("vantrel-zip-" + std::to_string(::getpid())) {
        Tmux("new-session -d -x 80 -y 25 -c " + Quoted(directory.string()) +
             " \"env PS1='$ ' bash --norc --noprofile\"");
        Tmux("set-option -g status off");
    }
    ~TmuxPane() { Tmux("kill-server"); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    void Keys(const std::string& keys) { Tmux("send-keys " + keys); }
    std::string Capture() { return Output(Command("capture-pane -p")); }
    // Waits up to five seconds for text on the pane; the pane as it was last seen.
    std::string WaitFor(const std::string& text, bool present = true) {
        std::string pane;
        for (int i = 0; i < 100; ++i) {
            pane = Capture();
            if ((pane.find(text) != std::string::npos) == present) return pane;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return pane;
    }

private:
    std::string Command(const std::string& arguments) { return "tmux -L " + socket_ + " " + arguments; }
    void Tmux(const std::string& arguments) {
        const int status = std::system((Command(arguments) + " >/dev/null 2>&1").c_str());
        (void)status;
    }
    std::string socket_;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ZipPagerInTmux, TwoPagesThenSaveAndTheScreenComesBack) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    const std::string archive = ziptest::FixtureBytes("zip/pages45.zip");

    // What the emulated PC saves for the same keys.
    EmulatedPc emulated;
    emulated.AddFile("PAGES.ZIP", archive);
    emulated.keyboard.TypeLater({KeyEnter, KeyF3});
    ASSERT_EQ(ExitOk, RunVncat(emulated.pc(), "/pages.zip"));
    const std::string expected = emulated.ReadFile("ARCLIST.TXT");

    const fs::path directory = fs::temp_directory_path() / ("vantrel-tmux-zip-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    std::ofstream(directory / "PAGES.ZIP", std::ios::binary) << archive;
    fs::create_symlink(VNCAT_PATH, directory / "vncat");
    {
        TmuxPane pane(directory);
        pane.WaitFor("$ ");
        pane.Keys("'clear' Enter");
        pane.Keys("'./vncat /PAGES.ZIP' Enter");

        std::string screen = pane.WaitFor("Page 1 of 2");
        EXPECT_NE(std::string::npos, screen.find("Page 1 of 2")) << screen;
        EXPECT_NE(std::string::npos, screen.find("\u250C\u2500\u2500")) << screen;             // frame
        EXPECT_NE(std::string::npos, screen.find("Vantrel 1.6s  Archive Catalog")) << screen;  // banner
        EXPECT_NE(std::string::npos, screen.find("\u255E\u2550\u2550\u2550")) << screen;       // rule
        EXPECT_NE(std::string::npos, screen.find("Archive: PAGES.ZIP  4428")) << screen;
        EXPECT_NE(std::string::npos, screen.find("Press any key")) << screen;

        pane.Keys("Space");
        screen = pane.WaitFor("Press F3 to save");
        EXPECT_NE(std::string::npos,
                  screen.find("Press F3 to save or F8 to append the catalog to ARCLIST.TXT"))
            << screen;
        EXPECT_NE(std::string::npos, screen.find("F0039.TXT")) << screen;
        EXPECT_EQ(std::string::npos, screen.find("F0001.TXT")) << screen;

        pane.Keys("F3");
        // The program may take a moment to end (a sanitizer build checks for
        // leaks on the way out): wait for the shell's next prompt.
        screen = pane.WaitFor("$ ./vncat /PAGES.ZIP\n$");
        EXPECT_EQ(std::string::npos, screen.find("Archive Catalog")) << screen;
        // The shell's own screen: the command line and a fresh prompt.
        EXPECT_EQ(0u, screen.find("$ ./vncat /PAGES.ZIP\n$")) << screen;
    }
    EXPECT_EQ(expected, ReadAll(directory / "ARCLIST.TXT"));
    fs::remove_all(directory);
}

}  // namespace
}  // namespace vantrel
