// PAK reader on the emulated PC. The archives in fixtures/pak are written by
// tests/fixtures/gen_pak_zoo.py and checked with nomarch; the expected
// values are those nomarch lists, with the names in their stored case.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/reader_support.h"

namespace vantrel {
namespace {

using namespace readertest;

const std::string EndMarker("\x1A\x00", 2);

const std::vector<Entry> ThreeTen = {
    {"ONE.TXT", 10, Date(1991, 1, 2), Time(3, 4)},
    {"TWO.TXT", 10, Date(1992, 2, 3), Time(12, 5)},
    {"THREE.TXT", 10, Date(1993, 3, 4), Time(13, 6)},
};

using PakReader = ReaderTest<CatalogPak>;

// Every member is listed up to the end marker, however short the members
// are; three of 10 bytes each are all three.
TEST_F(PakReader, ListsEveryMemberUpToTheEndMarker) {
    Catalog("THREE10.PAK", Fixture("pak/three10.pak"));
    ExpectCatalog("THREE10.PAK", 119, ThreeTen);
    EXPECT_EQ("Total: 30 bytes in 3 files.", vn.catalog.Line(7));

    Catalog("ONE10.PAK", Fixture("pak/one10.pak"));
    ExpectCatalog("ONE10.PAK", 41, {ThreeTen[0]});

    Catalog("BIG.PAK", Fixture("pak/three1000.pak"));
    ExpectCatalog("BIG.PAK", 3089,
                  {{"BIG1.DAT", 1000, Date(1989, 5, 6), Time(0, 0)},
                   {"BIG2.DAT", 1000, Date(1990, 6, 7), Time(1, 2)},
                   {"BIG3.DAT", 1000, Date(1991, 7, 8), Time(23, 59)}});

    // Padding after the end marker lists nothing.
    Catalog("PADDED.PAK", Fixture("pak/padded1a.pak"));
    ExpectCatalog("PADDED.PAK", 128, ThreeTen);
    EXPECT_EQ(0, m.dos.OpenHandles());
}

// Names are the bytes before the NUL, as stored: no dot or "#" rule.
TEST_F(PakReader, NamesEndAtTheirNul) {
    Catalog("NAMES.PAK", Fixture("pak/names.pak"));
    ExpectCatalog("NAMES.PAK", 156,
                  {{"PROG.EXE", 20, Date(1994, 8, 9), Time(10, 11)},
                   {"lower.txt", 5, Date(1995, 9, 10), Time(14, 15)},
                   {"AB#1.TXT", 6, Date(1996, 10, 11), Time(17, 18)},
                   {"LONGNAME.TXT", 7, Date(1997, 11, 12), Time(20, 21)}});

    struct Case {
        std::string field;
        std::string name;
    };
    const Case cases[] = {
        {std::string("A.B\0XYZW", 8), "A.B"},
        {"A.BCDEFG", "A.BCDEFG"},
        {".PROFILE", ".PROFILE"},
        {"ABCDEFGHIJKLM", ""},  // no NUL in the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Catalog("NAME.PAK", ArcMember(c.field, 3, 3) + EndMarker);
        EXPECT_EQ(EntryLine(c.name, 3, Date(1991, 5, 6), Time(7, 8)), vn.catalog.Line(3));
    }
}

TEST_F(PakReader, StopsWithoutListingAtNoHeader) {
    struct Case {
        const char* what;
        std::string bytes;
        int listed;
    };
    const Case cases[] = {
        {"end marker alone", EndMarker, 0},
        {"shorter than a header", ArcMember("A.TXT", 3, 3).substr(0, 28), 0},
        {"not an archive", std::string(64, 'Z'), 0},
        {"second marker wrong",
         ArcMember("A.TXT", 3, 3) + ArcMember("B.TXT", 3, 3, Date(1991, 5, 6), Time(7, 8), '\x1B') +
             EndMarker,
         1},
        {"second header cut short", ArcMember("A.TXT", 3, 3) + ArcMember("B.TXT", 3, 3).substr(0, 10), 1},
        {"second method 0 before more bytes",
         ArcMember("A.TXT", 3, 3) + ArcMember("B.TXT", 3, 3, Date(1991, 5, 6), Time(7, 8), '\x1A', '\0'), 1},
        {"no end marker", ArcMember("A.TXT", 3, 3) + ArcMember("B.TXT", 3, 3), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Catalog("DAMAGED.PAK", c.bytes);
        std::vector<Entry> entries;
        for (const char* name : {"A.TXT", "B.TXT"})
            entries.push_back({name, 3, Date(1991, 5, 6), Time(7, 8)});
        entries.resize(static_cast<size_t>(c.listed));
        ExpectCatalog("DAMAGED.PAK", static_cast<int64_t>(c.bytes.size()), entries);
    }
}

TEST_F(PakReader, StopsAfter500Members) {
    Catalog("MANY520.PAK", Fixture("pak/many520.pak"));
    EXPECT_EQ(500, vn.catalog.EntryCount);
    int64_t total = 0;
    for (int i = 1; i <= 500; ++i) total += i % 7 + 1;
    EXPECT_EQ(
        EntryLine("F0500.TXT", 500 % 7 + 1, Date(1991, 500 % 12 + 1, 500 % 28 + 1), Time(500 % 24, 500 % 60)),
        vn.catalog.Line(502));
    EXPECT_EQ(" ", vn.catalog.Line(503));
    EXPECT_EQ(TotalLine(total, 500), vn.catalog.Line(504));
}

}  // namespace
}  // namespace vantrel
