// The ZIP reader: the search for the end record with its progress messages,
// the walk of the central directory, the failure screen, and the archives
// no archiver writes (hand-made with support/zip_builder.h).
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/zip_builder.h"

namespace vantrel {
namespace {

using ziptest::Archive;
using ziptest::CentralHeader;
using ziptest::EndRecord;
using ziptest::FixtureBytes;
using ziptest::Member;

const std::string ProgressText = "Please wait... Searching for ZIP signature at Offset";

// Runs the reader alone on one archive, with the window's colour set.
struct ReaderRig {
    EmulatedPc m{Adapter::VgaColor};
    Vncat vn{m.Machine()};
    std::vector<std::string> progress;  // each new text of row 12 while reading

    void Read(const std::string& bytes, const std::string& name = "TEST.ZIP") {
        m.AddFile(name, bytes);
        vn.ArchivePath = name;
        vn.ArchiveName = ArchiveNameOf(name);
        vn.MonitorType = vn.screen.GetMonitorType();
        vn.ScreenColor = ColorWindow;
        vn.screen.FillBox(1, 1, 25, 80, vn.ScreenColor);
        m.display.onPresent = [this] {
            const std::string row = m.RowText(12);
            if (progress.empty() || progress.back() != row) progress.push_back(row);
        };
        CatalogZip(vn);
        m.display.onPresent = nullptr;
    }
    // Progress messages as they were shown, without the blanks around them.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const std::string& row : progress) {
            const size_t at = row.find(ProgressText);
            if (at == std::string::npos) continue;
            const std::string number = row.substr(at + ProgressText.size());
            out.push_back(number.substr(0, number.find_last_not_of(' ') + 1));
        }
        return out;
    }
    std::vector<std::string> Lines(int count) const {
        std::vector<std::string> out;
        for (int i = 1; i <= count; ++i) out.emplace_back(vn.catalog.Line(i));
        return out;
    }
    // Rows 12 that showed a progress message, in order.
    std::vector<std::string> MessageRows() const {
        std::vector<std::string> out;
        for (const std::string& row : progress) {
            if (row.find(ProgressText) != std::string::npos) out.push_back(row);
        }
        return out;
    }
    int DosReads() const {
        return static_cast<int>(std::count_if(m.log.begin(), m.log.end(), [](const std::string& e) {
            return e.rfind("INT 21h AH=3Fh", 0) == 0;
        }));
    }
    // The bytes all DOS reads asked for.
    long long BytesAsked() const {
        long long bytes = 0;
        for (const std::string& e : m.log) {
            const size_t at = e.find("CX=");
            if (e.rfind("INT 21h AH=3Fh", 0) == 0 && at != std::string::npos)
                bytes += std::stoll(e.substr(at + 3));
        }
        return bytes;
    }
};

class ZipReader : public ::testing::Test, protected ReaderRig {};

TEST_F(ZipReader, ListsEveryMemberOfTheSampleArchive) {
    Read(FixtureBytes("zip/sample.zip"), "SAMPLE.ZIP");
    const std::vector<std::string> expected = {
        "Archive: SAMPLE.ZIP  931             ",
        "",
        "README.TXT        214 03-14-88 12:05a",
        "GAME.EXE        98765 07-04-95 12:30p",
        "DATA.DAT         4321 11-30-103  1:45p",
        "NOTES.DOC          37 01-01-119 11:59p",
        "EMPTY.TXT           0 12-25-95  9:00a",
        "LETTER.TXT       1200 06-15-119  1:02a",
        " ",
        "Total: 104537 bytes in 6 files.",
        "",
    };
    EXPECT_EQ(expected, Lines(11));
    EXPECT_EQ(7, vn.catalog.EntryCount);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(std::string(80, ' '), m.RowText(12));
    EXPECT_EQ(0, m.keyboard.Waits());
    EXPECT_EQ(0, m.dos.OpenHandles());
    EXPECT_EQ("", vn.failureNotice);
}

// Where the end record is found, and the progress messages on the way.
TEST_F(ZipReader, SearchWindowsAndProgressMessages) {
    std::vector<std::string> windows19;
    for (int w = 700; w <= 3400; w += 150) windows19.push_back(" " + std::to_string(w));
    std::vector<std::string> windows19AndComment = windows19;
    windows19AndComment.push_back(" 65557");
    struct Case {
        const char* fixture;
        std::vector<std::string> messages;
        int16_t entryCount;  // 0: the failure screen
        const char* total;
    };
    const Case cases[] = {
        {"zip/two.zip", {}, 3, "Total: 32 bytes in 2 files."},
        {"zip/comment600.zip", {" 700"}, 3, "Total: 32 bytes in 2 files."},
        // 65,000 bytes of comment: beyond every window, found by the last pass.
        {"zip/comment65000.zip", windows19AndComment, 3, "Total: 32 bytes in 2 files."},
        // The 22-byte archive: its end record at offset 0 is examined.
        {"zip/empty.zip", {}, 1, "Total: 0 bytes in 0 files."},
        {"zip/notzip300.zip", {}, 0, ""},
        {"zip/notzip1000.zip", {" 700", " 850", " 1000"}, 0, ""},
        {"zip/notzip5000.zip", windows19AndComment, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ReaderRig rig;
        rig.m.keyboard.TypeLater({KeyEnter});
        rig.Read(FixtureBytes(c.fixture));
        EXPECT_EQ(c.messages, rig.Messages());
        EXPECT_EQ(c.entryCount, rig.vn.catalog.EntryCount);
        EXPECT_EQ(c.entryCount == 0 ? 1 : 0, rig.m.keyboard.Waits());
        if (c.entryCount > 0) {
            EXPECT_EQ(c.total, rig.vn.catalog.Line(c.entryCount + 3));
            EXPECT_EQ(std::string(78, ' '), rig.m.RowText(12).substr(1, 78));
        } else {
            EXPECT_EQ("", rig.vn.catalog.Line(3));
        }
    }
}

TEST_F(ZipReader, WindowMessagesAreCentred) {
    Read(FixtureBytes("zip/notzip5000.zip"));
    const std::vector<std::string> rows = MessageRows();
    ASSERT_EQ(20u, rows.size());
    // Three digits start at column 12, four and five at 11.
    EXPECT_EQ(11u, rows[0].find(ProgressText));
    EXPECT_EQ(10u, rows[2].find(ProgressText));
    EXPECT_EQ(10u, rows[19].find(ProgressText));
}

TEST_F(ZipReader, FailureScreenBellAndKeyWait) {
    std::string atWait;
    std::vector<uint8_t> colours;
    m.keyboard.OnWait([&] {
        atWait = m.ScreenText();
        colours = {m.AttributeAt(12, 25), m.AttributeAt(13, 23), m.AttributeAt(25, 21)};
    });
    m.keyboard.TypeLater({KeyEnter});
    Read(FixtureBytes("zip/notzip1000.zip"), "NOTZIP.ZIP");
    const auto rowAtWait = [&](int row) { return atWait.substr(static_cast<size_t>(row - 1) * 81, 80); };
    EXPECT_EQ(std::string(24, ' ') + "Run PKZIPFIX.EXE by PKWARE Inc." + std::string(25, ' '), rowAtWait(12));
    EXPECT_EQ(std::string(22, ' ') + "the syntax is PKZIPFIX NOTZIP.ZIP" + std::string(25, ' '),
              rowAtWait(13));
    EXPECT_EQ(std::string(20, ' ') + "ZIP signature not found in NOTZIP.ZIP" + std::string(23, ' '),
              rowAtWait(25));
    EXPECT_EQ((std::vector<uint8_t>{ColorAdvice, ColorWindow, ColorStatus}), colours);
    EXPECT_EQ(1, m.dos.Bells());
    EXPECT_EQ(1, m.keyboard.Waits());
    EXPECT_EQ(0, vn.catalog.EntryCount);
    EXPECT_EQ((std::vector<std::string>{"Archive: NOTZIP.ZIP  1000            ", ""}), Lines(2));
    // After the key the page area is blank again.
    for (int row = 4; row <= 23; ++row) EXPECT_EQ(std::string(77, ' '), m.RowText(row).substr(1, 77));
    EXPECT_EQ(0, m.dos.OpenHandles());
    EXPECT_NE("", vn.failureNotice);
}

TEST_F(ZipReader, LongPathMessagesStayOnTheirRows) {
    const std::string name = std::string(60, 'N') + ".ZIP";
    std::string atWait;
    m.keyboard.OnWait([&] { atWait = m.ScreenText(); });
    Read(FixtureBytes("zip/notzip300.zip"), name);
    const auto rowAtWait = [&](int row) { return atWait.substr(static_cast<size_t>(row - 1) * 81, 80); };
    EXPECT_EQ(("the syntax is PKZIPFIX " + name).substr(0, 80), rowAtWait(13));
    EXPECT_EQ(("ZIP signature not found in " + name).substr(0, 80), rowAtWait(25));
    EXPECT_EQ(ColorStatus, m.AttributeAt(25, 1));
}

TEST_F(ZipReader, NamesCutToTwelveAndFileCommentsSteppedOver) {
    Read(FixtureBytes("zip/names.zip"));
    const std::vector<std::string> expected = {
        "LONGFILENAME       16 01-01-80 12:00a",  "EXACTLY8.TXT       12 09-09-89  9:09a",
        "A name with        23 12-31-99 11:59p",  "dir/                0 01-01-100 12:00a",
        "dir/sub/            0 01-01-100 12:00a", "dir/sub/file       40 01-01-100 12:00a",
        "dir/README          6 06-30-110 12:00p", "a.b                 3 02-29-124  1:14p",
        "verylongdire        0 12-31-199 11:58p", "verylongdire       99 12-31-199 11:58p",
    };
    const std::vector<std::string> lines = Lines(12);
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + 2, lines.end()));
    EXPECT_EQ("Total: 199 bytes in 10 files.", vn.catalog.Line(14));
    EXPECT_EQ(11, vn.catalog.EntryCount);
}

TEST_F(ZipReader, SevenZipExtraFieldsSteppedOver) {
    Read(FixtureBytes("zip/sevenzip.zip"));
    EXPECT_EQ("DOCS/LONGFIL       17 04-01-115 12:59a", vn.catalog.Line(3));
    EXPECT_EQ("DOCS/MANUAL.      500 10-10-105  1:13p", vn.catalog.Line(4));
    EXPECT_EQ("README.TXT         60 05-17-91  8:15a", vn.catalog.Line(5));
    EXPECT_EQ("Total: 577 bytes in 3 files.", vn.catalog.Line(7));
}

TEST_F(ZipReader, TenMembersFillFourteenLines) {
    Read(FixtureBytes("zip/ten.zip"));
    EXPECT_EQ(11, vn.catalog.EntryCount);
    EXPECT_EQ("Total: 37 bytes in 10 files.", vn.catalog.Line(14));
    EXPECT_EQ(" ", vn.catalog.Line(13));
    EXPECT_EQ("", vn.catalog.Line(15));
    EXPECT_EQ(0u, vn.catalog.Line(12).rfind("F0010.TXT", 0));
}

// An end record counting 5 members ahead of a directory of 3.
TEST_F(ZipReader, EarlyStopAtTheEndRecord) {
    Read(FixtureBytes("zip/short_count.zip"));
    EXPECT_EQ(4, vn.catalog.EntryCount);
    EXPECT_EQ(0u, vn.catalog.Line(5).rfind("THREE.TXT", 0));
    EXPECT_EQ(" ", vn.catalog.Line(6));
    EXPECT_EQ("Total: 6 bytes in 5 files.", vn.catalog.Line(7));
}

// A stored ZIP as the outer archive's last member: its end record comes
// first in the window but points at no directory of this file.
TEST_F(ZipReader, InnerArchiveIsNotTakenForTheDirectory) {
    Read(FixtureBytes("zip/nested.zip"));
    EXPECT_EQ(0u, vn.catalog.Line(3).rfind("OUTER.TXT ", 0));
    EXPECT_EQ(0u, vn.catalog.Line(4).rfind("INNER.ZIP ", 0));
    EXPECT_EQ("Total: 262 bytes in 2 files.", vn.catalog.Line(6));
    EXPECT_TRUE(Messages().empty());
}

// A signature with fewer than 22 bytes after it is no end record; the
// real one further back is found by the next window.
TEST_F(ZipReader, SignatureTooNearTheEndIsPassedOver) {
    const std::string comment = std::string(568, 'c') + "PK\5\6" + std::string(6, 'z');
    Read(Archive({{"A.TXT", 1}}, "PK\3\4 local data", -1, comment));
    EXPECT_EQ((std::vector<std::string>{" 700"}), Messages());
    EXPECT_EQ("Total: 1 bytes in 1 files.", vn.catalog.Line(5));
}

// The walk ends at the first record that is no central directory header
// (ZIP64 end record, signature block, garbage) or cannot be read whole.
TEST_F(ZipReader, WalkStopsAtForeignRecordsAndCutHeaders) {
    struct Case {
        const char* what;
        std::string afterTwo;
        int16_t entryCount;
    };
    Member cut{"CUT.TXT", 5};
    std::string cutHeader = CentralHeader(cut).substr(0, 28) + ziptest::Le16Bytes(60000);
    const Case cases[] = {
        {"ZIP64 end record", ziptest::Zip64EndRecord(2, 16), 3},
        {"digital signature", "PK\5\5" + ziptest::Le16Bytes(0), 3},
        {"garbage", std::string(46, 'g'), 3},
        {"header cut by the end of the file", cutHeader, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = "PK\3\4 local data";
        std::string bytes = prefix + CentralHeader({"A.TXT", 1}) + CentralHeader({"B.TXT", 2});
        const bool atEnd = c.afterTwo == cutHeader;
        if (!atEnd) bytes += c.afterTwo;
        bytes += EndRecord(4, static_cast<uint32_t>(prefix.size()));
        if (atEnd) bytes += c.afterTwo;
        ReaderRig rig;
        rig.Read(bytes);
        EXPECT_EQ(c.entryCount, rig.vn.catalog.EntryCount);
        EXPECT_EQ(0u, rig.vn.catalog.Line(4).rfind("B.TXT", 0));
        EXPECT_EQ(" ", rig.vn.catalog.Line(5));
        EXPECT_EQ("Total: 3 bytes in 4 files.", rig.vn.catalog.Line(6));
    }
}

TEST_F(ZipReader, FiveHundredListedTheRestAddedToTheTotal) {
    Read(FixtureBytes("zip/many520.zip"));
    EXPECT_EQ(501, vn.catalog.EntryCount);
    EXPECT_EQ(0u, vn.catalog.Line(502).rfind("F0500.TXT", 0));
    EXPECT_EQ(" ", vn.catalog.Line(503));
    // Sizes i % 7 + 1 for i = 1 to 520.
    int total = 0;
    for (int i = 1; i <= 520; ++i) total += i % 7 + 1;
    EXPECT_EQ("Total: " + std::to_string(total) + " bytes in 520 files.", vn.catalog.Line(504));
    EXPECT_EQ("", vn.catalog.Line(505));
}

TEST_F(ZipReader, EarlyStopPastTheCapLeavesFiveHundredAndOne) {
    std::vector<Member> members;
    for (int i = 1; i <= 520; ++i) members.push_back({"M" + std::to_string(i), 1});
    Read(Archive(members, "PK\3\4 local data", 600));
    EXPECT_EQ(501, vn.catalog.EntryCount);
    EXPECT_EQ("Total: 520 bytes in 600 files.", vn.catalog.Line(504));
}

TEST_F(ZipReader, Zip64CountOffsetAndSizes) {
    Read(FixtureBytes("zip/zip64.zip"));
    EXPECT_EQ("A.TXT              12 02-03-101  4:05a", vn.catalog.Line(3));
    EXPECT_EQ("B.TXT              20 03-04-102  3:16p", vn.catalog.Line(4));
    EXPECT_EQ("Total: 32 bytes in 2 files.", vn.catalog.Line(6));

    // Saturated member count as well, and a member of 5 GiB.
    const std::string prefix = "PK\3\4 local data";
    const std::string directory =
        CentralHeader({"BIG.DAT", 0xFFFFFFFF, 0x1821, 0x6000, ziptest::Zip64SizeExtra(5368709120)}) +
        CentralHeader({"SMALL.DAT", 7});
    const size_t zip64At = prefix.size() + directory.size();
    const std::string bytes = prefix + directory + ziptest::Zip64EndRecord(2, prefix.size()) +
                              ziptest::Zip64Locator(zip64At) + EndRecord(0xFFFF, 0xFFFFFFFF);
    ReaderRig rig;
    rig.Read(bytes);
    EXPECT_EQ("BIG.DAT      5368709120 01-01-92 12:00p", rig.vn.catalog.Line(3));
    EXPECT_EQ("Total: 5368709127 bytes in 2 files.", rig.vn.catalog.Line(6));
    EXPECT_EQ(3, rig.vn.catalog.EntryCount);
}

// The last 3400 bytes are read first, the rest of a comment's reach only
// when the search gets there; a directory of up to a block is read in one
// read in front of them, when the end record is checked.
TEST_F(ZipReader, FewReads) {
    Read(FixtureBytes("zip/notzip5000.zip"));
    EXPECT_EQ(2, DosReads());
    ReaderRig rig;
    rig.Read(FixtureBytes("zip/many520.zip"));
    EXPECT_EQ(2, rig.DosReads());
    EXPECT_EQ(50979 - 22357, rig.BytesAsked());
}

// A directory of several blocks (30,000 members, 2.4 MB) is read in blocks
// that end where the tail begins: every DOS read but the last whole (65535
// bytes), and hardly a byte twice.
TEST_F(ZipReader, LargeDirectoryReadInBlocksWithoutOverlap) {
    std::vector<Member> members;
    for (int i = 0; i < 30000; ++i)
        members.emplace_back("DIRECTORY/SUBDIRECTORY/MEMBER" + std::to_string(100000 + i), 1);
    const std::string bytes = Archive(members);
    Read(bytes);
    EXPECT_EQ(TotalLine(30000, 30000), vn.catalog.Line(504));
    EXPECT_LE(DosReads(), static_cast<int>(bytes.size() / 65535) + 6);
    // Only a header that crosses a block's end is read again (its start).
    EXPECT_LE(BytesAsked(), static_cast<long long>(bytes.size()) + 4 + 40LL * 100);
}

// Whole runs: the failure and "cannot open" paths show no catalog and end
// with a line on standard error.
TEST(ZipRun, NoCatalogAfterTheFailureScreen) {
    EmulatedPc m;
    m.FillUserScreen();
    const std::string user = m.ScreenText();
    m.AddFile("NOTZIP.ZIP", FixtureBytes("zip/notzip5000.zip"));
    m.keyboard.TypeLater({KeyEnter, KeyF3});
    EXPECT_EQ(ExitFailure, RunVncat(m.Machine(), "/notzip.zip"));
    EXPECT_FALSE(m.FileExists("ARCLIST.TXT"));
    EXPECT_EQ(1, m.keyboard.Waits());
    EXPECT_EQ(user, m.ScreenText());
    EXPECT_EQ("vncat: NOTZIP.ZIP: ZIP signature not found (no end of central directory record)\n",
              m.errorOutput.Text());

    EmulatedPc n;
    n.AddFile("TWO.ZIP", FixtureBytes("zip/two.zip"));
    n.dos.InjectCriticalError("3Dh", 1);
    n.keyboard.TypeLater({KeyEnter, KeyF3});
    EXPECT_EQ(ExitFailure, RunVncat(n.Machine(), "/two.zip"));
    EXPECT_FALSE(n.FileExists("ARCLIST.TXT"));
    EXPECT_EQ("vncat: TWO.ZIP: cannot be opened for reading\n", n.errorOutput.Text());
}

}  // namespace
}  // namespace vantrel
