// What the host's standard output makes of UTF-8 text: as it is in a UTF-8
// locale; elsewhere its code page 437 form in the locale's characters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/host_pc.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// What WriteUtf8 sends to file descriptor 1, caught in a file.
std::string WrittenUtf8(bool utf8Locale, const std::string& text) {
    const fs::path file = fs::temp_directory_path() / ("vantrel-stdout-" + std::to_string(::getpid()));
    const int caught = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(caught, STDOUT_FILENO);
    ::close(caught);
    HostStandardOutput out(utf8Locale);
    const bool written = out.WriteUtf8(text);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(written);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    fs::remove(file);
    return bytes.str();
}

TEST(HostStandardOutput, Utf8TextAsItIsInAUtf8LocaleAndAsCodePage437Elsewhere) {
    const std::string text = " caf\u00e9 \u65e5\u672c \u2591\n";
    EXPECT_EQ(text, WrittenUtf8(true, text));
    // LC_ALL=C: ASCII, "?" for each character beyond it (é and ░ are in
    // code page 437 but not in ASCII; 日本 in neither), one per character.
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(" caf? ?? ?\n", WrittenUtf8(false, text));
}

}  // namespace
}  // namespace vantrel
