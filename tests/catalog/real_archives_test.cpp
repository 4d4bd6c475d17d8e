// Archives as other people's tools wrote them, through the built program:
// a ZIP with bytes in front of it (alone and after a program), RAR 1.5-4
// file headers without flag 8000h, LZH from a
// Win32 self-extractor (level 2), from LHA for OS/2 (level 3) and from LHA
// for OS-9/68k, the other names of LZH archives, and files whose name names
// no kind, told by their first bytes. Each gives its catalog (names and
// sizes as the peers list them, cut by the catalog's rule) or its refusal,
// and its status.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/readers.h"
#include "support/tmux.h"

namespace vantrel {
namespace {

using namespace tmuxtest;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

ProgramRun RunIn(const fs::path& directory, const std::string& argument,
                 const std::string& environment = "") {
    const std::string shell = "cd " + Quoted(directory.string()) + " && TZ=UTC " + environment + " ./vncat " +
                              Quoted(argument) + " </dev/null >.out 2>.err; echo $?";
    ProgramRun run;
    run.status = std::stoi(Output(shell));
    run.out = ReadAll(directory / ".out");
    run.err = ReadAll(directory / ".err");
    return run;
}

using Members = std::vector<std::pair<std::string, uint64_t>>;

// The members of a listing on standard output as (name, size): the lines
// after its empty first line, the header and a blank line, up to the blank
// line in front of the total; each ends with size, date and time.
Members MembersOf(const std::string& listing) {
    std::vector<std::string> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    Members members;
    for (size_t i = 3; i < lines.size() && lines[i].find_first_not_of(' ') != std::string::npos; ++i) {
        std::string line = lines[i];
        for (int field = 0; field < 2; ++field)
            line.erase(line.find_last_not_of(' ') + 1).erase(line.rfind(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        const size_t sizeAt = line.rfind(' ') + 1;
        const uint64_t size = std::stoull(line.substr(sizeAt));
        std::string name = line.substr(0, sizeAt);
        name.erase(name.find_last_not_of(' ') + 1);
        name.erase(
            0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
        members.emplace_back(name, size);
    }
    return members;
}

struct Case {
    const char* what;
    const char* fixture;
    const char* name;               // in the workspace
    Members members;                // listed, status 0
    const char* refusal = nullptr;  // else: the end of the one standard-error line, status 1
};

TEST(RealArchives, EachGivesItsCatalogOrItsRefusal) {
    const Members two = {{"A.TXT", 12}, {"B.TXT", 20}};
    const Members gpl = {{"gpl-2", 18092}};
    const std::string notArchive = ": not an archive or picture (" + ReaderKindList() + ")\n";
    const std::vector<Case> cases = {
        {"bytes in front of a ZIP, its offsets not mended", "zip/prefixed.zip", "prefixed.zip", two},
        {"a program in front of a ZIP, its offsets not mended", "exe/zipprefixed.exe", "zipprefixed.exe",
         two},
        {"no end record at all",
         "zip/notzip1000.zip",
         "notzip.zip",
         {},
         ": ZIP signature not found (no end of central directory record)\n"},
        {"RAR 1.5-4 file headers without flag 8000h",
         "rar/noaddsize.rar",
         "noadd.rar",
         {{"README.TXT", 50}, {"averylongfil", 300}, {"src\\lib\\util", 2000}, {"EMPTY", 0}, {"docs", 0}}},
        {"a Win32 self-extractor holding a level-2 archive", "lhasa/winsfx32.exe", "winsfx32.exe", gpl},
        // Level 3: folders have no file-name header and show no name.
        {"level 3, folders", "lhasa/level3_subdir.lzh", "level3.lzh", {{"", 0}, {"", 0}, {"HELLO.TXT", 14}}},
        {"level 3, a long name", "lhasa/level3_lfn.lzh", "lfn.lzh", {{"Long Filename", 14}}},
        {"OS-9/68k level 2, folders",
         "lhasa/os9_subdir.lzh",
         "os9.lzh",
         {{"", 0}, {"", 0}, {"hello.txt", 12}}},
        {"OS-9/68k level 2, a member after it", "lhasa/os9_lh5.lzh", "os9lh5.lzh", gpl},
        {".LHA",
         "lzh/level1.lzh",
         "a.lha",
         {{"README.TXT", 50}, {"averylongfile", 300}, {"util.c", 2000}, {"EMPTY", 0}}},
        {".LZS", "lhasa/subdir.lzs", "subdir.lzs", {{"SUBDIR\\SUBDIR", 12}}},
        {".PMA", "lhasa/comment.pma", "comment.pma", {{"HELLO.TXT", 128}}},
        {"a ZIP named .epub", "zip/two.zip", "book.epub", two},
        {"a ZIP named .jar", "zip/two.zip", "mod.jar", two},
        {"an ARJ without an extension",
         "arj/dos.arj",
         "backup",
         {{"README.TXT", 50}, {"averylongfil", 300}, {"src/lib/util", 2000}, {"EMPTY", 0}, {"docs/old", 0}}},
        {"a RAR named .bin",
         "rar/newsample.rar",
         "x.bin",
         {{"README.TXT", 50}, {"averylongfil", 300}, {"src/lib/util", 2000}, {"EMPTY", 0}, {"docs", 0}}},
        {"a ZOO named .dat",
         "zoo/three.zoo",
         "three.dat",
         {{"README.TXT", 120}, {"PROG.EXE", 200}, {"DATA.DAT", 7}}},
        {"an LZH named .dat",
         "lzh/level2.lzh",
         "level2.dat",
         {{"README.TXT", 50}, {"averylongfile", 300}, {"util.c", 2000}, {"EMPTY", 0}}},
        // ARC and PAK start with one byte, too little to tell.
        {"an ARC named .dat", "arc/one.arc", "one.dat", {}, "ONE.DAT"},
        {"a picture named .dat", "pcx/bands640x350.pcx", "pic.dat", {}, "PIC.DAT"},
    };
    Workspace workspace("vantrel-real");
    for (const Case& c : cases) workspace.AddFixture(c.fixture, c.name);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.fixture);
        const ProgramRun run = RunIn(workspace.Path(), std::string("/") + c.name);
        if (c.refusal == nullptr) {
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("", run.err);
            EXPECT_EQ(c.members, MembersOf(run.out));
            continue;
        }
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        const std::string refusal = c.refusal;
        const std::string expected = refusal.starts_with(":") ? refusal : refusal + notArchive;
        EXPECT_TRUE(run.err.starts_with("vncat: ") && run.err.ends_with(expected)) << run.err;
    }
}

// Names a format marks as Unicode (ZIP flag bit 11 and the Unicode path
// extra field, RAR 5, RAR 3/4 packed names): a UTF-8 locale's listing shows
// their own characters in the name's 12 columns (a wide character takes two:
// Résumé-日本語.txt is cut after 日本, where 語 would pass the field);
// any other shows the code page 437 form, 12 characters with "?" for those
// it lacks, converted to the locale (ASCII under LC_ALL=C). Names without
// the mark stay code page 437 bytes in both.
TEST(RealArchives, UnicodeNamesInTheirOwnCharactersInAUtf8Locale) {
    struct Names {
        const char* fixture;
        Members utf8;   // LC_ALL=C.UTF-8
        Members ascii;  // LC_ALL=C
    };
    const Members resume = {{"R\u00e9sum\u00e9-\u65e5\u672c", 20}};
    const Members resumeAscii = {{"R?sum?-???.t", 20}};
    const std::vector<Names> cases = {
        {"zip/utf8name.zip", resume, resumeAscii},
        {"zip/unicodeextra.zip", resume, resumeAscii},
        {"rar/oldwide.rar", resume, resumeAscii},
        {"rar/newwide.rar", resume, resumeAscii},
        {"rar/oldunicode.rar", {{"caf\u00e9.txt", 20}}, {{"caf?.txt", 20}}},
        {"zip/cp437.zip",
         {{"CAF\u00e9.TXT", 11}, {"\u2591\u2592\u2593.DAT", 22}, {"BELL?.TXT", 33}},
         {{"CAF?.TXT", 11}, {"???.DAT", 22}, {"BELL?.TXT", 33}}},
    };
    Workspace workspace("vantrel-unicode");
    for (const Names& c : cases) workspace.AddFixture(c.fixture, fs::path(c.fixture).filename().string());
    for (const Names& c : cases) {
        for (const bool utf8 : {true, false}) {
            SCOPED_TRACE(std::string(c.fixture) + (utf8 ? " C.UTF-8" : " C"));
            const ProgramRun run = RunIn(workspace.Path(), "/" + fs::path(c.fixture).filename().string(),
                                         utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C");
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("", run.err);
            EXPECT_EQ(utf8 ? c.utf8 : c.ascii, MembersOf(run.out));
        }
    }
}

// A volume of a multi-volume set lists its own members and says, in one
// line after the screen, which volume it is; one that is not the first ends
// with status 3. The first parts of a split ZIP point at the last.
TEST(RealArchives, VolumesSayWhichVolumeOfTheSetTheyAre) {
    struct Volume {
        const char* fixture;
        const char* name;
        Members members;
        int status;
        const char* which;  // the line after "vncat: NAME: "
    };
    const std::string rest =
        " of a multi-volume set; members may continue in the other volumes (1 member continues "
        "in another volume)\n";
    const Members html = {{"LibarchiveAd", 20111}};
    const std::vector<Volume> volumes = {
        {"rar/volume4-1.rar", "v4.part1.rar", html, 0, "the first volume"},
        {"rar/volume4-2.rar", "v4.part2.rar", html, 3, "a continued volume"},
        {"rar/volume4-6.rar", "v4.part6.rar", html, 3, "the last volume"},
        {"rar/volume5-01.rar", "v5.part01.rar", {{"home/antek/t", 144608}}, 0, "the first volume"},
        {"rar/volume5-02.rar", "v5.part02.rar", {{"home/antek/t", 144608}}, 3, "a continued volume"},
        {"arj/volset.arj", "volset.arj", {{"SMALL.TXT", 30}, {"BIG.DAT", 9178}}, 0, "the first volume"},
        {"arj/volset.a01", "volset.a01", {{"BIG.DAT", 9275}}, 3, "a continued volume"},
        {"arj/volset.a02", "volset.a02", {{"BIG.DAT", 1547}}, 3, "the last volume"},
    };
    Workspace workspace("vantrel-volumes");
    for (const Volume& v : volumes) workspace.AddFixture(v.fixture, v.name);
    workspace.AddFixture("zip/split.z01", "split.z01");
    workspace.AddFixture("zip/split.001", "split.001");
    for (const Volume& v : volumes) {
        SCOPED_TRACE(v.fixture);
        const ProgramRun run = RunIn(workspace.Path(), std::string("/") + v.name);
        EXPECT_EQ(v.status, run.status);
        EXPECT_EQ(v.members, MembersOf(run.out));
        std::string upper = v.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ("vncat: " + upper + ": " + v.which + rest, run.err);
    }
    for (const char* name : {"split.z01", "split.001"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = RunIn(workspace.Path(), std::string("/") + name);
        EXPECT_EQ(1, run.status);
        EXPECT_TRUE(run.err.ends_with(": part of a split ZIP: its catalog is in the last part\n")) << run.err;
    }
}

}  // namespace
}  // namespace vantrel
