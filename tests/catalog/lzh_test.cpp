// LZH reader on the emulated PC. The archives in fixtures/lzh are made by
// jlha at header levels 0, 1 and 2 (tests/fixtures/make_lzh.sh, with TZ=UTC);
// damaged archives are built here from those bytes or from the header
// layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/reader_support.h"

namespace vantrel {
namespace {

using namespace readertest;

// A level-0 or level-1 member: header and data (stored bytes of 'x').
std::string Level01Member(int level, const std::string& name, uint32_t stored, uint32_t original,
                          uint16_t date, uint16_t time, const std::string& method = "-lh0-") {
    std::string tail = Bytes16(0x1234);                     // CRC
    if (level == 1) tail += std::string("M") + Bytes16(0);  // OS byte, no extended header
    // The size leaves out its own byte and the one after it. 20 is the fixed part from the method
    // to the name length: 5 + 4 + 4 + 2 + 2 + 1 + 1 + 1. A level-1 "A.TXT" gives 20 + 5 + 5 = 30.
    // The result must fit in one byte, so a level-1 name has room for 230 characters.
    const size_t headerSize = 20 + name.size() + tail.size();
    // Time goes before date, the reverse of the parameters. The level lands at offset 20, the name
    // length at 21 and the name at 22; the tests that patch or cut a header rely on these offsets.
    std::string header = std::string(1, static_cast<char>(headerSize)) + '\0' + method + Bytes32(stored) +
                         Bytes32(original) + Bytes16(time) + Bytes16(date) + ' ' + static_cast<char>(level) +
                         static_cast<char>(name.size()) + name + tail;
    return header + std::string(stored, 'x');
}

// A level-2 member with a file-name extended header (when name is given)
// and extra bytes of a further extended header of type 7Fh.
std::string Level2Member(const std::optional<std::string>& name, uint32_t stored, uint32_t original,
                         uint32_t unixTime, size_t extraBytes = 0) {
    std::vector<std::string> parts;
    if (name) parts.push_back('\x01' + *name);
    if (extraBytes) parts.push_back('\x7F' + std::string(extraBytes, 'e'));
    // The size in front of an extended header counts its type byte, its contents and the two bytes
    // holding the size of the next one. A size of 0 ends the chain. For "NAMED.TXT" the part has
    // 10 bytes, so the size is 12.
    std::string chain = Bytes16(parts.empty() ? 0 : static_cast<uint32_t>(parts[0].size() + 2));
    for (size_t i = 0; i < parts.size(); ++i) {
        chain +=
            parts[i] + Bytes16(i + 1 < parts.size() ? static_cast<uint32_t>(parts[i + 1].size() + 2) : 0);
    }
    // Here the size counts its own two bytes, unlike levels 0 and 1. 24 covers the fields up to
    // the 'U'; "NAMED.TXT" adds a chain of 2 + 10 + 2 bytes, which makes 38.
    const size_t headerSize = 24 + chain.size();
    return Bytes16(static_cast<uint32_t>(headerSize)) + "-lh0-" + Bytes32(stored) + Bytes32(original) +
           Bytes32(unixTime) + ' ' + '\x02' + Bytes16(0x1234) + 'U' + chain + std::string(stored, 'x');
}

// The bytes with the one at offset set to value.
std::string Patched(std::string bytes, size_t offset, char value) {
    bytes[offset] = value;
    return bytes;
}

constexpr char DefaultName[] = "A.LZH";
using LzhReader = ListingTest<CatalogLzh, DefaultName>;

TEST_F(LzhReader, ListsJlhaArchivesAtEveryHeaderLevel) {
    // Level 2 keeps Unix time, which is listed in local time. Without a fixed zone the expected
    // times would depend on the machine.
    ScopedTimeZone utc("UTC0");
    const std::string readme = EntryLine("README.TXT", 50, Date(1990, 4, 1), Time(8, 0, 0));
    const std::string longName = EntryLine("averylongfile", 300, Date(2005, 5, 5), Time(17, 5, 4));
    const std::string empty = EntryLine("EMPTY", 0, Date(1995, 1, 1), Time(0, 0, 0));
    struct Case {
        const char* fixture;
        const char* name;
        int64_t length;
        std::string third;
    };
    // The name column holds 13 characters, so the level-0 path is cut right after "util." and
    // loses its last letter.
    const Case cases[] = {
        // Level 0 keeps the directory in the name, with its separators.
        {"lzh/level0.lzh", "LEVEL0.LZH", 211,
         EntryLine("src\\lib\\util.", 2000, Date(2012, 12, 12), Time(0, 12, 12))},
        // Levels 1 and 2 keep the directory in an extended header of its own.
        {"lzh/level1.lzh", "LEVEL1.LZH", 246, EntryLine("util.c", 2000, Date(2012, 12, 12), Time(0, 12, 12))},
        {"lzh/level2.lzh", "LEVEL2.LZH", 254, EntryLine("util.c", 2000, Date(2012, 12, 12), Time(0, 12, 12))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Listing listing = Catalog(Fixture(c.fixture), c.name);
        EXPECT_EQ(Expected(c.name, c.length, {readme, longName, c.third, empty}, 2350), listing.lines);
        EXPECT_EQ(4, listing.entryCount);
    }
}

TEST_F(LzhReader, ArchiveThatListsNothingShowsACatalogOfNoFiles) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Literals with a 0 byte inside need an explicit length, or the string would end at that byte.
    // The last case cuts a 32-byte header just before the level byte at offset 20.
    const Case cases[] = {
        {"jlha's archive with every member deleted", Fixture("lzh/empty.lzh")},
        {"text that is no archive", "This is a text file, not an archive.\r\n"},
        {"header size 1", std::string("\x01\x00-lh0-", 7) + std::string(40, '\0')},
        {"header size 1 in a level-1 header of no data",
         [] {
             std::string h = Level01Member(1, "", 0, 0, 0, 0);
             h[0] = 1;
             return h + h + h;
         }()},
        {"a header cut short", Level01Member(1, "A.TXT", 4, 4, 0, 0).substr(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing listing = Catalog(c.bytes);
        EXPECT_EQ(Expected("A.LZH", static_cast<int64_t>(c.bytes.size()), {}, 0), listing.lines);
        EXPECT_EQ("Total: 0 bytes in 0 files.", listing.lines.back());
        // The entry count is 1 though the total names 0 files, so the two are not the same number
        // here. A pager with an EntryCount of 0 draws nothing, as pager_test.cpp checks.
        EXPECT_EQ(1, listing.entryCount);
    }
}

TEST_F(LzhReader, WalkEndsAtTheFirstBytesThatAreNoHeader) {
    const std::string level1 = Fixture("lzh/level1.lzh");
    const std::string members = level1.substr(0, level1.size() - 1);  // without the closing 0 byte
    // These offsets belong to this fixture. The asserts check that a method field starts two bytes
    // into each, so an archive made with another layout stops the test here.
    const size_t thirdHeader = 0x84;
    const size_t fourthHeader = 0xD0;
    ASSERT_EQ('-', members[thirdHeader + 2]);
    ASSERT_EQ('-', members[fourthHeader + 2]);
    struct Case {
        const char* what;
        std::string bytes;
        int listed;
    };
    // The added X.TXT headers declare 9 bytes, so one taken by mistake would show as a fifth entry
    // and as a total of 2359. Offset 20 is the level and 21 the name length; a name of 30
    // characters cannot fit a header whose size is 27.
    const Case cases[] = {
        {"no closing byte", members, 4},
        {"padded after the closing byte", members + '\0' + std::string(127, '\x1A'), 4},
        {"padded with 1Ah in place of the closing byte", members + std::string(128, '\x1A'), 4},
        {"a header of size 1 next", members + std::string("\x01\x00-lh0-", 7) + std::string(30, '\0'), 4},
        {"a method field that is not -xxx-", members + Level01Member(1, "X.TXT", 0, 9, 0, 0, "-lh5x"), 4},
        {"an unknown header level", members + Patched(Level01Member(1, "X.TXT", 0, 9, 0, 0), 20, 3), 4},
        {"a level-0 name running past its header",
         members + Patched(Level01Member(0, "X.TXT", 0, 9, 0, 0), 21, 30), 4},
        {"a level-2 header shorter than its fixed part",
         members + Bytes16(20) + "-lh0-" + std::string(30, '\0'), 4},
        {"the file cut inside the third header", level1.substr(0, thirdHeader + 10), 2},
        {"the file cut inside the third member's data", level1.substr(0, fourthHeader - 5), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing listing = Catalog(c.bytes);
        ASSERT_EQ(static_cast<size_t>(c.listed + 4), listing.lines.size());
        EXPECT_EQ(EntryLine("README.TXT", 50, Date(1990, 4, 1), Time(8, 0, 0)), listing.lines[2]);
        // The third member has 2000 bytes and the fourth is empty, so three and four listed
        // members give the same total. A member whose data is cut off is still listed, since its
        // header is whole.
        EXPECT_EQ(TotalLine(c.listed >= 2 ? (c.listed >= 3 ? 2350 : 350) : 50, c.listed),
                  listing.lines.back());
        EXPECT_EQ(c.listed, listing.entryCount);
    }
}

TEST_F(LzhReader, NamesAreListedAsStoredAndCutTo13) {
    // The levels alternate, so each header has to be read by its own level byte. "MiXeD.Case"
    // stores 0 bytes of 7: the walk moves on by the stored size, while the listing shows the
    // original one.
    const std::string bytes = Level01Member(1, "a\\b.txt", 3, 3, Date(1991, 2, 3), Time(4, 5, 6)) +
                              Level01Member(0, "MiXeD.Case", 0, 7, Date(1991, 2, 3), Time(4, 5, 6)) +
                              Level01Member(1, "FOURTEEN.CHARS", 1, 1, Date(1991, 2, 3), Time(4, 5, 6)) +
                              Level01Member(0, std::string(200, 'n'), 2, 2, Date(1991, 2, 3), Time(4, 5, 6)) +
                              '\0';
    const Listing listing = Catalog(bytes);
    ASSERT_EQ(8u, listing.lines.size());
    EXPECT_EQ(EntryLine("a\\b.txt", 3, Date(1991, 2, 3), Time(4, 5, 6)), listing.lines[2]);
    EXPECT_EQ(EntryLine("MiXeD.Case", 7, Date(1991, 2, 3), Time(4, 5, 6)), listing.lines[3]);
    EXPECT_EQ(EntryLine("FOURTEEN.CHAR", 1, Date(1991, 2, 3), Time(4, 5, 6)), listing.lines[4]);
    EXPECT_EQ(EntryLine(std::string(13, 'n'), 2, Date(1991, 2, 3), Time(4, 5, 6)), listing.lines[5]);
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(37u, listing.lines[i].size());
    EXPECT_EQ(TotalLine(13, 4), listing.lines.back());
}

TEST_F(LzhReader, Level2TakesItsNameFromTheExtendedHeaderAndItsTimeInLocalTime) {
    // 1990-04-01 08:00:00 UTC, and 1979-12-31 23:00:00 UTC (before DOS dates).
    const uint32_t april1990 = 638956800;
    const uint32_t before1980 = 315529200;
    // In the last member the fixed part, the first size, the name header and the frame of the
    // extra header take 24 + 2 + 13 + 3 bytes, which leaves 214 extra bytes to reach 256. The low
    // byte of that size comes first.
    const std::string bytes = Level2Member("NAMED.TXT", 4, 40, april1990) +
                              Level2Member(std::nullopt, 0, 5, april1990) +
                              Level2Member("OLD.TXT", 0, 6, before1980) +
                              // 256 bytes of header: its first byte is 0 and is no end.
                              Level2Member("PADDED.TXT", 1, 7, april1990, 256 - 24 - 2 - 13 - 3) + '\0';
    // One data byte and the closing 0 follow the padded header, hence the 2.
    ASSERT_EQ('\0', bytes[bytes.size() - 2 - 256]);
    struct Case {
        const char* zone;
        std::string named;
        std::string old;
    };
    // In POSIX notation JST-9 is nine hours ahead of UTC, so 08:00 becomes 17:00. The old time is
    // raised to the first DOS date in UTC, but in JST it already falls on 1980-01-01 at 08:00 and
    // stays exact.
    const Case cases[] = {
        {"UTC0", EntryLine("NAMED.TXT", 40, Date(1990, 4, 1), Time(8, 0, 0)),
         EntryLine("OLD.TXT", 6, Date(1980, 1, 1), Time(0, 0, 0))},
        {"JST-9", EntryLine("NAMED.TXT", 40, Date(1990, 4, 1), Time(17, 0, 0)),
         EntryLine("OLD.TXT", 6, Date(1980, 1, 1), Time(8, 0, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        const Listing listing = Catalog(bytes);
        ASSERT_EQ(8u, listing.lines.size());
        EXPECT_EQ(c.named, listing.lines[2]);
        // Without a name header the name column is 13 blanks, yet the member keeps its size in the
        // next eight columns and still counts.
        EXPECT_EQ(std::string(13, ' ') + "       5", listing.lines[3].substr(0, 21));
        EXPECT_EQ(c.old, listing.lines[4]);
        EXPECT_EQ("PADDED.TXT", listing.lines[5].substr(0, 10));
        EXPECT_EQ(TotalLine(58, 4), listing.lines.back());
        EXPECT_EQ(4, listing.entryCount);
    }
}

TEST_F(LzhReader, Stops500MembersIn) {
    const Listing listing = Catalog(Fixture("lzh/many520.lzh"));
    // Two lines stand before the entries and two after them, so entry n is at index n + 1. The
    // total covers just the 500 listed members.
    ASSERT_EQ(504u, listing.lines.size());
    EXPECT_EQ(500, listing.entryCount);
    EXPECT_EQ(EntryLine("F0001.TXT", 2, Date(1992, 2, 2), Time(1, 1, 2)), listing.lines[2]);
    EXPECT_EQ(EntryLine("F0500.TXT", 4, Date(1992, 9, 25), Time(20, 20, 40)), listing.lines[501]);
    EXPECT_EQ(" ", listing.lines[502]);
    EXPECT_EQ(TotalLine(1997, 500), listing.lines[503]);
}

TEST_F(LzhReader, CriticalErrorMidWalkEndsTheWalk) {
    // The first member is an archive stored as it is: a seek over its data
    // that fails must not make its inner member appear in the catalog.
    const std::string inner = Level01Member(1, "GHOST.TXT", 0, 9, 0, 0) + '\0';
    std::string outer = Level01Member(1, "INNER.LZH", static_cast<uint32_t>(inner.size()),
                                      static_cast<uint32_t>(inner.size()), Date(1993, 3, 3), Time(3, 3, 4));
    // The builder filled the data with 'x'; text of the same length replaces it, so the sizes in
    // the header stay right.
    outer.replace(outer.size() - inner.size(), inner.size(), inner);
    const std::string bytes =
        outer + Level01Member(1, "REAL.TXT", 2, 2, Date(1993, 3, 3), Time(3, 3, 4)) + '\0';
    const std::string first =
        EntryLine("INNER.LZH", static_cast<int64_t>(inner.size()), Date(1993, 3, 3), Time(3, 3, 4));
    // This run without an error lists both members, 2 + 4 lines, so the shorter listings below are
    // due to the injected error.
    ASSERT_EQ(6u, Catalog(bytes).lines.size());
    // The third read is the first of the second header; the fourth seek is
    // the one over the first member's data (FileLength makes three).
    for (const char* function : {"3Fh", "42h"}) {
        SCOPED_TRACE(function);
        // The numbers count the reader's own DOS calls, so a change in how it reads or seeks needs
        // new numbers here.
        m.dos.InjectCriticalError(function, function == std::string("3Fh") ? 3 : 4);
        const Listing listing = CatalogOf("A.LZH");
        // What was listed before the error stays and gets its own total. REAL.TXT is missing
        // because the walk does not reach it.
        EXPECT_EQ(Expected("A.LZH", static_cast<int64_t>(bytes.size()), {first},
                           static_cast<int64_t>(inner.size())),
                  listing.lines);
        EXPECT_EQ(1, listing.entryCount);
        EXPECT_EQ(0, m.dos.OpenHandles());
        EXPECT_EQ(0, m.dos.UserPrompts());
    }
}

}  // namespace
}  // namespace vantrel
