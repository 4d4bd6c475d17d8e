// Names marked Unicode in a UTF-8 listing: the cut at 12 columns, what is
// shown as "?", and the listing beside the code page 437 one.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "catalog/utf8_text.h"
#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/zip_builder.h"

namespace vantrel {
namespace {

struct NameCase {
    const char* what;
    std::string name;
    std::string shown;
    size_t columns;
};

const std::vector<NameCase>& NameCases() {
    static const std::vector<NameCase> cases = {
        {"plain, cut at 12", "ABCDEFGHIJKLMNOP.TXT", "ABCDEFGHIJKL", 12},
        {"wide characters take two columns; the one past 12 goes", "R\u00e9sum\u00e9-\u65e5\u672c\u8a9e.txt",
         "R\u00e9sum\u00e9-\u65e5\u672c", 11},
        {"a wide character at column 12 goes", "ABCDEFGHIJK\u65e5.txt", "ABCDEFGHIJK", 11},
        {"combining marks take none", "Re\u0301sume\u0301-notes.txt", "Re\u0301sume\u0301-notes", 12},
        {"a mark after the twelfth character stays with it", "ABCDEFGHIJKe\u0301.txt", "ABCDEFGHIJKe\u0301",
         12},
        {"a mark with nothing before it", "\u0301abc.txt", "?abc.txt", 8},
        {"emoji and fullwidth forms", "\U0001F600\uFF21.txt", "\U0001F600\uFF21.txt", 8},
        {"ESC, CSI and a direction override", "a\x1b[2Jb\u009bc\u202ed.txt", "a?[2Jb?c?d.t", 12},
        {"invalid, overlong and surrogate sequences", "\xff\xc3(\xc0\xafok\xed\xa0\x80.t", "?\?(?\?ok???.t",
         12},
        {"DEL, line separator, isolate", "a\x7f\u2028\u2066z", "a???z", 5},
        {"a sequence cut short at the end", "abc\xe6\x97", "abc??", 5},
    };
    return cases;
}

TEST(Utf8Names, ShownInTwelveColumnsWithWhatNoTerminalShouldGetAsQuestionMarks) {
    for (const NameCase& c : NameCases()) {
        SCOPED_TRACE(c.what);
        size_t columns = 99;
        EXPECT_EQ(c.shown, ShownUtf8Name(c.name, 12, columns));
        EXPECT_EQ(c.columns, columns);
    }
}

// The widths agree with the C library's in a UTF-8 locale, which is what
// terminals go by.
TEST(Utf8Names, CharacterColumnsAgreeWithWcwidth) {
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
    const locale_t before = ::uselocale(utf8);
    for (const char32_t c :
         {U'a', U'\u00e9', U'\u0301', U'\u05b0', U'\u1160', U'\u200b', U'\u3042', U'\u65e5', U'\uac00',
          U'\uff21', U'\uff61', U'\U0001F600', U'\U00020000', U'\u00ad', U'\u2500', U'\u0e31', U'\ufe0f'}) {
        EXPECT_EQ(::wcwidth(static_cast<wchar_t>(c)), CharacterColumns(c))
            << std::hex << static_cast<uint32_t>(c);
    }
    ::uselocale(before);
    ::freelocale(utf8);
}

// A hand-made ZIP whose members' names carry flag bit 11, but the last.
std::string MarkedZip(const std::vector<std::string>& marked, const std::string& plain) {
    const std::string prefix = "PK\3\4 local data";
    std::string bytes = prefix;
    for (const std::string& name : marked) {
        std::string header = ziptest::CentralHeader(ziptest::Member(name, 20));
        header[9] = '\x08';
        bytes += header;
    }
    bytes += ziptest::CentralHeader(ziptest::Member(plain, 30));
    return bytes +
           ziptest::EndRecord(static_cast<uint16_t>(marked.size() + 1), static_cast<uint32_t>(prefix.size()));
}

std::string ListingOf(const std::string& zip, bool utf8) {
    EmulatedPc m;
    m.Machine().standardOutputIsTerminal = false;
    m.standardOutput.utf8 = utf8;
    m.AddFile("NAMES.ZIP", zip);
    EXPECT_EQ(ExitOk, RunVncat(m.Machine(), "/names.zip")) << m.errorOutput.Text();
    return m.standardOutput.Text();
}

// In UTF-8 the marked names are their own characters and every other byte
// is the screen's glyph for it; the lines stay in the columns of the code
// page 437 listing, which goes out as before when the locale is another.
TEST(Utf8Names, ListingInUtf8BesideCodePage437) {
    const std::string zip = MarkedZip({"R\u00e9sum\u00e9-\u65e5\u672c\u8a9e.txt",
                                       "a\x1b[2Jb\u009bc\u202ed.txt", "Re\u0301sume\u0301-notes.txt"},
                                      "CAF\x82.TXT");
    const std::string tail20 = "      20 01-01-92 12:00p\n";
    const std::string tail30 = "      30 01-01-92 12:00p\n";
    ASSERT_EQ(288u, zip.size());
    const std::string head =
        "\n Archive: NAMES.ZIP  288" + std::string(14, ' ') + "\n" + std::string(38, ' ') + "\n";
    const std::string total =
        std::string(38, ' ') + "\n Total: 90 bytes in 4 files.\n" + std::string(38, ' ') + "\n \n";
    EXPECT_EQ(head + " R\u00e9sum\u00e9-\u65e5\u672c  " + tail20 + " a?[2Jb?c?d.t " + tail20 +
                  " Re\u0301sume\u0301-notes " + tail20 + " CAF\u00e9.TXT     " + tail30 + total,
              ListingOf(zip, true));
    EXPECT_EQ(head + " R\x82sum\x82-???.t " + tail20 + " a?[2Jb?c?d.t " + tail20 + " Re?sume?-not " + tail20 +
                  " CAF\x82.TXT     " + tail30 + total,
              ListingOf(zip, false));
}

}  // namespace
}  // namespace vantrel
