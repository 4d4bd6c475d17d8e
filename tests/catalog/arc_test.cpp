// ARC reader on the emulated PC. The archives in fixtures/arc are made by
// arc 5.21 (tests/fixtures/make_arc.sh); the expected names, sizes, dates and
// times are those that nomarch -lv gives for the same files, with the names
// in the case the archive stores them. Damaged archives are built here from
// the header layout or from the fixtures' bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/keyboard.h"
#include "support/reader_support.h"
#include "support/saved_catalog.h"

namespace vantrel {
namespace {

using namespace readertest;

const std::string EndMarker("\x1A\x00", 2);

using ArcReader = ReaderTest<CatalogArc>;

// sample.arc as nomarch lists it. arc reuses one buffer for the name fields,
// so bytes of other names stand after the NULs ("A.TX", NUL, NUL, NUL, NUL,
// "@EXUU"; "README", NUL, "E.TXT"); none of them is listed.
const std::vector<Entry> SampleEntries = {
    {"A.TX", 5, Date(1985, 1, 1), Time(0, 0)},
    {"LONGNAME.TXT", 300, Date(1992, 2, 29), Time(13, 30)},
    {"README", 50, Date(1990, 4, 1), Time(8, 0)},
    {"lower.c", 2000, Date(2001, 1, 1), Time(12, 0)},
};

TEST_F(ArcReader, ListsArchivesFromArc) {
    Catalog("SAMPLE.ARC", Fixture("arc/sample.arc"));
    ExpectCatalog("SAMPLE.ARC", 464, SampleEntries);
    EXPECT_EQ("Total: 2355 bytes in 4 files.", vn.catalog.Line(8));
    EXPECT_EQ(0, m.dos.OpenHandles());
}

TEST_F(ArcReader, ListsOtherFixtures) {
    Catalog("ONE.ARC", Fixture("arc/one.arc"));
    ExpectCatalog("ONE.ARC", 67, {{"README", 40, Date(1999, 9, 9), Time(21, 9)}});
    // Names with a "#" and with a leading dot.
    Catalog("NAMES.ARC", Fixture("arc/names.arc"));
    ExpectCatalog(
        "NAMES.ARC", 80,
        {{".PROFILE", 10, Date(1994, 4, 4), Time(16, 4)}, {"AB", 10, Date(1993, 3, 3), Time(3, 3)}});
}

// The name field ends at its NUL; only then do the dot and "#" rules cut it.
TEST_F(ArcReader, CutsNamesAtNulThenAfterExtensionAndAtHash) {
    struct Case {
        std::string field;
        std::string name;
    };
    const Case cases[] = {
        {"README", "README"},  // NULs after it are not part of the name
        {"A.TX", "A.TX"},
        {std::string("README\0AB", 9), "README"},  // stray bytes after the NUL
        {std::string("A.B\0XYZW", 8), "A.B"},
        {".PROFILE", ".PROFILE"},  // a leading dot counts as none
        {"AB#1.TXT", "AB"},
        {"A.BCDEF", "A.BCD"},                // three letters after the dot
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"},   // no NUL, no dot: twelve bytes
        {"ABCDEFGHI.TXT", "ABCDEFGHI.TXT"},  // no NUL: all thirteen
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalog("NAME.ARC", ArcMember(c.field, 3, 3) + EndMarker);
        EXPECT_EQ(EntryLine(c.name, 3, Date(1991, 5, 6), Time(7, 8)), vn.catalog.Line(3));
        EXPECT_EQ(1, vn.catalog.EntryCount);
    }
    // The same on a real archive patched after its NUL.
    Catalog("NULNAME.ARC", Fixture("arc/nulname.arc"));
    ExpectCatalog("NULNAME.ARC", 67, {{"README", 40, Date(1999, 9, 9), Time(21, 9)}});
}

// Transfers padded archives after their end marker; the walk stops at the
// marker and lists no entry made of padding.
TEST_F(ArcReader, PaddedArchiveListsOnlyItsMembers) {
    for (const char* name : {"padded00.arc", "padded1a.arc"}) {
        SCOPED_TRACE(name);
        Catalog("PADDED.ARC", Fixture(std::string("arc/") + name));
        ExpectCatalog("PADDED.ARC", 512, SampleEntries);
    }
}

// Archives with no member show a catalog of 0 files.
TEST_F(ArcReader, NoMemberGivesCatalogOfZeroFiles) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"end marker alone, as arc leaves it", Fixture("arc/empty.arc")},
        {"shorter than a header", ArcMember("A.TXT", 3, 3).substr(0, 20)},
        {"first byte not 1Ah", std::string("PK\x03\x04", 4) + std::string(60, '\0')},
        {"marker with method 0 and more bytes", EndMarker + std::string(40, '\x1A')},
        {"all zeros", std::string(100, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Catalog("EMPTY.ARC", c.bytes);
        ExpectCatalog("EMPTY.ARC", static_cast<int64_t>(c.bytes.size()), {});
        EXPECT_EQ("Total: 0 bytes in 0 files.", vn.catalog.Line(4));
    }
}

// The walk lists the members before a damaged header and stops there.
TEST_F(ArcReader, StopsWithoutListingAtDamagedHeader) {
    const std::string first = ArcMember("ONE.TXT", 4, 4);
    const Entry one{"ONE.TXT", 4, Date(1991, 5, 6), Time(7, 8)};
    std::string wrongMarker =
        first + ArcMember("TWO.TXT", 4, 4, Date(1991, 5, 6), Time(7, 8), '\x1B') + EndMarker;
    Catalog("BAD.ARC", wrongMarker);
    ExpectCatalog("BAD.ARC", static_cast<int64_t>(wrongMarker.size()), {one});

    // The second header is cut short by the end of the file.
    const std::string truncated = first + ArcMember("TWO.TXT", 4, 4).substr(0, 28);
    Catalog("CUT.ARC", truncated);
    ExpectCatalog("CUT.ARC", static_cast<int64_t>(truncated.size()), {one});

    // A member whose stored size points past the end of the file is listed
    // and ends the listing; so does one with the largest stored size.
    for (uint32_t stored : {100u, 0xFFFFFFFFu}) {
        std::string beyond = first + ArcMember("TWO.TXT", 0, 9) + ArcMember("THREE.TXT", 1, 1) + EndMarker;
        beyond.replace(first.size() + 15, 4, Bytes32(stored));
        Catalog("FAR.ARC", beyond);
        ExpectCatalog("FAR.ARC", static_cast<int64_t>(beyond.size()),
                      {one, {"TWO.TXT", 9, one.date, one.time}});
    }
}

// Sizes are unsigned 32-bit; their total does not wrap.
TEST_F(ArcReader, LargeSizesAddUpUnsigned) {
    const std::string bytes =
        ArcMember("BIG1.DAT", 0, 3000000000u) + ArcMember("BIG2.DAT", 0, 0xFFFFFFFFu) + EndMarker;
    Catalog("BIG.ARC", bytes);
    const uint16_t d = Date(1991, 5, 6), t = Time(7, 8);
    ExpectCatalog("BIG.ARC", 60, {{"BIG1.DAT", 3000000000, d, t}, {"BIG2.DAT", 4294967295, d, t}});
    EXPECT_EQ("Total: 7294967295 bytes in 2 files.", vn.catalog.Line(6));
}

TEST_F(ArcReader, StopsAfter500Members) {
    Catalog("MANY520.ARC", Fixture("arc/many520.arc"));
    EXPECT_EQ(500, vn.catalog.EntryCount);
    int64_t total = 0;
    for (int i = 1; i <= 500; ++i) total += i % 7 + 1;
    EXPECT_EQ(EntryLine("F0001.TXT", 2, Date(1993, 2, 2), Time(1, 1)), vn.catalog.Line(3));
    EXPECT_EQ("F0500.TXT", vn.catalog.Line(502).substr(0, 9));
    EXPECT_EQ(" ", vn.catalog.Line(503));
    EXPECT_EQ(TotalLine(total, 500), vn.catalog.Line(504));
    EXPECT_EQ("", vn.catalog.Line(505));
}

TEST_F(ArcReader, FailedSeekOverAStoredArchiveListsNothingOfIt) {
    // INNER.ARC is stored whole: its own header for GHOST.TXT lies in the
    // member's data, right after the outer header.
    const std::string inner = ArcMember("GHOST.TXT", 3, 3) + EndMarker;
    const std::string outer = ArcMember("INNER.ARC", static_cast<uint32_t>(inner.size()), 3).substr(0, 29) +
                              inner + ArcMember("LAST.TXT", 2, 2) + EndMarker;
    // Three seeks measure the length; whichever later seek fails, nothing
    // inside INNER.ARC is listed.
    for (int failing : {4, 5}) {
        SCOPED_TRACE(failing);
        m.dos.InjectCriticalError("42h", failing);
        Catalog("OUTER.ARC", outer);
        EXPECT_EQ("INNER.ARC", vn.catalog.Line(3).substr(0, 9));
        for (int i = 1; i <= 7; ++i) EXPECT_EQ(std::string::npos, vn.catalog.Line(i).find("GHOST")) << i;
        EXPECT_EQ(0, m.dos.OpenHandles());
    }
}

// What a whole run saves with F3: every catalog line behind one blank, the
// shown blank lines as 37 blanks, no NUL anywhere.
std::string SavedCatalog(const std::vector<std::string>& lines) {
    std::string saved = "\r\n";
    for (const std::string& line : lines) {
        saved +=
            " " + (line.find_first_not_of(' ') == std::string::npos ? std::string(37, ' ') : line) + "\r\n";
    }
    return saved + " \r\n";
}

// A disk error mid-walk asks the user nothing; the catalog keeps what was
// read, and the run says where the reading stopped.
TEST(ArcRun, CriticalErrorMidWalkEndsWithWhatWasRead) {
    EmulatedPc m;
    m.AddFile("SAMPLE.ARC", Fixture("arc/sample.arc"));
    m.dos.InjectCriticalError("3Fh", 2, true);
    m.keyboard.TypeLater({KeyF3});
    EXPECT_EQ(ExitDamaged, RunVncat(m.Machine(), "/SAMPLE.ARC"));
    EXPECT_EQ("vncat: SAMPLE.ARC: disk error reading the header at offset 34\n", m.errorOutput.Text());
    EXPECT_EQ(0, m.dos.UserPrompts());
    EXPECT_EQ(
        SavedCatalog({HeaderLine("SAMPLE.ARC", 464), "", EntryLine("A.TX", 5, Date(1985, 1, 1), Time(0, 0)),
                      " ", "Total: 5 bytes in 1 files."}),
        m.ReadFile("ARCLIST.TXT"));
}

// For every ARC and PAK fixture, what a run saves with F3 agrees with what
// nomarch lists (tests/fixtures/listings): names as the catalog cuts them
// (nomarch shows them in lower case; ARC names end before a "#"), sizes,
// dates and times to the minute, and as many entries up to the cap of 500.
TEST(ArcAndPakRun, SavedCatalogsAgreeWithNomarch) {
    struct Kind {
        const char* folder;
        bool cutAtHash;
        std::vector<const char*> files;
    };
    const Kind kinds[] = {
        {"arc",
         true,
         {"sample.arc", "names.arc", "one.arc", "nulname.arc", "empty.arc", "padded1a.arc", "padded00.arc",
          "many520.arc"}},
        {"pak",
         false,
         {"one10.pak", "three10.pak", "three1000.pak", "names.pak", "padded1a.pak", "many520.pak"}},
    };
    for (const Kind& kind : kinds) {
        for (const char* file : kind.files) {
            const std::string fixture = std::string(kind.folder) + "/" + file;
            SCOPED_TRACE(fixture);
            const std::string archive = Upper(file);
            const SavedRun run = RunSaved(fixture, archive);
            ASSERT_EQ(ExitOk, run.status);
            const std::vector<std::string>& saved = run.written;
            std::istringstream listing(Fixture("listings/" + fixture + ".txt"));
            size_t count = 0;
            for (std::string line; std::getline(listing, line) && count < 500; ++count) {
                char name[64] = {};
                long long sizeBytes = 0;
                int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
                ASSERT_EQ(7, std::sscanf(line.c_str(), "%63s %lld %d-%d-%d %d:%d", name, &sizeBytes, &year,
                                         &month, &day, &hours, &minutes))
                    << line;
                std::string expectedName = Upper(name);
                if (kind.cutAtHash) expectedName = expectedName.substr(0, expectedName.find('#'));
                ASSERT_LT(3 + count, saved.size());
                const std::string& entry = saved[3 + count];
                const std::string catalogName = entry.substr(1, entry.find_first_of(' ', 1) - 1);
                EXPECT_EQ(expectedName, Upper(catalogName));
                EXPECT_EQ(
                    " " + EntryLine(catalogName, sizeBytes, Date(year, month, day), Time(hours, minutes)),
                    entry);
            }
            ASSERT_GE(saved.size(), count + 6);
            // The blank line; it is 37 blanks once shown in a left column.
            EXPECT_EQ(std::string::npos, saved[3 + count].find_first_not_of(' '));
            EXPECT_EQ(" Total:", saved[4 + count].substr(0, 7));
            EXPECT_NE(std::string::npos, saved[4 + count].find(" in " + std::to_string(count) + " files."));
        }
    }
}

}  // namespace
}  // namespace vantrel
