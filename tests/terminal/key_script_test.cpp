// The built programs with a key script: standard input that is not a
// terminal is the keyboard and standard output that is not one gets the
// catalog as text. ARCLIST.TXT and the text come out as the emulated PC
// writes them for the same keys.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FixtureBytes(const std::string& relativePath) {
    return ReadAll(fs::path(FIXTURES_DIR) / relativePath);
}

class ScriptDirectory {
public:
    ScriptDirectory() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-script-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScriptDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScriptDirectory(const ScriptDirectory&) = delete;
    ScriptDirectory& operator=(const ScriptDirectory&) = delete;
    const fs::path& Path() const { return path_; }

    // Runs the shell command in the directory; its exit status.
    int Run(const std::string& command) const {
        const int status = std::system(("cd '" + path_.string() + "' && " + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path path_;
};

// What the emulated PC saves in ARCLIST.TXT for the keys ("" for no file),
// and what it writes on a standard output that is not a terminal.
struct EmulatedRun {
    std::string list;
    std::string output;
};

EmulatedRun EmulatedRunWith(const std::string& archive, const std::vector<uint16_t>& keys) {
    EmulatedPc emulated;
    emulated.Machine().standardOutputIsTerminal = false;
    emulated.AddFile("PAGES.ZIP", archive);
    emulated.keyboard.TypeLater(keys);
    EXPECT_EQ(ExitOk, RunVncat(emulated.Machine(), "/PAGES.ZIP"));
    return {emulated.FileExists("ARCLIST.TXT") ? emulated.ReadFile("ARCLIST.TXT") : std::string(),
            emulated.standardOutput.Text()};
}

std::string EmulatedList(const std::string& archive, const std::vector<uint16_t>& keys) {
    return EmulatedRunWith(archive, keys).list;
}

TEST(KeyScript, KeysFromStandardInputAsTheEmulatedKeyboardTypesThem) {
    // Two pages: one key turns the page, the next answers the prompt.
    const std::string archive = FixtureBytes("zip/pages45.zip");
    struct Case {
        std::string script;
        std::vector<uint16_t> keys;
    };
    const std::vector<Case> cases = {
        {"\r\x1bOR", {KeyEnter, KeyF3}},
        {"x\x1b[19~", {0x2D78, KeyF8}},
        {"\x1bOA\x1b[13~", {0x4800, KeyF3}},    // Up, then F3 in its other form
        {"\r\x1b", {KeyEnter, KeyEsc}},         // Esc at the prompt
        {"\r", {KeyEnter}},                     // the end of input is Esc
        {"", {}},                               // Esc at every wait
        {"\r\x1bX\x1bOR", {KeyEnter, KeyEsc}},  // ESC X is Esc, not F3 later
        {"\r\x1b[99~\x1bOR", {KeyEnter, KeyEsc}},
        {"\x1b\x1bOR", {KeyEsc, KeyF3}},  // Esc stops paging, then F3
    };
    // The text is what F3 saves once every page has been shown, with LF
    // line ends; after Esc on page 1 the saved file differs from it.
    std::string allPagesListing = EmulatedList(archive, {KeyEnter, KeyF3});
    std::erase(allPagesListing, '\r');
    std::string savedAfterEsc = EmulatedList(archive, {KeyEsc, KeyF3});
    std::erase(savedAfterEsc, '\r');
    EXPECT_NE(allPagesListing, savedAfterEsc);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.script));
        ScriptDirectory directory;
        std::ofstream(directory.Path() / "PAGES.ZIP", std::ios::binary) << archive;
        std::ofstream(directory.Path() / "keys", std::ios::binary) << c.script;
        const int status = directory.Run(std::string("'") + VNCAT_PATH + "' /PAGES.ZIP <keys >out 2>err");
        EXPECT_EQ(0, status) << ReadAll(directory.Path() / "err");
        const EmulatedRun expected = EmulatedRunWith(archive, c.keys);
        const bool saved = c.keys.size() == 2 && (c.keys[1] == KeyF3 || c.keys[1] == KeyF8);
        EXPECT_EQ(saved, !expected.list.empty());
        EXPECT_EQ(expected.list, ReadAll(directory.Path() / "ARCLIST.TXT"));
        // Nothing is drawn: standard output holds the whole catalog, the same
        // whatever the keys.
        EXPECT_EQ(expected.output, ReadAll(directory.Path() / "out"));
        EXPECT_EQ(allPagesListing, expected.output);
    }
}

TEST(KeyScript, FromAPipeAndWithEndedInputEverywhere) {
    const std::string archive = FixtureBytes("zip/pages45.zip");
    ScriptDirectory directory;
    std::ofstream(directory.Path() / "PAGES.ZIP", std::ios::binary) << archive;
    EXPECT_EQ(0, directory.Run(std::string("printf '\\r\\033[19~' | '") + VNCAT_PATH + "' /PAGES.ZIP >out"));
    EXPECT_EQ(EmulatedList(archive, {KeyEnter, KeyF8}), ReadAll(directory.Path() / "ARCLIST.TXT"));
    EXPECT_EQ(EmulatedRunWith(archive, {}).output, ReadAll(directory.Path() / "out"));
    // Standard output on /dev/null, as in a batch loop: the same list.
    EXPECT_EQ(0,
              directory.Run(std::string("printf '\\r\\033OR' | '") + VNCAT_PATH + "' /PAGES.ZIP >/dev/null"));
    EXPECT_EQ(EmulatedList(archive, {KeyEnter, KeyF3}), ReadAll(directory.Path() / "ARCLIST.TXT"));

    // A key wait at the ZIP reader's failure screen, and VNSYS's one wait.
    std::ofstream(directory.Path() / "X.ZIP", std::ios::binary) << std::string(5000, 'x');
    EXPECT_EQ(1, directory.Run(std::string("'") + VNCAT_PATH + "' /X.ZIP </dev/null >out 2>err"));
    EXPECT_EQ("", ReadAll(directory.Path() / "out"));
    EXPECT_TRUE(ReadAll(directory.Path() / "err").starts_with("vncat: X.ZIP: ZIP signature not found"));
    EXPECT_EQ(0, directory.Run(std::string("'") + VNSYS_PATH + "' </dev/null >out 2>err"));
    EXPECT_TRUE(ReadAll(directory.Path() / "out").starts_with("DOS: 5.0\nCPU: 80486\n"));
}

TEST(KeyScript, NeverDependsOnTerm) {
    // No terminal at either end: TERM unset, "dumb" or unknown changes
    // nothing, and no line is written about it.
    const std::string archive = FixtureBytes("zip/pages45.zip");
    for (const char* environment : {"-u TERM", "TERM=dumb", "TERM=vantrel-unknown"}) {
        SCOPED_TRACE(environment);
        ScriptDirectory directory;
        std::ofstream(directory.Path() / "PAGES.ZIP", std::ios::binary) << archive;
        EXPECT_EQ(0, directory.Run(std::string("printf '\\r\\033[19~' | env ") + environment + " '" +
                                   VNCAT_PATH + "' /PAGES.ZIP >out 2>err"));
        EXPECT_EQ(EmulatedList(archive, {KeyEnter, KeyF8}), ReadAll(directory.Path() / "ARCLIST.TXT"));
        EXPECT_EQ("", ReadAll(directory.Path() / "err"));
        EXPECT_EQ(0, directory.Run(std::string("env ") + environment + " '" + VNSYS_PATH +
                                   "' </dev/null >out 2>err"));
        EXPECT_EQ("", ReadAll(directory.Path() / "err"));
    }
}

// F3 writes ARCLIST.TXT where there is one, else an arclist.txt that is
// there; F8 appends to the same file.
TEST(KeyScript, TheListFileIsReusedWhateverItsCase) {
    const std::string archive = FixtureBytes("zip/pages45.zip");
    const std::string saved = EmulatedList(archive, {KeyEnter, KeyF3});
    for (const bool upperToo : {false, true}) {
        SCOPED_TRACE(upperToo ? "both" : "lower case only");
        ScriptDirectory directory;
        std::ofstream(directory.Path() / "pages.zip", std::ios::binary) << archive;
        std::ofstream(directory.Path() / "arclist.txt") << "old";
        if (upperToo) std::ofstream(directory.Path() / "ARCLIST.TXT") << "old";
        EXPECT_EQ(0, directory.Run(std::string("printf '\\r\\033OR' | '") + VNCAT_PATH + "' /pages.zip"));
        EXPECT_EQ(0, directory.Run(std::string("printf '\\r\\033[19~' | '") + VNCAT_PATH + "' /pages.zip"));
        const fs::path written = directory.Path() / (upperToo ? "ARCLIST.TXT" : "arclist.txt");
        EXPECT_EQ(saved + saved, ReadAll(written));
        EXPECT_EQ(upperToo, fs::exists(directory.Path() / "ARCLIST.TXT"));
        if (upperToo) {
            EXPECT_EQ("old", ReadAll(directory.Path() / "arclist.txt"));
        }
    }
}

}  // namespace
}  // namespace vantrel
