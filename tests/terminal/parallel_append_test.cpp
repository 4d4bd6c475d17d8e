// Many built vncat runs appending to one ARCLIST.TXT at the same moment, as
// a batch run over a collection does (xargs -P): every catalog lands whole
// and in one piece, and none is lost, also when the list does not exist yet.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/tmux.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using tmuxtest::Quoted;
using tmuxtest::ReadAll;
using tmuxtest::Workspace;

// F8 at every key wait: it turns each page and then appends at the prompt,
// however many pages the catalog has.
const std::string AppendScript = "printf '\\033[19~%.0s' $(seq 20)";

struct Archive {
    const char* fixture;
    const char* name;
};

// Several kinds, large catalogs among them (each written in more than one
// piece of a few kilobytes), and small ones.
const Archive Archives[] = {
    {"zip/many520.zip", "MANY.ZIP"},  {"arc/many520.arc", "MANY.ARC"}, {"lzh/many520.lzh", "MANY.LZH"},
    {"pak/many520.pak", "MANY.PAK"},  {"zoo/many520.zoo", "MANY.ZOO"}, {"zip/sample.zip", "SAMPLE.ZIP"},
    {"lzh/level1.lzh", "LEVEL1.LZH"}, {"zoo/three.zoo", "THREE.ZOO"},
};

int ShellStatus(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts one append per archive at once in the workspace and waits for all;
// each run's exit status is left in status.<i>.
void AppendAllAtOnce(const Workspace& workspace, const std::vector<std::string>& names) {
    std::string command = "cd " + Quoted(workspace.Path().string()) + " && {";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string index = std::to_string(i);
        command += " (" + AppendScript + " | ./vncat /" + names[i] + " >/dev/null 2>err." + index +
                   "; echo $? >status." + index + ") &";
    }
    command += " wait; }";
    ASSERT_EQ(0, ShellStatus(command));
}

// The list must be the catalogs, each whole, in some order: consumes one
// expected catalog at a time from the start of the list.
void ExpectWholeCatalogs(std::string list, std::multimap<std::string, std::string> expected) {
    while (!list.empty() && !expected.empty()) {
        auto match = expected.end();
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (list.starts_with(it->second)) match = it;
        }
        ASSERT_NE(expected.end(), match) << "no whole catalog at: " << list.substr(0, 200);
        list.erase(0, match->second.size());
        expected.erase(match);
    }
    EXPECT_TRUE(list.empty()) << "left over: " << list.substr(0, 200);
    for (const auto& [name, text] : expected) ADD_FAILURE() << "catalog of " << name << " is missing";
}

// The catalog each archive gives when it is appended alone.
std::multimap<std::string, std::string> CatalogsAlone(const std::vector<Archive>& archives) {
    std::multimap<std::string, std::string> catalogs;
    for (const Archive& archive : archives) {
        Workspace alone("vantrel-alone");
        alone.AddFixture(archive.fixture, archive.name);
        EXPECT_EQ(0, ShellStatus("cd " + Quoted(alone.Path().string()) + " && " + AppendScript +
                                 " | ./vncat /" + archive.name + " >/dev/null"));
        catalogs.emplace(archive.name, ReadAll(alone.Path() / "ARCLIST.TXT"));
        EXPECT_NE("", catalogs.find(archive.name)->second) << archive.name;
    }
    return catalogs;
}

TEST(ParallelAppend, EightRunsAtOnceLoseNoCatalog) {
    const std::vector<Archive> archives(std::begin(Archives), std::end(Archives));
    const auto catalogs = CatalogsAlone(archives);
    Workspace workspace("vantrel-parallel");
    std::vector<std::string> names;
    for (const Archive& archive : archives) {
        workspace.AddFixture(archive.fixture, archive.name);
        names.push_back(archive.name);
    }
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every other round starts with no list at all.
        if (round % 2 == 0) {
            fs::remove(workspace.Path() / "ARCLIST.TXT");
        } else {
            workspace.AddFile("ARCLIST.TXT", "\r\n earlier catalog\r\n");
        }
        AppendAllAtOnce(workspace, names);
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ("0\n", ReadAll(workspace.Path() / ("status." + std::to_string(i)))) << names[i];
            EXPECT_EQ("", ReadAll(workspace.Path() / ("err." + std::to_string(i)))) << names[i];
        }
        std::string list = ReadAll(workspace.Path() / "ARCLIST.TXT");
        if (round % 2 == 1) {
            ASSERT_TRUE(list.starts_with("\r\n earlier catalog\r\n"));
            list.erase(0, std::string("\r\n earlier catalog\r\n").size());
        }
        ExpectWholeCatalogs(list, catalogs);
        if (HasFailure()) break;
    }
}

TEST(ParallelAppend, TwoAppendsAtOnceStartAMissingList) {
    const std::vector<Archive> archives = {{"zip/many520.zip", "ONE.ZIP"}, {"zip/many520.zip", "TWO.ZIP"}};
    const auto catalogs = CatalogsAlone(archives);
    Workspace workspace("vantrel-parallel");
    for (const Archive& archive : archives) workspace.AddFixture(archive.fixture, archive.name);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(workspace.Path() / "ARCLIST.TXT");
        AppendAllAtOnce(workspace, {"ONE.ZIP", "TWO.ZIP"});
        ExpectWholeCatalogs(ReadAll(workspace.Path() / "ARCLIST.TXT"), catalogs);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace vantrel
