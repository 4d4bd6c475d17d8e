// The two links of vncat: the static program, which catalogues every run
// off a terminal itself, and the terminal build it hands a run with a
// terminal on standard output to. Builds without a static vncat (the
// sanitizers') have no terminal build; there these tests are skipped.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "support/tmux.h"

namespace vantrel {
namespace {

using namespace tmuxtest;

// Whether the program file has no interpreter: a static program.
bool LinkedStatically(const fs::path& program) {
    std::ifstream file(program, std::ios::binary);
    Elf64_Ehdr header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + size_t{header.e_phentsize} * i));
        if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
        if (segment.p_type == PT_INTERP) return false;
    }
    return true;
}

const fs::path TerminalBuild = fs::path(VNCAT_BINARY).parent_path() / "libexec/vantrel/vncat";

TEST(TerminalBuild, ARunOnATerminalIsHandedToItAndARunOffOneStaysStatic) {
    if (!LinkedStatically(VNCAT_BINARY)) GTEST_SKIP() << "vncat is not linked statically in this build";
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(LinkedStatically(TerminalBuild));
    Workspace workspace("vantrel-twin", {{"zip/sample.zip", "A.ZIP"}});

    TmuxPane pane(workspace);
    ASSERT_TRUE(pane.Started()) << pane.Capture();
    pane.Type(Quoted(VNCAT_BINARY) + " /A.ZIP");
    ASSERT_TRUE(pane.WaitForKeyWait("README.TXT")) << pane.Capture();
    const std::string wait = pane.KeyWait();
    const std::string pid = wait.substr(0, wait.find(':'));
    EXPECT_EQ(fs::canonical(TerminalBuild), fs::canonical("/proc/" + pid + "/exe"));
    // The arguments as they were typed.
    std::string arguments = ReadAll("/proc/" + pid + "/cmdline");
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    EXPECT_EQ(std::string(VNCAT_BINARY) + " /A.ZIP ", arguments);
    pane.Keys("F3");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(workspace.Path() / "ARCLIST.TXT"); }));

    // Off a terminal the static program does it all: the listing on
    // standard output, and no terminal build needed.
    const fs::path alone = workspace.Path() / "alone";
    fs::create_directory(alone);
    fs::copy_file(VNCAT_BINARY, alone / "vncat");
    const std::string output = Output("cd " + Quoted(workspace.Path().string()) +
                                      " && printf '\\033[19~' | alone/vncat /A.ZIP 2>&1; echo status=$?");
    EXPECT_NE(std::string::npos, output.find(" README.TXT        214 03-14-88 12:05a")) << output;
    EXPECT_NE(std::string::npos, output.find("status=0")) << output;
}

TEST(TerminalBuild, WhenItIsMissingARunOnATerminalSaysSoInOneLine) {
    if (!LinkedStatically(VNCAT_BINARY)) GTEST_SKIP() << "vncat is not linked statically in this build";
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    Workspace workspace("vantrel-twinless", {{"zip/sample.zip", "A.ZIP"}});
    const fs::path alone = workspace.Path() / "bin";
    fs::create_directory(alone);
    fs::copy_file(VNCAT_BINARY, alone / "vncat");

    TmuxPane pane(workspace);
    ASSERT_TRUE(pane.Started()) << pane.Capture();
    pane.Type("bin/vncat /A.ZIP 2>err; echo status=$?");
    ASSERT_TRUE(pane.WaitForText("status=")) << pane.Capture();
    EXPECT_NE(std::string::npos, pane.Capture().find("status=1")) << pane.Capture();
    EXPECT_EQ("vncat: the terminal build " + (alone / "../libexec/vantrel/vncat").string() +
                  " cannot be started: No such file or directory (reinstall vantrel)\n",
              ReadAll(workspace.Path() / "err"));
    EXPECT_FALSE(fs::exists(workspace.Path() / "ARCLIST.TXT"));
}

}  // namespace
}  // namespace vantrel
