// Catalog line layouts and the DOS date and time texts.
#include "catalog/catalog_lines.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Packs the year since 1980 in the top seven bits, the month in four and the day in five. January
// 5, 1992 gives 12 << 9 | 1 << 5 | 5 = 0x1825. Nothing is range checked, so tests can build
// damaged words such as month 13 or day 0.
uint16_t Date(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Seconds are stored halved, so an odd second is lost. 9:07 gives 9 << 11 | 7 << 5 = 0x48E0.
uint16_t Time(int hours, int minutes, int seconds = 0) {
    return static_cast<uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
}

// The blank stands where a minus would go, so 640 and -1 both start with a sign column. The
// trimmed form drops the blank but keeps the minus.
TEST(NumberText, LeadingBlankOrMinus) {
    EXPECT_EQ(" 0", NumberText(0));
    EXPECT_EQ(" 640", NumberText(640));
    EXPECT_EQ("-1", NumberText(-1));
    EXPECT_EQ("640", TrimmedNumberText(640));
    EXPECT_EQ("-1", TrimmedNumberText(-1));
    EXPECT_EQ(" 3221225472", NumberText(3221225472LL));
}

// Sizes, counts and totals keep their true value up to 2^64 - 1, on every
// line kind.
TEST(NumberText, Unsigned64BitValuesShownWhole) {
    // These are the same 64 bits as -1, which must print as "-1" above; the signedness of the
    // argument decides the text.
    constexpr uint64_t max = UINT64_MAX;
    EXPECT_EQ(" 18446744073709551615", NumberText(max));
    EXPECT_EQ("18446744073709551615", TrimmedNumberText(max));
    // 2^63 is the first value a signed 64-bit number cannot hold.
    EXPECT_EQ(" 9223372036854775808", NumberText(uint64_t{1} << 63));
    EXPECT_EQ("Total: 18446744073709551615 bytes in 18446744073709551615 files.", TotalLine(max, max));
    // Twenty digits overrun the eight-column size field, pushing date and time to the right.
    EXPECT_EQ("A            18446744073709551615 01-05-92  9:07a",
              EntryLine("A", max, Date(1992, 1, 5), Time(9, 7)));
    EXPECT_EQ("Archive: A.ZIP  18446744073709551615 ", HeaderLine("A.ZIP", max));
}

TEST(DosDate, Texts) {
    struct Case {
        uint16_t date;
        const char* text;
    };
    // The year prints as years since 1900, so 2000 becomes 100. A month outside 1 to 12 is left
    // out with its dash: 0xFFFF holds month 15, day 31 and year 80 + 127, hence "31-207".
    const Case cases[] = {
        {Date(1992, 1, 5), "01-05-92"},
        {0x2825, "01-05-100"},
        {Date(2005, 12, 31), "12-31-105"},
        {static_cast<uint16_t>(12 << 9 | 0 << 5 | 5), "05-92"},   // month 0
        {static_cast<uint16_t>(12 << 9 | 13 << 5 | 5), "05-92"},  // month 13
        {Date(1980, 3, 0), "03-00-80"},
        {0xFFFF, "31-207"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, DosDate(c.date)) << std::hex << c.date;
}

TEST(DosTime, TextsWithNoonAsAfternoon) {
    struct Case {
        uint16_t time;
        const char* text;
    };
    // Hour 0 shows as 12 and hours above 12 lose 12, with no further wrap: 24 gives 12 and 31
    // gives 19. Minutes print as stored, even 63.
    const Case cases[] = {
        {0x0000, "12:00a"},
        {0x48E0, " 9:07a"},
        {Time(11, 59), "11:59a"},
        // Hour 12 is afternoon.
        {0x63C0, "12:30p"},
        {Time(12, 0), "12:00p"},
        {Time(12, 59), "12:59p"},
        {0x68A0, " 1:05p"},
        {Time(13, 0), " 1:00p"},
        {Time(23, 59), "11:59p"},
        // Damaged words: hours 24 to 31, minutes 60 to 63.
        {Time(24, 0), "12:00p"},
        {Time(31, 63), "19:63p"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, DosTime(c.time)) << std::hex << c.time;
}

TEST(HeaderLine, PaddedTo37AndNeverNegative) {
    EXPECT_EQ("Archive: TEST.ZIP  12345" + std::string(13, ' '), HeaderLine("TEST.ZIP", 12345));
    EXPECT_EQ(37u, HeaderLine("X.ZIP", 0).size());
    EXPECT_NE(std::string::npos, HeaderLine("X.ZIP", 0).find(" 0"));
    // 9 + 30 + 2 + 2 characters make 43, past the padding width: the line gets no trailing blanks
    // and the name is not cut.
    const std::string name(30, 'N');
    EXPECT_EQ("Archive: " + name + "  99", HeaderLine(name, 99));
    EXPECT_EQ("Archive: A.ZIP  3221225472" + std::string(11, ' '), HeaderLine("A.ZIP", 3221225472LL));
}

TEST(EntryLine, FieldsAndWidths) {
    const uint16_t d = Date(1992, 1, 5), t = Time(9, 7);
    // The columns are 13 for the name, 8 for the size, 9 for the date and 7 for the time, 37 in
    // all.
    EXPECT_EQ(std::string("A.TXT") + std::string(8, ' ') + "     100" + " 01-05-92" + "  9:07a",
              EntryLine("A.TXT", 100, d, t));
    EXPECT_EQ(37u, EntryLine("A.TXT", 100, d, t).size());
    EXPECT_EQ("LONGFILENAME1", EntryLine("LONGFILENAME1", 1, d, t).substr(0, 13));
    EXPECT_EQ(std::string(13, ' '), EntryLine("", 1, d, t).substr(0, 13));
    struct Case {
        int64_t size;
        const char* field;
    };
    // Eight digits fill the size field completely, leaving no blank after the name field.
    const Case cases[] = {
        {0, "       0"}, {9999999, " 9999999"}, {10000000, "10000000"}, {99999999, "99999999"}};
    for (const Case& c : cases) {
        const std::string line = EntryLine("A", c.size, d, t);
        EXPECT_EQ(c.field, line.substr(13, 8));
        EXPECT_EQ(37u, line.size());
    }
    // Nine digits and more widen the line; no digit is dropped.
    EXPECT_EQ("3221225472 01-05-92", EntryLine("A", 3221225472LL, d, t).substr(13, 19));
    // The year 2000 prints as three digits, which makes the line one column wider.
    EXPECT_EQ(38u, EntryLine("A", 1, Date(2000, 1, 5), t).size());
}

TEST(TotalLine, Text) {
    EXPECT_EQ("Total: 204800 bytes in 12 files.", TotalLine(204800, 12));
    EXPECT_EQ("Total: 0 bytes in 0 files.", TotalLine(0, 0));
}

// Lines are numbered from 1. Adding past 700 drops the text but still raises the caller's count,
// so the count can exceed the lines held.
TEST(CatalogModel, LinesStartEmptyAndStayWithin700) {
    CatalogModel model;
    model.CreateCatalogLines();
    int count = 0;
    for (int i = 0; i < 705; ++i) model.AddLine("x", count);
    EXPECT_EQ(705, count);
    EXPECT_EQ("x", model.Line(700));
    EXPECT_EQ("", model.Line(701));
    EXPECT_EQ("", model.Line(0));
    model.AddEntryLine("A", 1, 0, 0, count);
    EXPECT_EQ(706, count);
    EXPECT_EQ("", model.Line(701));
    // Creating again empties the lines already there; after Release, reading a line still gives an
    // empty text.
    model.CreateCatalogLines();
    EXPECT_EQ("", model.Line(1));
    model.Release();
    EXPECT_FALSE(model.Created());
    EXPECT_EQ("", model.Line(1));
}

// An entry line formatted in the catalog's own buffer has the bytes of
// EntryLine, and every line keeps its text while the buffer grows.
TEST(CatalogModel, EntryLinesInPlaceMatchEntryLine) {
    struct Case {
        std::string name;
        int64_t size;
        uint16_t date, time;
    };
    // The names include an empty one, one with an embedded NUL (hence the explicit length 4) and
    // ones longer than the 13-column field. INT64_MIN is here because its negation does not fit in
    // 64 signed bits.
    const std::vector<Case> cases = {
        {"A.TXT", 100, Date(1992, 1, 5), Time(9, 7)},
        {"", 0, 0, 0},
        {"LONGFILENAME1", 9999999, Date(2000, 1, 5), Time(12, 0)},
        {"averylongfilename.txt", 10000000, 0xFFFF, 0xFFFF},
        {std::string("N\0L\x1B", 4), -1, Date(1980, 13, 0), Time(31, 63)},
        {"BIG.DAT", 5368709120LL, Date(2107, 12, 31), Time(23, 59)},
        {"MIN", INT64_MIN, 0, 0},
        {std::string(200, 'L'), 12, Date(1999, 9, 9), Time(9, 9)},
    };
    CatalogModel model;
    model.CreateCatalogLines();
    int count = 0;
    // The eight cases repeat until the catalog is full. Comparison waits until all lines are in,
    // so an early line spoiled by later growth would show.
    for (size_t i = 0; i < MaxCatalogLines; ++i) {
        const Case& c = cases[i % cases.size()];
        model.AddEntryLine(c.name, c.size, c.date, c.time, count);
    }
    ASSERT_EQ(700, count);
    for (int i = 1; i <= count; ++i) {
        const Case& c = cases[static_cast<size_t>(i - 1) % cases.size()];
        ASSERT_EQ(EntryLine(c.name, c.size, c.date, c.time), model.Line(i)) << i;
    }
}

TEST(CatalogModel, SetLineReplacesOneLineEvenFromItsOwnText) {
    CatalogModel model;
    model.CreateCatalogLines();
    int count = 0;
    model.AddLine("first", count);
    model.AddLine("second", count);
    model.SetLine(1, std::string(37, ' '));
    EXPECT_EQ(std::string(37, ' '), model.Line(1));
    EXPECT_EQ("second", model.Line(2));
    // A line set from another line of the catalog, many times over, so the
    // buffer moves while its own text is being copied.
    for (int i = 0; i < 2000; ++i) model.SetLine(3, model.Line(i % 2 == 0 ? 2 : 3));
    EXPECT_EQ("second", model.Line(3));
    model.SetLine(701, "x");
    EXPECT_EQ("", model.Line(701));
}

}  // namespace
}  // namespace vantrel
