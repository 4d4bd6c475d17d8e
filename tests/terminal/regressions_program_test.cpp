// Every kept regression input (fixtures/regressions/<kind>/) through the
// built vncat on the host, in key-script mode: the run ends with the exit
// status, standard-error line and ARCLIST.TXT that the emulated PC gives for
// the same keys. Under scripts/release-test.sh the same runs go through
// valgrind's memcheck.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/readers.h"
#include "catalog/vncat.h"
#include "platform/ascii.h"
#include "platform/emulated/emulated_pc.h"
#include "support/tmux.h"

namespace vantrel {
namespace {

using namespace tmuxtest;

// Twenty F8 keys: any page wait takes one, the save prompt appends, and a
// picture steps its background with each.
constexpr int KeyCount = 20;

std::vector<fs::path> InputsOf(const std::string& kind) {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(FIXTURES_DIR) / "regressions" / kind;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Outcome {
    int status = -1;
    std::string errorOutput;
    std::string arclist;
};

Outcome OnTheEmulatedPc(const std::string& name, const std::string& bytes) {
    EmulatedPc m;
    // As on the host run: no terminal on standard output.
    m.Machine().standardOutputIsTerminal = false;
    m.Machine().screenSeen = false;
    m.AddFile(name, bytes);
    m.keyboard.TypeLater(std::vector<uint16_t>(KeyCount, KeyF8));
    Outcome outcome;
    outcome.status = RunVncat(m.Machine(), "/" + name);
    outcome.errorOutput = m.errorOutput.Text();
    if (m.FileExists("ARCLIST.TXT")) outcome.arclist = m.ReadFile("ARCLIST.TXT");
    return outcome;
}

Outcome OnTheHost(const std::string& name, const std::string& bytes) {
    Workspace workspace("vantrel-regression");
    workspace.AddFile(name, bytes);
    std::string keys;
    for (int i = 0; i < KeyCount; ++i) keys += "\\033[19~";
    const int status = std::system(("cd " + Quoted(workspace.Path().string()) + " && printf '" + keys +
                                    "' | ./vncat /" + name + " >/dev/null 2>err")
                                       .c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.errorOutput = ReadAll(workspace.Path() / "err");
    outcome.arclist = ReadAll(workspace.Path() / "ARCLIST.TXT");
    return outcome;
}

class RegressionsThroughVncat : public ::testing::TestWithParam<std::string> {};

TEST_P(RegressionsThroughVncat, EndAsOnTheEmulatedPc) {
    const std::vector<fs::path> inputs = InputsOf(GetParam());
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        // The name in upper case, as vncat writes it in ARCLIST.TXT.
        const std::string name = UpperAscii(input.filename().string());
        const std::string bytes = ReadAll(input);
        const Outcome expected = OnTheEmulatedPc(name, bytes);
        const Outcome host = OnTheHost(name, bytes);
        EXPECT_EQ(expected.status, host.status) << host.errorOutput;
        EXPECT_EQ(expected.errorOutput, host.errorOutput);
        EXPECT_EQ(expected.arclist, host.arclist);
    }
}

std::vector<std::string> KindFolders() {
    std::vector<std::string> folders;
    for (const ReaderKind& kind : ReaderKinds()) folders.emplace_back(kind.fuzzName);
    return folders;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegressionsThroughVncat, ::testing::ValuesIn(KindFolders()),
                         [](const ::testing::TestParamInfo<std::string>& kind) { return kind.param; });

}  // namespace
}  // namespace vantrel
