// What the built vncat writes to standard error and standard output in the
// user's character set: a name's valid UTF-8 stays, and control codes of
// the character set (C1 under UTF-8, every byte from 80h on under LC_ALL=C)
// become "?". The listing's conversion: UnixListing.InTheLocalesCharacterSet.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "support/tmux.h"

namespace vantrel {
namespace {

using namespace tmuxtest;

std::string RunIn(const Workspace& workspace, const std::string& locale, const std::string& arguments) {
    return Output("cd " + Quoted(workspace.Path().string()) + " && LC_ALL=" + locale + " ./vncat " +
                  arguments + " </dev/null 2>&1; echo status=$?");
}

TEST(LocaleOutput, StandardErrorKeepsValidUtf8AndDropsWhatIsAControlCode) {
    Workspace workspace("vantrel-locale");
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // three kanji
    struct Case {
        const char* locale;
        std::string name;
        std::string said;
    };
    const Case cases[] = {
        {"C.UTF-8", japanese, japanese},
        // U+009B (CSI) and a lone 9Bh: control code and invalid UTF-8.
        {"C.UTF-8", japanese + "\xc2\x9b" + "\x9b", japanese + "??"},
        {"C", japanese, std::string(9, '?')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.name);
        EXPECT_EQ("vncat: " + c.said + ".ZIP: no such file\nstatus=1\n",
                  RunIn(workspace, c.locale, Quoted("/" + c.name + ".zip")));
    }
}

// The columns a terminal in a UTF-8 locale gives the text (the C
// library's wcswidth); -1 when no such locale is to be had.
int DisplayWidth(const std::string& text) {
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) return -1;
    const locale_t before = ::uselocale(utf8);
    std::wstring wide(text.size() + 1, L'\0');
    const size_t count = std::mbstowcs(wide.data(), text.c_str(), wide.size());
    const int width = count == static_cast<size_t>(-1) ? -1 : ::wcswidth(wide.c_str(), count);
    ::uselocale(before);
    ::freelocale(utf8);
    return width;
}

// The collection run to standard output: in a UTF-8 locale a name marked
// Unicode shows its own characters, in the top archives and the nested
// ones alike, and every line takes the columns of the same line in the C
// locale, where such a name is its code page 437 form with "?" (here, all
// of its non-ASCII characters). Wide characters take two of the name's 12
// columns: 表だよ\漢字 is 11, and the next one would pass the field.
TEST(LocaleOutput, TheCollectionListsUnicodeNamesInTheirOwnCharacters) {
    Workspace workspace("vantrel-unicode-run", {{"zip/utf8name.zip", "utf8name.zip"},
                                                {"rar/newwide.rar", "newwide.rar"},
                                                {"decoders/rar/rar_unicode.rar", "unicode.rar"},
                                                {"nested/unicode.zip", "unicode.zip"}});
    const std::string command = " TZ=UTC ./vncat -r . </dev/null 2>/dev/null; echo status=$?";
    const std::string cd = "cd " + Quoted(workspace.Path().string()) + " && ";
    const std::vector<std::string> utf8 = Lines(Output(cd + "LC_ALL=C.UTF-8" + command));
    const std::vector<std::string> ascii = Lines(Output(cd + "LC_ALL=C" + command));
    ASSERT_EQ(ascii.size(), utf8.size());
    EXPECT_EQ("status=0", utf8.back());
    EXPECT_EQ("status=0", ascii.back());
    const std::string resume = " R\u00e9sum\u00e9-\u65e5\u672c  ";  // 11 columns and the pad
    int resumeLines = 0;
    int unicodeLines = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == ascii[i]) continue;
        SCOPED_TRACE(utf8[i]);
        ++unicodeLines;
        // Only the name field (a blank and 13 columns) differs.
        ASSERT_GE(ascii[i].size(), 14u);
        EXPECT_TRUE(utf8[i].ends_with(ascii[i].substr(14))) << ascii[i];
        if (utf8[i].starts_with(resume)) {
            EXPECT_EQ(" R?sum?-???.t ", ascii[i].substr(0, 14));
            ++resumeLines;
        }
        const int width = DisplayWidth(utf8[i]);
        if (width >= 0) {
            EXPECT_EQ(ascii[i].size(), static_cast<size_t>(width));
        }
    }
    // utf8name.zip, newwide.rar and NAMES.ZIP inside unicode.zip; the five
    // members of unicode.rar.
    EXPECT_EQ(3, resumeLines);
    EXPECT_EQ(8, unicodeLines);
    EXPECT_TRUE(std::find(utf8.begin(), utf8.end(),
                          " \u8868\u3060\u3088\\\u6f22\u5b57         5 03-20-111 10:37a") != utf8.end());
}

}  // namespace
}  // namespace vantrel
