// The built programs started from a directory that has been removed: vncat,
// which finds its names from there, says so in one standard-error line and
// ends with status 1; vnsys needs no directory and runs as usual.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/tmux.h"

namespace vantrel {
namespace {

using tmuxtest::Lines;
using tmuxtest::Quoted;
using tmuxtest::ReadAll;
using tmuxtest::Workspace;

// Runs the program in a directory of the workspace that is removed first;
// its status, with standard output and error left in the workspace. The
// program is started directly: the test launcher, a shell script, and the
// memcheck wrapper behind it would themselves complain of the missing
// directory on standard error.
int RunInRemovedDirectory(const Workspace& workspace, const std::string& program,
                          const std::string& arguments = "") {
    const std::string command = "cd " + Quoted(workspace.Path().string()) +
                                " && mkdir gone && cd gone && rmdir ../gone && " + Quoted(program) + " " +
                                arguments + " </dev/null >../out 2>../err";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RemovedDirectory, VncatSaysSoInOneLineAndVnsysRunsAsUsual) {
    Workspace workspace("vantrel-removed");
    workspace.AddFixture("zip/sample.zip", "A.ZIP");
    // A name from the root too: ARCLIST.TXT would still go where there is
    // no directory.
    for (const std::string& arguments :
         std::vector<std::string>{"/A.ZIP", "//" + workspace.Path().string() + "/A.ZIP", ""}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(1, RunInRemovedDirectory(workspace, VNCAT_BINARY, arguments));
        const std::string error = ReadAll(workspace.Path() / "err");
        ASSERT_EQ(1u, Lines(error).size()) << error;
        EXPECT_EQ("vncat: the current directory cannot be found: No such file or directory\n", error);
        EXPECT_EQ("", ReadAll(workspace.Path() / "out"));
    }

    EXPECT_EQ(0, RunInRemovedDirectory(workspace, VNSYS_BINARY));
    EXPECT_EQ("", ReadAll(workspace.Path() / "err"));
}

}  // namespace
}  // namespace vantrel
