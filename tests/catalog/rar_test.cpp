// The RAR reader on the archives of tests/fixtures/gen_rar.py (RAR 1.5-4
// and RAR 5) and on the hostile ones of regressions/make_hostile_kinds.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/reader_support.h"
#include "support/saved_catalog.h"

namespace vantrel {
namespace {

using namespace readertest;

// The five members as the generator stores them, names cut to 12. RAR 1.5-4
// keeps DOS words and the DOS separator; RAR 5 keeps Unix times and "/".
std::vector<Entry> OldMembers() {
    std::vector<Entry> members = SampleMembers();
    members[2].name = "src\\lib\\util";
    return members;
}

std::vector<Entry> NewMembers() {
    std::vector<Entry> members = SampleMembers();
    // EMPTY has no time at all: DOS date and time words 0.
    members[3].date = 0, members[3].time = 0;
    return members;
}

TEST(RarReader, ListsRar4AndRar5Members) {
    ScopedTimeZone tz("UTC0");
    struct Case {
        const char* fixture;
        std::vector<Entry> members;
    };
    const Case cases[] = {
        {"rar/oldsample.rar", OldMembers()},
        // The archive comment (a service header) is stepped over.
        {"rar/newsample.rar", NewMembers()},
        // Without an end block the archive ends at the end of the file.
        {"rar/oldnoend.rar", OldMembers()},
        {"rar/newnoend.rar", NewMembers()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ExpectSavedEntries(c.fixture, c.members, 2350, 5);
    }
}

TEST(RarReader, Rar5TimesComeFromTheHeaderOrTheTimeRecordInLocalTime) {
    // README.TXT and docs: the header's Unix time; averylongfilename.text:
    // a FILETIME record; util.c: a Unix time record; EMPTY: none.
    ScopedTimeZone tz("JST-9");
    std::vector<Entry> members = NewMembers();
    members[0].time = Time(17, 0, 0);
    members[1].date = Date(2005, 5, 6), members[1].time = Time(2, 5, 4);
    members[2].time = Time(9, 12, 12);
    members[4].time = Time(13, 5, 6);
    EXPECT_EQ(ExpectedText("NEWSAMPLE.RAR", 2600, members, 2350, 5),
              CatalogText(RunSaved("rar/newsample.rar", "NEWSAMPLE.RAR")));
    // The DOS words of RAR 1.5-4 do not move.
    EXPECT_EQ(ExpectedText("OLDSAMPLE.RAR", 2592, OldMembers(), 2350, 5),
              CatalogText(RunSaved("rar/oldsample.rar", "OLDSAMPLE.RAR")));
}

TEST(RarReader, SizesPast4GiBKeepEveryDigit) {
    ScopedTimeZone tz("UTC0");
    const std::vector<Entry> members = {
        {"README.TXT", 50, Date(1990, 4, 1), Time(8, 0, 0)},
        {"BIG.DAT", 5000000000, Date(2020, 2, 29), Time(23, 59, 58)},
    };
    for (const char* fixture : {"rar/oldlarge.rar", "rar/newlarge.rar"}) {
        SCOPED_TRACE(fixture);
        const std::string name = Upper(std::string(fixture).substr(4));
        EXPECT_EQ(ExpectedText(name, static_cast<int64_t>(Fixture(fixture).size()), members, 5000000050, 2),
                  CatalogText(RunSaved(fixture, name)));
    }
}

TEST(RarReader, AUnicodeNameShowsItsOemName) {
    // The name field holds the OEM name, a NUL and the packed UTF-16 name;
    // the code page 437 screen shows the OEM one.
    ScopedTimeZone tz("UTC0");
    EXPECT_EQ(ExpectedText("OLDUNICODE.RAR", static_cast<int64_t>(Fixture("rar/oldunicode.rar").size()),
                           {{"caf\x82.txt", 20, Date(1996, 6, 6), Time(6, 6, 6)}}, 20, 1),
              CatalogText(RunSaved("rar/oldunicode.rar", "OLDUNICODE.RAR")));
}

TEST(RarReader, ListsTheFirst500AndTotalsEveryMember) {
    for (const char* fixture : {"rar/oldmany.rar", "rar/newmany.rar"}) {
        SCOPED_TRACE(fixture);
        EmulatedPc m;
        m.AddFile("MANY.RAR", Fixture(fixture));
        const Listing listing = CatalogOf(m, "MANY.RAR", CatalogRar);
        ASSERT_EQ(2u + 500 + 2, listing.lines.size());
        EXPECT_EQ(501, listing.entryCount);
        EXPECT_EQ(TotalLine(2077, 520), listing.lines[503]);
    }
}

TEST(RarReader, EncryptedHeadersAreSaidOnTheStatusRow) {
    for (const char* fixture : {"rar/oldenc.rar", "rar/newenc.rar"}) {
        SCOPED_TRACE(fixture);
        const std::string name = Upper(std::string(fixture).substr(4));
        EmulatedPc m;
        m.AddFile(name, Fixture(fixture));
        std::string statusRow;
        m.keyboard.OnWait([&] {
            if (statusRow.empty()) statusRow = m.RowText(25);
        });
        m.keyboard.TypeLater({KeyEnter, KeyF3});
        EXPECT_EQ(ExitFailure, RunVncat(m.Machine(), "/" + name));
        const std::string message = "Headers of " + name + " are encrypted";
        const std::string pad((80 - message.size()) / 2, ' ');
        EXPECT_EQ(pad + message + std::string(80 - pad.size() - message.size(), ' '), statusRow);
        EXPECT_EQ(1, m.dos.Bells());
        EXPECT_EQ("vncat: " + name + ": headers are encrypted; the archive cannot be listed\n",
                  m.errorOutput.Text());
        // Nothing is offered for saving.
        EXPECT_FALSE(m.FileExists("ARCLIST.TXT"));
    }
}

TEST(RarReader, ArclistHoldsTheCatalogByteForByte) {
    const SavedRun run = RunSaved("rar/oldsample.rar", "OLDSAMPLE.RAR");
    // clang-format off
    EXPECT_EQ("\r\n"
              " Archive: OLDSAMPLE.RAR  2592         \r\n"
              "                                      \r\n"
              " README.TXT         50 04-01-90  8:00a\r\n"
              " averylongfil      300 05-05-105  5:05p\r\n"
              " src\\lib\\util     2000 12-12-112 12:12a\r\n"
              " EMPTY               0 01-01-95 12:00a\r\n"
              " docs                0 02-03-101  4:05a\r\n"
              "                                      \r\n"
              " Total: 2350 bytes in 5 files.\r\n"
              "                                      \r\n"
              " \r\n",
              run.arclist);
    // clang-format on
}

// Each hostile archive lists the members before the damage, ends with
// status 3 and names the damage on standard error.
TEST(RarReader, DamageEndsTheWalkWithStatus3) {
    struct Case {
        const char* file;
        size_t listed;
        const char* damage;
        std::vector<Entry> extra = {};  // a member of the damage's own
    };
    const Case cases[] = {
        {"markercut.rar", 0, "no RAR marker at offset 0"},
        {"oldmarkeronly.rar", 0, "no RAR main header at offset 7"},
        {"oldcut.rar", 1, "header at offset 112 is cut short"},
        // The member is listed; its data would run past the end.
        {"oldsizepastend.rar", 2, "header at offset 112 gives a size past the end of the file"},
        {"oldbadcrc.rar", 2, "header at offset 466 fails its header CRC"},
        {"oldtinyblock.rar", 1, "header at offset 112 gives an impossible size (3)"},
        {"newcut.rar", 1, "header at offset 139 is cut short"},
        {"newbadcrc.rar", 1, "header at offset 139 fails its header CRC"},
        {"newendlesssize.rar", 1, "header at offset 139 has a size that never ends"},
        {"newhugeheader.rar", 1, "header at offset 139 gives an impossible size (4611686018427387904)"},
        {"newendlessfield.rar", 1, "header at offset 139 has a field that never ends"},
        {"newsizepastend.rar",
         1,
         "header at offset 139 gives a size past the end of the file",
         {{"PAST", 5, 0, 0}}},
    };
    ScopedTimeZone tz("UTC0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<Entry> all = Upper(c.file).starts_with("OLD") ? OldMembers() : NewMembers();
        std::vector<Entry> listed(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.listed));
        listed.insert(listed.end(), c.extra.begin(), c.extra.end());
        ExpectSavedEntries(std::string("regressions/rar/") + c.file, listed, TotalBytes(listed),
                           static_cast<int64_t>(listed.size()), c.damage);
    }
}

}  // namespace
}  // namespace vantrel
