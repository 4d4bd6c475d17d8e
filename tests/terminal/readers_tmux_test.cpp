// The built vncat in a real terminal (a tmux pane of 80x25) with one archive
// of each kind (self-extractors of three kinds among them): the first page shows the header line and a
// member, F3 saves, and ARCLIST.TXT holds what the emulated PC saves for the same key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/keyboard.h"
#include "support/reader_support.h"
#include "support/tmux.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using tmuxtest::ReadAll;
using tmuxtest::TmuxPane;
using tmuxtest::WaitUntil;
using tmuxtest::Workspace;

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

TEST(ReadersInTmux, OneArchiveOfEachKindIsShownAndSavedWithF3) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    struct Kind {
        const char* fixture;
        const char* name;
    };
    const Kind kinds[] = {
        {"zip/sample.zip", "SAMPLE.ZIP"},       {"arc/sample.arc", "SAMPLE.ARC"},
        {"lzh/level1.lzh", "LEVEL1.LZH"},       {"pak/three10.pak", "THREE10.PAK"},
        {"zoo/three.zoo", "THREE.ZOO"},         {"arj/dos.arj", "DOS.ARJ"},
        {"rar/oldsample.rar", "OLDSAMPLE.RAR"}, {"rar/newsample.rar", "NEWSAMPLE.RAR"},
        {"exe/zipsfx.exe", "ZIPSFX.EXE"},       {"exe/arjsfx.exe", "ARJSFX.EXE"},
        {"exe/rarsfx.exe", "RARSFX.EXE"},
    };
    Workspace workspace("vantrel-readers");
    TmuxPane pane(workspace);
    ASSERT_TRUE(pane.Started()) << pane.Capture();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.fixture);
        const std::string bytes = readertest::Fixture(kind.fixture);

        // What the emulated PC saves for the same key.
        EmulatedPc emulated;
        emulated.AddFile(kind.name, bytes);
        emulated.keyboard.TypeLater({KeyF3});
        ASSERT_EQ(ExitOk, RunVncat(emulated.Machine(), std::string("/") + kind.name));
        const std::string expected = emulated.ReadFile("ARCLIST.TXT");
        const std::vector<std::string> lines = SavedLines(expected);
        ASSERT_GE(lines.size(), 4u);
        const std::string headerLine = Trimmed(lines[1]);
        const std::string firstMember = Trimmed(lines[3]);

        workspace.AddFile(kind.name, bytes);
        pane.Type("clear");
        ASSERT_TRUE(WaitUntil([&] {
            const std::string screen = pane.Capture();
            return screen.starts_with("$") && screen.find("clear") == std::string::npos;
        })) << pane.Capture();
        const std::string command = std::string("./vncat /") + kind.name;
        pane.Type(command);

        ASSERT_TRUE(pane.WaitForText("Press F3 to save")) << pane.Capture();
        const std::string screen = pane.Capture();
        EXPECT_NE(std::string::npos, screen.find(headerLine)) << headerLine << "\n" << screen;
        EXPECT_NE(std::string::npos, screen.find(firstMember)) << firstMember << "\n" << screen;

        ASSERT_TRUE(pane.WaitForKeyWait()) << pane.Capture();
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
