// ZOO reader on the emulated PC. The archives in fixtures/zoo come from
// tests/fixtures/gen_pak_zoo.py (checked with lsar -l, listings in
// fixtures/listings/zoo); the smallest damaged chains are built here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/reader_support.h"

namespace vantrel {
namespace {

using namespace readertest;

const std::string Tag("\xDC\xA7\xC4\xFD", 4);

// The 42-byte archive header, naming the first entry.
std::string ArchiveHeader(uint32_t firstEntry) {
    std::string header = std::string("ZOO 2.10 Archive.\x1A", 18) + std::string(2, '\0') + Tag +
                         Bytes32(firstEntry) + Bytes32(0u - firstEntry) + std::string("\x02\x00\x01", 3) +
                         std::string(7, '\0');
    EXPECT_EQ(42u, header.size());
    return header;
}

// The first 51 bytes of a directory entry; nameField is padded with NULs
// to its 13 bytes.
std::string Entry(uint32_t next, const std::string& nameField, uint32_t size, const std::string& tag = Tag) {
    std::string name = nameField;
    name.resize(13, '\0');
    std::string entry = tag + std::string("\x02\x00", 2) + Bytes32(next) + Bytes32(0) +
                        Bytes16(Date(1994, 4, 4)) + Bytes16(Time(4, 4, 4)) + Bytes16(0) + Bytes32(size) +
                        Bytes32(size) + std::string("\x01\x00\x00\x00", 4) + Bytes32(0) + Bytes16(0) + name;
    EXPECT_EQ(51u, entry.size());
    return entry;
}

constexpr char DefaultName[] = "A.ZOO";
using ZooReader = ListingTest<CatalogZoo, DefaultName>;

const std::vector<std::string> Three = {
    EntryLine("README.TXT", 120, Date(1990, 1, 15), Time(9, 30, 0)),
    EntryLine("PROG.EXE", 200, Date(1995, 6, 30), Time(12, 0, 2)),
    EntryLine("DATA.DAT", 7, Date(2003, 12, 31), Time(23, 59, 58)),
};

TEST_F(ZooReader, FollowsTheChainOfGeneratedArchives) {
    struct Case {
        const char* file;
        std::vector<std::string> entries;
        int64_t total;
    };
    const Case cases[] = {
        {"three.zoo", Three, 327},
        {"type1.zoo", {Three[0], Three[1]}, 320},  // entries without their variable part
        {"empty.zoo", {}, 0},
        {"deleted.zoo", Three, 327},  // the middle entry is marked deleted
        // The short names, in upper case; the long ones are not looked at.
        {"longname.zoo",
         {EntryLine("AVERYLON.TEX", 30, Date(2001, 2, 3), Time(4, 5, 6)),
          EntryLine("UTIL.C", 40, Date(2002, 3, 4), Time(5, 6, 8))},
         70},
        // A comment after the archive header: the first entry is where the
        // header says, not at byte 42.
        {"comment.zoo", {Three[0], Three[1]}, 320},
        // No tag in the archive header: the first entry is taken at byte 42.
        {"notag.zoo", {Three[0], Three[1]}, 320},
        // The last next-pointer is the file length: listed once.
        {"nextlen.zoo", {Three[0], Three[1]}, 320},
        // The last next-pointer lies past the end: that entry is not listed.
        {"nextpast.zoo", {Three[0], Three[1]}, 320},
        // The last entry points back at the first: the chain ends there.
        {"loop.zoo", Three, 327},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = Fixture(std::string("zoo/") + c.file);
        const Listing listing = Catalog(bytes);
        EXPECT_EQ(Expected("A.ZOO", static_cast<int64_t>(bytes.size()), c.entries, c.total), listing.lines);
        EXPECT_EQ(static_cast<int>(c.entries.size()) + 1, listing.entryCount);
    }
}

TEST_F(ZooReader, NoEntryIsListedTwiceNorAnythingThatIsNoEntry) {
    const uint32_t first = 42;
    const uint32_t second = first + 51;
    const uint32_t third = second + 51;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"an entry pointing at itself", ArchiveHeader(first) + Entry(first, "SELF.TXT", 1), {"SELF.TXT"}},
        {"two entries pointing at each other",
         ArchiveHeader(first) + Entry(second, "PING.TXT", 1) + Entry(first, "PONG.TXT", 1),
         {"PING.TXT", "PONG.TXT"}},
        {"a pointer back into the archive header",
         ArchiveHeader(first) + Entry(second, "ONE.TXT", 1) + Entry(8, "TWO.TXT", 1) + std::string(60, '\0'),
         {"ONE.TXT", "TWO.TXT"}},
        {"an entry without the tag",
         ArchiveHeader(first) + Entry(second, "ONE.TXT", 1) + Entry(third, "JUNK.TXT", 1, "JUNK") +
             Entry(0, "", 0),
         {"ONE.TXT"}},
        {"an entry cut short",
         ArchiveHeader(first) + Entry(second, "ONE.TXT", 1) + Entry(0, "", 0).substr(0, 40),
         {"ONE.TXT"}},
        {"a header pointing past the end", ArchiveHeader(5000) + Entry(0, "", 0), {}},
        {"a file shorter than the archive header", "ZOO 2.10", {}},
        {"a name field without a NUL",
         ArchiveHeader(first) + Entry(second, "THIRTEENCHARS", 1) + Entry(0, "", 0),
         {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing listing = Catalog(c.bytes);
        ASSERT_EQ(c.names.size() + 4, listing.lines.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(EntryLine(c.names[i], 1, Date(1994, 4, 4), Time(4, 4, 4)), listing.lines[i + 2]);
        }
        EXPECT_EQ(TotalLine(static_cast<int64_t>(c.names.size()), static_cast<int64_t>(c.names.size())),
                  listing.lines.back());
        EXPECT_EQ(static_cast<int>(c.names.size()) + 1, listing.entryCount);
    }
}

TEST_F(ZooReader, Stops500EntriesIn) {
    const Listing listing = Catalog(Fixture("zoo/many520.zoo"));
    ASSERT_EQ(504u, listing.lines.size());
    EXPECT_EQ(501, listing.entryCount);
    EXPECT_EQ(EntryLine("F0001.TXT", 2, Date(1996, 2, 2), Time(1, 1, 2)), listing.lines[2]);
    EXPECT_EQ(EntryLine("F0500.TXT", 4, Date(1996, 9, 25), Time(20, 20, 40)), listing.lines[501]);
    EXPECT_EQ(TotalLine(1997, 500), listing.lines[503]);
}

}  // namespace
}  // namespace vantrel
