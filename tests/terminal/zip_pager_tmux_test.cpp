// The built vncat in a real terminal (a tmux pane of 80x25): a ZIP of two
// pages is paged, saved with F3, and the shell's screen comes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "catalog/vncat.h"
#include "support/tmux.h"

namespace vantrel {
namespace {

using namespace tmuxtest;

TEST(ZipPagerInTmux, TwoPagesThenSaveAndTheScreenComesBack) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    // What the emulated PC saves for the same keys.
    const std::string expected = EmulatedList("zip/pages45.zip", "PAGES.ZIP", {KeyEnter, KeyF3});

    Workspace workspace("vantrel-zip", {{"zip/pages45.zip", "PAGES.ZIP"}});
    {
        TmuxPane pane(workspace);
        ASSERT_TRUE(pane.Started()) << pane.Capture();
        pane.Keys("'clear' Enter");
        // The command typed only once the screen is clear: typed sooner, the
        // terminal would echo it before the shell reads it.
        ASSERT_TRUE(WaitUntil([&] { return WithoutTrailingEmptyLines(pane.Capture()) == "$"; }))
            << pane.Capture();
        pane.Keys("'./vncat /PAGES.ZIP' Enter");

        std::string screen = pane.WaitForScreen("Page 1 of 2");
        EXPECT_NE(std::string::npos, screen.find("Page 1 of 2")) << screen;
        EXPECT_NE(std::string::npos, screen.find("\u250C\u2500\u2500")) << screen;             // frame
        EXPECT_NE(std::string::npos, screen.find("Vantrel 1.6s  Archive Catalog")) << screen;  // banner
        EXPECT_NE(std::string::npos, screen.find("\u255E\u2550\u2550\u2550")) << screen;       // rule
        EXPECT_NE(std::string::npos, screen.find("Archive: PAGES.ZIP  4428")) << screen;
        EXPECT_NE(std::string::npos, screen.find("Press any key")) << screen;

        ASSERT_TRUE(pane.WaitForKeyWait()) << pane.Capture();
        pane.Keys("Space");
        screen = pane.WaitForScreen("Press F3 to save");
        EXPECT_NE(std::string::npos,
                  screen.find("Press F3 to save or F8 to append the catalog to ARCLIST.TXT"))
            << screen;
        EXPECT_NE(std::string::npos, screen.find("F0039.TXT")) << screen;
        EXPECT_EQ(std::string::npos, screen.find("F0001.TXT")) << screen;

        ASSERT_TRUE(pane.WaitForKeyWait()) << pane.Capture();
        pane.Keys("F3");
        // The program may take a moment to end (a sanitizer build checks for
        // leaks on the way out): wait for the shell's next prompt.
        screen = pane.WaitForScreen("$ ./vncat /PAGES.ZIP\n$");
        EXPECT_EQ(std::string::npos, screen.find("Archive Catalog")) << screen;
        // The shell's own screen: the command line and a fresh prompt.
        EXPECT_EQ(0u, screen.find("$ ./vncat /PAGES.ZIP\n$")) << screen;
    }
    EXPECT_EQ(expected, ReadAll(workspace.Path() / "ARCLIST.TXT"));
}

}  // namespace
}  // namespace vantrel
