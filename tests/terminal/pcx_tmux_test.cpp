// The built vncat showing a PCX picture in a real terminal: a tmux pane of
// 80x25 with a clean shell. The picture of sixteen colour bands appears as
// coloured symbol art, every key steps the colour of the first band, Esc
// gives the user's screen back as it was, and a monochrome terminal gets no
// picture but the standard-error line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// A directory of its own for one test, with vncat linked in and the
// picture of bands as BANDS.PCX.
class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-pcx-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
        fs::create_symlink(VNCAT_PATH, directory_ / "vncat");
        fs::copy_file(fs::path(FIXTURES_DIR) / "pcx/bands640x350.pcx", directory_ / "BANDS.PCX");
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
// a shell with a clean environment, which keeps no history file (it would
// write one into the workspace as it is being removed).
class TmuxPane {
public:
    explicit TmuxPane(const Workspace& workspace)
        : socket_("vantrel-pcx-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_)) {
        const fs::path config = workspace.Path() / "tmux.conf";
        std::ofstream(config) << "set -g status off\n";
        const std::string shell =
            "env -i TERM=xterm-256color PATH=/usr/bin:/bin HOME=" + workspace.Path().string() +
            " HISTFILE= PS1='$ ' bash --norc --noprofile";
        std::system(("tmux -L " + socket_ + " -f " + Quoted(config.string()) +
                     " new-session -d -x 80 -y 25 -c " + Quoted(workspace.Path().string()) + " " +
                     Quoted(shell) + " >/dev/null 2>&1")
                        .c_str());
        started_ = WaitUntil(
            [&] { return Format("#{pane_width}x#{pane_height}") == "80x25" && Capture().starts_with("$"); });
    }
    ~TmuxPane() { Tmux("kill-server"); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool Started() const { return started_; }
    void Type(const std::string& text) {
        Tmux("send-keys -l " + Quoted(text));
        Tmux("send-keys Enter");
    }
    void Keys(const std::string& keys) { Tmux("send-keys " + keys); }
    std::string Capture(bool escapes = false) {
        return Output(Command(escapes ? "capture-pane -p -e" : "capture-pane -p"));
    }
    std::string Format(const std::string& format) {
        std::string text = Output(Command("display-message -p " + Quoted(format)));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void Resize(int columns, int rows) {
        Tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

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

    static inline int serial_ = 0;
    std::string socket_;
    bool started_ = false;
};

#define START_PANE(pane, workspace)                                \
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed"; \
    TmuxPane pane(workspace);                                      \
    ASSERT_TRUE(pane.Started()) << pane.Capture()

// The rows whose text holds at least minimum block or symbol characters
// (anything but spaces).
int SymbolRows(const std::string& plainCapture, size_t minimum) {
    int rows = 0;
    for (const std::string& line : Lines(plainCapture)) {
        size_t symbols = 0;
        for (size_t at = 0; at < line.size(); ++at) {
            if (line[at] != ' ' && (static_cast<uint8_t>(line[at]) & 0xC0) != 0x80) ++symbols;
        }
        if (symbols >= minimum) ++rows;
    }
    return rows;
}

// Whether a line of capture-pane -e sets the 256-colour palette colour as
// foreground or background.
bool HasColour(const std::string& line, int colour) {
    const std::regex sgr("\x1b\\[(?:[0-9;]*;)?[34]8;5;" + std::to_string(colour) + "(?:;[0-9;]*)?m");
    return std::regex_search(line, sgr);
}

// The first row that shows the colour, or -1.
int FirstRowWith(const std::vector<std::string>& lines, int colour) {
    for (size_t row = 0; row < lines.size(); ++row) {
        if (HasColour(lines[row], colour)) return static_cast<int>(row);
    }
    return -1;
}

// The bands from 1 to 14 but the greys, in their order from the top, as
// the nearest colours of the 256-colour palette: the EGA's levels AAh and
// 55h become AFh and 5Fh.
const std::vector<std::pair<const char*, int>> ColourBands = {
    {"blue", 19},       {"green", 34},      {"cyan", 37},           {"red", 124},
    {"magenta", 127},   {"brown", 130},     {"light blue", 63},     {"light green", 83},
    {"light cyan", 87}, {"light red", 203}, {"light magenta", 207}, {"yellow", 227},
};

TEST(PcxInTmux, BandsAsSymbolArtKeysStepTheFirstBandAndEscGivesThePaneBack) {
    Workspace workspace;
    START_PANE(pane, workspace);
    pane.Type("printf 'the user\\047s own screen\\n\\033[31min red\\033[0m and plain\\n'");
    ASSERT_TRUE(pane.WaitForText("and plain\n$")) << pane.Capture();
    const std::string before = WithoutTrailingEmptyLines(pane.Capture(true));

    const std::string command = "./vncat /BANDS.PCX; echo status=$?";
    pane.Type(command);
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return SymbolRows(pane.Capture(), 60) >= 10; })) << pane.Capture();
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return FirstRowWith(Lines(pane.Capture(true)), 227) >= 0; }))
        << pane.Capture(true);
    EXPECT_EQ("1", pane.Format("#{alternate_on}"));

    // Every band in its colour, from the top down; the first band is black.
    const std::vector<std::string> shown = Lines(pane.Capture(true));
    int previousRow = 0;
    for (const auto& [name, colour] : ColourBands) {
        const int row = FirstRowWith(shown, colour);
        EXPECT_GE(row, previousRow) << name;
        previousRow = std::max(row, previousRow);
    }
    EXPECT_GE(previousRow, 18);
    ASSERT_FALSE(shown.empty());
    EXPECT_FALSE(HasColour(shown[0], 19)) << shown[0];
    EXPECT_FALSE(HasColour(shown[0], 34)) << shown[0];

    // The first key makes pixel value 0 blue, the second green.
    const std::string beforeKeys = pane.Capture(true);
    pane.Keys("Space");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return HasColour(Lines(pane.Capture(true)).at(0), 19); }))
        << pane.Capture(true);
    EXPECT_NE(beforeKeys, pane.Capture(true));
    pane.Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return HasColour(Lines(pane.Capture(true)).at(0), 34); }))
        << pane.Capture(true);
    EXPECT_EQ(FirstRowWith(shown, 227), FirstRowWith(Lines(pane.Capture(true)), 227));

    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitForText("status=0\n$")) << pane.Capture();
    EXPECT_EQ("0 1", pane.Format("#{alternate_on} #{cursor_flag}"));
    // The user's screen with its colours, the command, the status and the
    // prompt: nothing of the picture is left.
    const std::vector<std::string> after = Lines(WithoutTrailingEmptyLines(pane.Capture(true)));
    std::vector<std::string> expected = Lines(before);
    ASSERT_FALSE(expected.empty());
    expected.back() += " " + command;
    expected.push_back("status=0");
    expected.push_back("$");
    EXPECT_EQ(expected, after) << pane.Capture(true);
}

TEST(PcxInTmux, ThePictureIsFittedAgainWhenThePaneIsResized) {
    Workspace workspace;
    START_PANE(pane, workspace);
    pane.Type("./vncat /BANDS.PCX; echo status=$?");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return SymbolRows(pane.Capture(), 60) >= 10; })) << pane.Capture();
    EXPECT_EQ(0, SymbolRows(pane.Capture(), 100));

    // 4:3 in cells of 1:2: a 160x50 pane holds a picture 133 cells wide.
    pane.Resize(160, 50);
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return SymbolRows(pane.Capture(), 120) >= 10; })) << pane.Capture();
    EXPECT_EQ(0, SymbolRows(pane.Capture(), 140));

    pane.Keys("Escape");
    EXPECT_TRUE(pane.WaitForText("status=0\n$")) << pane.Capture();
}

TEST(PcxInTmux, MonochromeTerminalShowsNoPictureAndSaysWhy) {
    Workspace workspace;
    START_PANE(pane, workspace);
    pane.Type("printf 'the user\\047s own screen\\n'");
    ASSERT_TRUE(pane.WaitForText("own screen\n$")) << pane.Capture();
    const std::string before = WithoutTrailingEmptyLines(pane.Capture());

    const std::string command = "NO_COLOR=1 ./vncat /BANDS.PCX; echo status=$?";
    pane.Type(command);
    ASSERT_TRUE(pane.WaitForText("status=1\n$")) << pane.Capture();
    std::vector<std::string> expected = Lines(before);
    ASSERT_FALSE(expected.empty());
    expected.back() += " " + command;
    expected.push_back("vncat: BANDS.PCX: pictures are shown only on an EGA or VGA colour display");
    expected.push_back("status=1");
    expected.push_back("$");
    EXPECT_EQ(expected, Lines(WithoutTrailingEmptyLines(pane.Capture())));
    EXPECT_EQ(std::string::npos, pane.Capture(true).find('\x1b')) << pane.Capture(true);
    EXPECT_EQ("0 1", pane.Format("#{alternate_on} #{cursor_flag}"));
}

}  // namespace
}  // namespace vantrel
