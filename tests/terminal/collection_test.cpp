// The collection run through the built vncat: Unix paths and many names,
// -a on ARCLIST.TXT (also from runs in parallel), -r over a tree with
// entries that cannot be read and links, JSON Lines against their schema,
// -j giving the output of -j 1, and the progress line on a terminal only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/keyboard.h"
#include "support/tmux.h"

namespace vantrel {
namespace {

using namespace tmuxtest;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the shell command in the directory with nothing on standard input.
ProgramRun RunIn(const fs::path& directory, const std::string& command) {
    const std::string shell =
        "cd " + Quoted(directory.string()) + " && " + command + " </dev/null >.out 2>.err; echo $?";
    ProgramRun run;
    run.status = std::stoi(Output(shell));
    run.out = ReadAll(directory / ".out");
    run.err = ReadAll(directory / ".err");
    return run;
}

// What the emulated PC lists for the fixture off a terminal, and what it
// appends to ARCLIST.TXT with every page shown and then F8.
std::string EmulatedListing(const std::string& fixture, const std::string& name) {
    EmulatedPc emulated;
    emulated.Machine().standardOutputIsTerminal = false;
    emulated.AddFile(name, ReadAll(fs::path(FIXTURES_DIR) / fixture));
    RunVncat(emulated.Machine(), "/" + name);
    return emulated.standardOutput.Text();
}

std::string EmulatedAppend(const std::string& fixture, const std::string& name) {
    std::vector<uint16_t> keys(30, KeyEnter);
    keys.push_back(KeyF8);
    return EmulatedList(fixture, name, keys);
}

TEST(CollectionNames, UnixPathsAndManyNamesOffATerminal) {
    Workspace workspace("vantrel-coll-names");
    const fs::path& top = workspace.Path();
    workspace.AddFixture("zip/two.zip", "two.zip");
    workspace.AddFixture("zip/pages45.zip", "Pages.zip");
    // A path far past the 78 characters of the DOS form.
    const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e');
    fs::create_directories(top / deep);
    workspace.AddFixture("arc/one.arc", deep + "/one.arc");
    const std::string listings = EmulatedListing("zip/two.zip", "TWO.ZIP") +
                                 EmulatedListing("zip/pages45.zip", "PAGES.ZIP") +
                                 EmulatedListing("arc/one.arc", "ONE.ARC");

    // Relative, glob, absolute and long paths alike; the listings follow one
    // another in the order of the names.
    for (const std::string& names : {"two.zip Pages.zip " + deep + "/one.arc",
                                     Quoted((top / "two.zip").string()) + " P*.zip " + deep + "/*.arc"}) {
        const ProgramRun run = RunIn(top, "./vncat " + names);
        EXPECT_EQ(0, run.status) << names << run.err;
        EXPECT_EQ("", run.err);
        EXPECT_EQ(listings, run.out) << names;
    }
    // The DOS form stays, and a completed absolute path is taken as one.
    EXPECT_EQ(EmulatedListing("zip/two.zip", "TWO.ZIP"), RunIn(top, "./vncat /TWO.ZIP").out);
    EXPECT_EQ(EmulatedListing("zip/two.zip", "TWO.ZIP"),
              RunIn(top, "./vncat " + Quoted((top / "two.zip").string()) + " /nothing.zip").out);

    // A missing name is said, the others are listed, and the status is 1.
    const ProgramRun missing = RunIn(top, "./vncat two.zip gone.zip Pages.zip");
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("vncat: gone.zip: no such file\n", missing.err);
    EXPECT_EQ(EmulatedListing("zip/two.zip", "TWO.ZIP") + EmulatedListing("zip/pages45.zip", "PAGES.ZIP"),
              missing.out);
    const ProgramRun alone = RunIn(top, "./vncat gone.zip");
    EXPECT_EQ(1, alone.status);
    EXPECT_EQ("vncat: gone.zip: no such file\n", alone.err);
    // A folder without -r is refused with a word on -r.
    const ProgramRun folder = RunIn(top, "./vncat two.zip " + Quoted(std::string(60, 'd')));
    EXPECT_EQ(1, folder.status);
    EXPECT_NE(std::string::npos, folder.err.find(": a folder (vncat -r walks folders)")) << folder.err;
}

TEST(CollectionAppend, EveryCatalogIsAppendedAsF8AfterEveryPageAppendsIt) {
    Workspace workspace("vantrel-coll-append");
    const fs::path& top = workspace.Path();
    workspace.AddFixture("zip/pages45.zip", "PAGES.ZIP");
    workspace.AddFixture("zip/two.zip", "TWO.ZIP");
    const std::string expected =
        EmulatedAppend("zip/pages45.zip", "PAGES.ZIP") + EmulatedAppend("zip/two.zip", "TWO.ZIP");

    const ProgramRun run = RunIn(top, "./vncat -a PAGES.ZIP TWO.ZIP");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(expected, ReadAll(top / "ARCLIST.TXT"));
    // A second run appends behind the first.
    EXPECT_EQ(0, RunIn(top, "./vncat --append PAGES.ZIP TWO.ZIP").status);
    EXPECT_EQ(expected + expected, ReadAll(top / "ARCLIST.TXT"));

    // The key-script recipe, corrected: blanks turn every page, then F8. It
    // saves the two-page catalog as -a does; F8 alone turns the first page
    // and saves nothing.
    fs::remove(top / "ARCLIST.TXT");
    for (const char* name : {"PAGES.ZIP", "TWO.ZIP"})
        EXPECT_EQ("0\n", Output("cd " + Quoted(top.string()) + " && printf '%30s\\e[19~' '' | ./vncat /" +
                                name + " >/dev/null; echo $?"));
    EXPECT_EQ(expected, ReadAll(top / "ARCLIST.TXT"));
    fs::remove(top / "ARCLIST.TXT");
    Output("cd " + Quoted(top.string()) + " && printf '\\e[19~' | ./vncat /PAGES.ZIP >/dev/null");
    EXPECT_FALSE(fs::exists(top / "ARCLIST.TXT"));
}

TEST(CollectionAppend, RunsInParallelLoseNoCatalog) {
    Workspace workspace("vantrel-coll-parallel");
    const fs::path& top = workspace.Path();
    std::string names;
    std::string one;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "A" + std::to_string(10 + i) + ".ZIP";
        workspace.AddFixture(i % 2 == 0 ? "zip/pages45.zip" : "zip/two.zip", name);
        names += " " + name;
        one += EmulatedAppend(i % 2 == 0 ? "zip/pages45.zip" : "zip/two.zip", name);
    }
    constexpr int runs = 6;
    std::string command = "cd " + Quoted(top.string()) + " && (";
    for (int i = 0; i < runs; ++i) command += "./vncat -a -j 3" + names + " & ";
    command += "wait) && echo done";
    EXPECT_EQ("done\n", Output(command));
    // Each run writes its catalogs in one locked append: whole, one run's
    // after another's.
    std::string all;
    for (int i = 0; i < runs; ++i) all += one;
    EXPECT_EQ(all, ReadAll(top / "ARCLIST.TXT"));
}

// A tree: archives in name order at every depth, files of other kinds left
// alone, a link to a folder not followed, and entries that cannot be read
// named and skipped. Root reads every file, so what cannot be read here is
// a link to nothing and a FIFO; a folder without permission is added when
// the test does not run as root.
TEST(CollectionWalk, FoldersAreWalkedInNameOrder) {
    Workspace workspace("vantrel-coll-walk");
    const fs::path tree = workspace.Path() / "tree";
    fs::create_directories(tree / "b" / "deeper");
    fs::create_directories(tree / "c");
    workspace.AddFixture("zip/two.zip", "tree/a.zip");
    workspace.AddFixture("zip/two.zip", "tree/B.ZIP");
    workspace.AddFixture("arc/one.arc", "tree/b/one.arc");
    workspace.AddFixture("lzh/level1.lzh", "tree/b/deeper/x.lzh");
    workspace.AddFile("tree/b/notes.txt", "not an archive");
    workspace.AddFixture("zip/two.zip", "tree/c/in-link.zip");
    fs::create_directory_symlink("c", tree / "link");
    fs::create_symlink("nowhere.zip", tree / "dangling.zip");
    ASSERT_EQ(0, ::mkfifo((tree / "fifo.zip").c_str(), 0644));
    fs::create_symlink("a.zip", tree / "d-link.zip");
    const bool root = ::geteuid() == 0;
    if (!root) {
        fs::create_directories(tree / "locked");
        fs::permissions(tree / "locked", fs::perms::none);
    }

    const ProgramRun run = RunIn(workspace.Path(), "./vncat -r tree");
    if (!root) fs::permissions(tree / "locked", fs::perms::owner_all);
    // Byte order: "B.ZIP" before "a.zip", the folder "deeper" before
    // "one.arc" beside it; the folder "c" itself is walked,
    // "link" to it is not.
    const std::string expected =
        EmulatedListing("zip/two.zip", "B.ZIP") + EmulatedListing("zip/two.zip", "A.ZIP") +
        EmulatedListing("lzh/level1.lzh", "X.LZH") + EmulatedListing("arc/one.arc", "ONE.ARC") +
        EmulatedListing("zip/two.zip", "IN-LINK.ZIP") + EmulatedListing("zip/two.zip", "D-LINK.ZIP");
    EXPECT_EQ(expected, run.out);
    std::string errors =
        "vncat: tree/dangling.zip: a symbolic link to nothing\n"
        "vncat: tree/fifo.zip: a FIFO, not a regular file\n";
    if (!root) errors += "vncat: tree/locked: the folder cannot be read: Permission denied\n";
    errors += "vncat: 6 archives listed, 0 damaged, " + std::to_string(root ? 2 : 3) + " refused\n";
    EXPECT_EQ(errors, run.err);
    EXPECT_EQ(1, run.status);

    // A damaged archive makes it 3, whatever was refused; a clean tree 0.
    workspace.AddFixture("regressions/zip/namepastend.zip", "tree/c/cut.zip");
    EXPECT_EQ(3, RunIn(workspace.Path(), "./vncat -r tree").status);
    EXPECT_EQ(0, RunIn(workspace.Path(), "./vncat -r tree/b").status);
    EXPECT_EQ("vncat: 2 archives listed, 0 damaged, 0 refused\n",
              RunIn(workspace.Path(), "./vncat -r tree/b").err);
}

// A file whose name tells no kind is walked into when its first bytes are an
// archive's start (a .jar, an .epub, a misnamed ARJ); others stay out.
TEST(CollectionWalk, FilesOfNoKnownNameAreToldByTheirFirstBytes) {
    Workspace workspace("vantrel-coll-content");
    fs::create_directories(workspace.Path() / "tree");
    workspace.AddFixture("zip/two.zip", "tree/book.epub");
    workspace.AddFixture("arj/sample.arj", "tree/data.bin");
    workspace.AddFile("tree/notes.txt", "PK but not an archive");
    const ProgramRun run = RunIn(workspace.Path(), "./vncat -r tree");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("Archive: BOOK.EPUB")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Archive: DATA.BIN")) << run.out;
    EXPECT_EQ("vncat: 2 archives listed, 0 damaged, 0 refused\n", run.err);
}

// -j N writes what -j 1 writes, byte for byte, in every form of output.
TEST(CollectionJobs, ManyThreadsWriteWhatOneWrites) {
    Workspace workspace("vantrel-coll-jobs");
    const std::string fixtures = Quoted(FIXTURES_DIR);
    for (const std::string form : {"-r", "-r --json"}) {
        const ProgramRun one = RunIn(workspace.Path(), "./vncat -j 1 " + form + " " + fixtures);
        EXPECT_FALSE(one.out.empty());
        for (const char* jobs : {"-j 2", "-j 5", "--jobs=16", ""}) {
            const ProgramRun many =
                RunIn(workspace.Path(), "./vncat " + std::string(jobs) + " " + form + " " + fixtures);
            EXPECT_EQ(one.status, many.status) << form << jobs;
            EXPECT_TRUE(one.out == many.out) << form << " " << jobs;
            EXPECT_EQ(one.err, many.err) << form << jobs;
        }
    }
    EXPECT_EQ(3, RunIn(workspace.Path(), "./vncat -j 1 -r -a " + fixtures).status);
    const std::string list = ReadAll(workspace.Path() / "ARCLIST.TXT");
    fs::remove(workspace.Path() / "ARCLIST.TXT");
    RunIn(workspace.Path(), "./vncat -j 7 -r -a " + fixtures);
    EXPECT_TRUE(list == ReadAll(workspace.Path() / "ARCLIST.TXT"));
    EXPECT_GT(list.size(), 100000u);
}

// A tree many times the size of what the threads hold in flight, with
// folders of very different sizes one after the other, damaged, nested and
// misnamed archives and entries that cannot be read among them: -j N still
// writes what -j 1 writes, in every form, with the same notices and status.
TEST(CollectionJobs, ALargeTreeWithDamageGivesTheSameBytesInEveryForm) {
    Workspace workspace("vantrel-coll-jobs-tree");
    const char* const kinds[] = {"zip/two.zip", "arc/one.arc", "lzh/level1.lzh", "nested/three.zip",
                                 "regressions/zip/namepastend.zip"};
    const int sizes[] = {400, 3, 250, 1, 120};
    for (int folder = 0; folder < static_cast<int>(std::size(sizes)); ++folder) {
        const std::string name = "tree/f" + std::to_string(folder);
        fs::create_directories(workspace.Path() / name);
        for (int i = 0; i < sizes[folder]; ++i) {
            const std::string kind = kinds[(i + folder) % std::size(kinds)];
            const std::string file = name + "/a" + std::to_string(1000 + i) + kind.substr(kind.rfind('.'));
            workspace.AddFixture(kind, file);
        }
    }
    // A bomb, a ZIP by its first bytes, a FIFO and a link to nothing among
    // them.
    workspace.AddFixture("nested/bomb.zip", "tree/f2/a1010-bomb.zip");
    workspace.AddFixture("zip/two.zip", "tree/f0/a1005-zip.dat");
    ASSERT_EQ(0, ::mkfifo((workspace.Path() / "tree/f2/a1100-fifo.zip").c_str(), 0644));
    fs::create_symlink("nowhere.arc", workspace.Path() / "tree/f4/a1050-gone.arc");

    for (const std::string form : {"-r", "-r --json"}) {
        const ProgramRun one = RunIn(workspace.Path(), "./vncat -j 1 " + form + " tree");
        EXPECT_EQ(3, one.status) << form;
        // 776 files and the archives inside them; a FIFO and a
        // link to nothing refused.
        EXPECT_TRUE(one.err.ends_with("vncat: 935 archives listed, 154 damaged, 2 refused\n")) << one.err;
        EXPECT_GT(one.out.size(), 100000u) << form;
        for (const char* jobs : {"-j 3", "-j 8"}) {
            const ProgramRun many =
                RunIn(workspace.Path(), "./vncat " + std::string(jobs) + " " + form + " tree");
            EXPECT_EQ(one.status, many.status) << form << " " << jobs;
            EXPECT_TRUE(one.out == many.out) << form << " " << jobs;
            EXPECT_EQ(one.err, many.err) << form << " " << jobs;
        }
    }
    RunIn(workspace.Path(), "./vncat -j 1 -r -a tree");
    const std::string list = ReadAll(workspace.Path() / "ARCLIST.TXT");
    fs::remove(workspace.Path() / "ARCLIST.TXT");
    RunIn(workspace.Path(), "./vncat -j 4 -r -a tree");
    EXPECT_TRUE(list == ReadAll(workspace.Path() / "ARCLIST.TXT"));
}

TEST(CollectionJson, EveryFixtureMatchesTheSchemaAndTheSameBytesComeEveryTime) {
    Workspace workspace("vantrel-coll-json");
    const std::string fixtures = Quoted(FIXTURES_DIR);
    // With the member test too: every member's line carries its verdict.
    const ProgramRun run = RunIn(workspace.Path(), "./vncat --json --test -r " + fixtures);
    ASSERT_FALSE(run.out.empty());
    const ProgramRun plain = RunIn(workspace.Path(), "./vncat --json -r " + fixtures);
    EXPECT_EQ(Lines(plain.out).size(), Lines(run.out).size());
    EXPECT_NE(std::string::npos, run.out.find("\"test\":{\"result\":\"ok\",\"text\":\"ok\"}"));
    EXPECT_NE(std::string::npos, run.out.find("\"test\":{\"result\":\"crc-error\""));
    // Another run, in another zone and locale, with other threads.
    const ProgramRun again = RunIn(
        workspace.Path(), "TZ=Pacific/Kiritimati LANG=C.UTF-8 ./vncat --json --test -j 3 -r " + fixtures);
    EXPECT_TRUE(run.out == again.out);

    // No 12-character cut and no 500 cap.
    const std::vector<std::string> lines = Lines(run.out);
    size_t many520 = 0;
    for (const std::string& line : lines) {
        if (line.find("\"type\":\"member\"") != std::string::npos &&
            line.find("zip/many520.zip\"") != std::string::npos)
            ++many520;
    }
    EXPECT_EQ(520u, many520);
    for (const std::string& line : lines)
        for (const char c : line) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << line;

    if (Output("python3 -c 'import jsonschema' 2>/dev/null && echo yes") != "yes\n")
        GTEST_SKIP() << "python3-jsonschema is not installed: the lines are not checked against the schema";
    const fs::path out = workspace.Path() / "all.jsonl";
    std::ofstream(out, std::ios::binary) << run.out;
    const std::string script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "validator = jsonschema.Draft202012Validator(schema)\n"
        "count = 0\n"
        "for line in open(sys.argv[2], 'rb'):\n"
        "    validator.validate(json.loads(line))\n"
        "    count += 1\n"
        "print(count)\n";
    std::ofstream(workspace.Path() / "check.py") << script;
    const std::string checked = Output("python3 " + Quoted((workspace.Path() / "check.py").string()) + " " +
                                       Quoted(SCHEMA_FILE) + " " + Quoted(out.string()) + " 2>&1");
    EXPECT_EQ(std::to_string(lines.size()) + "\n", checked);
}

// The header lines of a listing, in order.
std::vector<std::string> Headers(const std::string& listing) {
    std::vector<std::string> headers;
    for (const std::string& line : Lines(listing))
        if (line.starts_with(" Archive: ")) headers.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    return headers;
}

// With -r an archive inside an archive is catalogued after its parent, three
// levels deep here, from memory; a member that decodes past the budget gets
// one line and the walk goes on.
TEST(CollectionNested, ArchivesInsideArchivesFollowTheirParents) {
    Workspace workspace("vantrel-coll-nested");
    workspace.AddFixture("nested/three.zip", "three.zip");
    workspace.AddFixture("nested/bomb.zip", "bomb.zip");
    workspace.AddFixture("zip/two.zip", "two.zip");

    // The budget is checked before anything is decoded.
    const ProgramRun bomb = RunIn(workspace.Path(), "./vncat -r --max-expand 1M bomb.zip two.zip");
    EXPECT_EQ(1, bomb.status);
    EXPECT_EQ(
        "vncat: bomb.zip>BIG.ZIP: not catalogued: passes the budget of decoded bytes (--max-expand)\n"
        "vncat: 2 archives listed, 0 damaged, 1 refused\n",
        bomb.err);
    EXPECT_EQ((std::vector<std::string>{" Archive: BOMB.ZIP  8356", " Archive: TWO.ZIP  212"}),
              Headers(bomb.out));

    // Without -r a member is a member.
    EXPECT_EQ(EmulatedListing("nested/three.zip", "THREE.ZIP"),
              RunIn(workspace.Path(), "./vncat three.zip").out);

    const ProgramRun three = RunIn(workspace.Path(), "./vncat -r three.zip two.zip");
    if (three.err.find("not supported") != std::string::npos)
        GTEST_SKIP() << "the member decoders do not decode stored and deflated members in this build: "
                     << three.err;
    EXPECT_EQ("vncat: 4 archives listed, 0 damaged, 0 refused\n", three.err);
    EXPECT_EQ(0, three.status);
    // The path through the parents, cut from the left to the header's room.
    EXPECT_EQ((std::vector<std::string>{" Archive: THREE.ZIP  465", " Archive: THREE.ZIP>TOOLS.ARC  246",
                                        " Archive: .ZIP>TOOLS.ARC>DOCS.LZH  126", " Archive: TWO.ZIP  212"}),
              Headers(three.out));
    EXPECT_EQ(std::string::npos, three.out.find("NESTED")) << three.out;
    EXPECT_NE(std::string::npos, three.out.find(" README.TXT")) << three.out;

    // Eight levels are followed; the ninth gets its line.
    workspace.AddFixture("nested/deep.zip", "deep.zip");
    const ProgramRun deep = RunIn(workspace.Path(), "./vncat -r deep.zip");
    EXPECT_EQ(1, deep.status);
    EXPECT_EQ(9u, Headers(deep.out).size());
    EXPECT_EQ(" Archive: IP>L6.ZIP>L7.ZIP>L8.ZIP  242", Headers(deep.out).back());
    EXPECT_EQ(
        "vncat: deep.zip>L1.ZIP>L2.ZIP>L3.ZIP>L4.ZIP>L5.ZIP>L6.ZIP>L7.ZIP>L8.ZIP>L9.ZIP: not catalogued: "
        "archives nested more than 8 deep\n"
        "vncat: 9 archives listed, 0 damaged, 1 refused\n",
        deep.err);

    // JSON Lines name the parents of a nested archive and of its members.
    const ProgramRun json = RunIn(workspace.Path(), "./vncat -r --json three.zip");
    EXPECT_NE(std::string::npos,
              json.out.find("{\"schema\":\"vantrel-catalog/1\",\"type\":\"archive\",\"path\":\"three.zip\","
                            "\"parents\":[\"TOOLS.ARC\",\"DOCS.LZH\"],\"kind\":\"LZH\""))
        << json.out;
    EXPECT_NE(
        std::string::npos,
        json.out.find(
            "\"archive\":\"three.zip\",\"parents\":[\"TOOLS.ARC\",\"DOCS.LZH\"],\"name\":\"README.TXT\""))
        << json.out;
}

}  // namespace
}  // namespace vantrel
