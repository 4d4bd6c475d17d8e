// Code page 437 glyphs: every code shows as a printable character, so no
// byte of video memory can reach the terminal as a control.
#include "platform/host/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "catalog/utf8_text.h"

namespace vantrel {
namespace {

TEST(Cp437, EveryCodeIsOnePrintableGlyphInUtf8) {
    std::set<char32_t> distinct;
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = Cp437Glyph(static_cast<uint8_t>(code));
        EXPECT_GE(glyph, U' ') << code;
        EXPECT_NE(glyph, U'\x7f') << code;
        EXPECT_FALSE(glyph >= 0x80 && glyph <= 0x9F) << code;
        distinct.insert(glyph);

        std::string text;
        AppendUtf8(text, glyph);
        // Encoded, no byte is a C0 control or DEL, and a lone byte is ASCII
        // (so no C1 control byte can appear on its own).
        for (char c : text) {
            const auto byte = static_cast<uint8_t>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << code;
            if (text.size() == 1) {
                EXPECT_LT(byte, 0x80) << code;
            }
        }
    }
    // 00h and FFh share the blank with 20h; all others differ.
    EXPECT_EQ(254u, distinct.size());
}

TEST(Cp437, GlyphsOfKnownCodes) {
    struct Case {
        uint8_t code;
        char32_t glyph;
    };
    for (const Case& c :
         {Case{0x00, U' '}, Case{0xFF, U' '}, Case{0x01, U'\u263A'}, Case{0x1B, U'\u2190'},
          Case{0x07, U'\u2022'}, Case{0x7F, U'\u2302'}, Case{0x41, U'A'}, Case{0x82, U'\u00E9'},
          Case{0x9B, U'\u00A2'}, Case{0xB3, U'\u2502'}, Case{0xC4, U'\u2500'}, Case{0xDA, U'\u250C'},
          Case{0xBF, U'\u2510'}, Case{0xC6, U'\u255E'}, Case{0xCD, U'\u2550'}, Case{0xB5, U'\u2561'},
          Case{0xDB, U'\u2588'}, Case{0xE1, U'\u00DF'}, Case{0xFE, U'\u25A0'}}) {
        EXPECT_EQ(c.glyph, Cp437Glyph(c.code)) << int{c.code};
    }
    std::string text;
    AppendUtf8(text, Cp437Glyph(0xC4));
    EXPECT_EQ("\xe2\x94\x80", text);
}

TEST(Cp437, UnicodeBackToItsCode) {
    for (int code = 1; code < 255; ++code) {
        EXPECT_EQ(code, Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(code))).value_or(0)) << code;
    }
    EXPECT_EQ(0xFF, Cp437FromUnicode(U'\u00A0').value_or(0));
    EXPECT_FALSE(Cp437FromUnicode(U'\u20AC').has_value());
    EXPECT_FALSE(Cp437FromUnicode(0).has_value());
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(Cp437, AsciiStandInsArePrintableAscii) {
    for (int code = 0; code < 256; ++code) {
        const char c = AsciiStandIn(static_cast<uint8_t>(code));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
    }
    struct Case {
        uint8_t code;
        char ascii;
    };
    for (const Case& c : {Case{0x41, 'A'}, Case{0x00, ' '}, Case{0xC4, '-'}, Case{0xCD, '='}, Case{0xB3, '|'},
                          Case{0xBA, '|'}, Case{0xDA, '+'}, Case{0xC6, '+'}, Case{0xDB, '#'}, Case{0xB0, '#'},
                          Case{0x82, 'e'}, Case{0x1B, '?'}, Case{0x9B, '?'}}) {
        EXPECT_EQ(c.ascii, AsciiStandIn(c.code)) << int{c.code};
    }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The catalog composes a UTF-8 listing itself (when a name is marked
// Unicode): each byte of it turns into what the host writes for that byte
// of a code page 437 listing.
TEST(Cp437, TheCatalogsUtf8ListingHasTheHostsGlyphs) {
    for (int code = 0x20; code < 0x100; ++code) {
        if (code == 0x7F) continue;  // never in a listing: it is "?" there
        std::string host;
        AppendUtf8(host, Cp437Glyph(static_cast<uint8_t>(code)));
        std::string catalog;
        AppendUtf8FromCp437(catalog, std::string(1, static_cast<char>(code)));
        EXPECT_EQ(host, catalog) << code;
    }
}

}  // namespace
}  // namespace vantrel
