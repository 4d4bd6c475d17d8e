// The catalog pager: pages of two columns, the status row, Esc, the save
// prompt and ARCLIST.TXT written byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/zip_builder.h"

namespace vantrel {
namespace {

const std::string Blank37(37, ' ');
const std::string Prompt = " Press F3 to save or F8 to append the catalog to ARCLIST.TXT      Esc to Cancel ";

std::string RowOf(const std::string& screen, int row) {
    // Rows count from 1, and each takes 81 characters in the text: its 80 columns and a separator,
    // which is left out here. Row 4 starts at 3 * 81 = 243.
    return screen.substr(static_cast<size_t>(row - 1) * 81, 80);
}

// "LINE 007" and so on, 37 characters wide.
std::string NumberedLine(int i) {
    std::string line = "LINE " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
    return line + std::string(37 - line.size(), '.');
}

// The pager alone, on a catalog the test writes, inside the drawn window.
struct PagerRig {
    // The machine has to be declared before the program: members are built in this order, and vn
    // is built on m.
    EmulatedPc m{Adapter::VgaColor};
    Vncat vn{m.Machine()};
    std::vector<std::string> atWaits;    // the screen at every key wait
    std::vector<std::string> presented;  // the screen at every drawing

    PagerRig() {
        vn.MonitorType = vn.screen.GetMonitorType();
        vn.ScreenColor = ColorWindow;
        vn.screen.FillBox(1, 1, 25, 80, vn.ScreenColor);
        vn.screen.DrawFrame(1, 1, 24, 80, 1, vn.ScreenColor);
        vn.catalog.CreateCatalogLines();
        // The hooks are set once the window is drawn. They capture this, so a rig must not be
        // copied or moved.
        m.keyboard.OnWait([this] { atWaits.push_back(m.ScreenText()); });
        m.display.onPresent = [this] { presented.push_back(m.ScreenText()); };
    }
    // Lines 1 to shownLines numbered; EntryCount so that all are shown.
    void Numbered(int shownLines) {
        int count = 0;
        for (int i = 1; i <= shownLines; ++i) vn.catalog.AddLine(NumberedLine(i), count);
        // The pager shows EntryCount + 4 lines, the entries and the four lines around them, so 40
        // shown lines need a count of 36.
        vn.catalog.EntryCount = static_cast<int16_t>(shownLines - 4);
    }
    void Show(std::vector<uint16_t> keys) {
        // The keys are queued first because ShowCatalog returns only when the user is done. The
        // list must end with a key that ends the pager.
        m.keyboard.TypeLater(std::move(keys));
        ShowCatalog(vn);
    }
    bool Presented(int row, const std::string& text) const {
        // Drawings are searched, not just the screens at key waits, so that text covered before
        // the next wait can still be found, such as the page number of the last page.
        for (const std::string& screen : presented) {
            if (RowOf(screen, row).find(text) != std::string::npos) return true;
        }
        return false;
    }
};

std::string Status(int page, int pages) {
    std::string row = " " + std::string(78, ' ') + " ";
    // Each replace puts in as many characters as it takes out, so the row stays 80 long. Index 32
    // is column 33.
    row.replace(32, 13, "Press any key");
    const std::string text = "Page " + std::to_string(page) + " of " + std::to_string(pages);
    return row.replace(65, text.size(), text);
}

TEST(Pager, NothingWithoutEntries) {
    PagerRig rig;
    rig.Numbered(7);
    // The lines are there, but a count of 0 alone makes the pager return at once, and the queued
    // F3 is never read.
    rig.vn.catalog.EntryCount = 0;
    const std::string before = rig.m.ScreenText();
    rig.Show({KeyF3});
    EXPECT_EQ(before, rig.m.ScreenText());
    EXPECT_EQ(0, rig.m.keyboard.Waits());
    EXPECT_FALSE(rig.m.FileExists("ARCLIST.TXT"));
}

TEST(Pager, SevenLinesOnOnePageWithoutAWait) {
    PagerRig rig;
    rig.Numbered(7);
    rig.Show({KeyEsc});
    // The one wait is the prompt, since the last page does not stop for a key of its own. Its
    // status row is drawn and then covered by the prompt, so the page number is looked up among
    // the drawings.
    ASSERT_EQ(1u, rig.atWaits.size());
    const std::string& screen = rig.atWaits[0];
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ("\xB3 " + NumberedLine(i) + std::string(40, ' ') + "\xB3", RowOf(screen, 3 + i)) << i;
    }
    EXPECT_EQ("\xB3" + std::string(78, ' ') + "\xB3", RowOf(screen, 11));
    EXPECT_EQ(Prompt, RowOf(screen, 25));
    EXPECT_EQ(ColorStatus, rig.m.AttributeAt(25, 80));
    EXPECT_TRUE(rig.Presented(25, "Page 1 of 1"));
    EXPECT_FALSE(rig.m.FileExists("ARCLIST.TXT"));
}

TEST(Pager, FortyLinesFillBothColumns) {
    PagerRig rig;
    rig.Numbered(40);
    rig.Show({KeyEsc});
    ASSERT_EQ(1u, rig.atWaits.size());
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ("\xB3 " + NumberedLine(i) + "  " + NumberedLine(i + 20) + " \xB3",
                  RowOf(rig.atWaits[0], 3 + i));
    }
    EXPECT_TRUE(rig.Presented(25, "Page 1 of 1"));
}

TEST(Pager, FortyOneLinesMakeTwoPages) {
    PagerRig rig;
    rig.Numbered(41);
    rig.Show({KeyEnter, KeyEsc});
    // Enter leads to page 2, the last one, which goes straight on to the prompt, so there are two
    // waits. Rows 5 to 23 must be blank there, or page 1 would show through.
    ASSERT_EQ(2u, rig.atWaits.size());
    EXPECT_EQ(Status(1, 2), RowOf(rig.atWaits[0], 25));
    EXPECT_EQ("\xB3 " + NumberedLine(20) + "  " + NumberedLine(40) + " \xB3", RowOf(rig.atWaits[0], 23));
    EXPECT_EQ("\xB3 " + NumberedLine(41) + std::string(40, ' ') + "\xB3", RowOf(rig.atWaits[1], 4));
    for (int row = 5; row <= 23; ++row)
        EXPECT_EQ("\xB3" + std::string(78, ' ') + "\xB3", RowOf(rig.atWaits[1], row));
    EXPECT_TRUE(rig.Presented(25, "Page 2 of 2"));
    EXPECT_EQ(Prompt, RowOf(rig.atWaits[1], 25));
}

// Esc on page 1 of 3: the prompt follows at once; the file still gets every
// line, but only page 1's blank left-column lines were widened.
TEST(Pager, EscOnTheFirstOfThreePagesThenSave) {
    PagerRig rig;
    rig.Numbered(100);
    rig.vn.catalog.SetLine(5, "");
    rig.vn.catalog.SetLine(45, "   ");
    rig.Show({KeyEsc, KeyF3});
    ASSERT_EQ(2u, rig.atWaits.size());
    EXPECT_EQ(Status(1, 3), RowOf(rig.atWaits[0], 25));
    EXPECT_EQ("\xB3 " + Blank37 + "  " + NumberedLine(25) + " \xB3", RowOf(rig.atWaits[0], 8));
    for (int row = 4; row <= 23; ++row)
        EXPECT_EQ("\xB3" + std::string(78, ' ') + "\xB3", RowOf(rig.atWaits[1], row));
    EXPECT_EQ(Prompt, RowOf(rig.atWaits[1], 25));

    std::string expected = "\r\n";
    for (int i = 1; i <= 101; ++i) {
        if (i == 5)
            expected += " " + Blank37 + "\r\n";
        else if (i == 45)
            expected += "    \r\n";
        else if (i == 101)
            expected += " \r\n";
        else
            expected += " " + NumberedLine(i) + "\r\n";
    }
    EXPECT_EQ(expected, rig.m.ReadFile("ARCLIST.TXT"));
}

// Off a terminal nobody sees the pages: none is composed, yet the keys,
// the lines and the saved file stay as they are.
TEST(Pager, UnseenPagesAreNotComposedYetSaveTheSame) {
    std::string saved[2];
    for (const bool seen : {true, false}) {
        PagerRig rig;
        rig.m.Machine().screenSeen = seen;
        rig.Numbered(100);
        rig.vn.catalog.SetLine(5, "");
        rig.vn.catalog.SetLine(45, "   ");
        rig.vn.catalog.SetLine(85, "");
        rig.Show({KeyEnter, KeyEsc, KeyF3});
        ASSERT_EQ(3u, rig.atWaits.size());
        EXPECT_EQ(seen, rig.Presented(4, "LINE 001"));
        if (!seen) {
            for (const std::string& screen : rig.presented) {
                for (int row = 4; row <= 23; ++row)
                    EXPECT_EQ("\xB3" + std::string(78, ' ') + "\xB3", RowOf(screen, row)) << row;
                // Not even the status row's offers are written.
                EXPECT_EQ(std::string::npos, RowOf(screen, 25).find("Press")) << RowOf(screen, 25);
            }
        }
        saved[seen ? 0 : 1] = rig.m.ReadFile("ARCLIST.TXT");
    }
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_NE(std::string::npos, saved[0].find(" " + Blank37 + "\r\n LINE 006"));  // line 45, page 2
    EXPECT_NE(std::string::npos, saved[0].find(" \r\n LINE 086"));                 // line 85, never shown
}

// The text for a standard output that is not a terminal: every page as it
// would have been shown, LF line ends, control bytes as "?".
TEST(Pager, ListingIsEveryPageAsShownWhateverTheKeys) {
    PagerRig rig;
    rig.Numbered(100);
    // Here 1Bh, 7Fh and 01h become "?", while bytes from 80h up are kept. Unreplaced, 1Bh followed
    // by [2J would clear a terminal that shows the text.
    rig.vn.catalog.SetLine(3, "A\x1b[2J\x82\x7f.TXT");
    rig.vn.catalog.SetLine(7, "ABCDEFGH\x7f");
    rig.vn.catalog.SetLine(8, "ABCDEFGHIJKLMNOP\x01Q\x80\xff");
    rig.vn.catalog.SetLine(5, "");
    rig.vn.catalog.SetLine(30, "");  // a right-column line keeps its length
    rig.vn.catalog.SetLine(85, "  ");
    rig.Show({KeyEsc, KeyEsc});
    EXPECT_FALSE(rig.m.FileExists("ARCLIST.TXT"));
    EXPECT_TRUE(ListCatalog(rig.vn));
    std::string expected = "\n";
    for (int i = 1; i <= 101; ++i) {
        if (i == 3)
            expected += " A?[2J\x82?.TXT\n";
        else if (i == 7)
            expected += " ABCDEFGH?\n";
        else if (i == 8)
            expected += " ABCDEFGHIJKLMNOP?Q\x80\xff\n";
        else if (i == 5 || i == 85)
            expected += " " + Blank37 + "\n";
        else if (i == 30 || i == 101)
            expected += " \n";
        else
            expected += " " + NumberedLine(i) + "\n";
    }
    EXPECT_EQ(expected, rig.m.standardOutput.Text());

    // A catalog without entries gives no text, not even the leading line end, and still counts as
    // success.
    PagerRig empty;
    EXPECT_TRUE(ListCatalog(empty.vn));
    EXPECT_EQ("", empty.m.standardOutput.Text());

    // Output that nothing can read back (/dev/null) is not composed at all.
    PagerRig discarded;
    discarded.Numbered(100);
    discarded.m.Machine().standardOutputDiscarded = true;
    EXPECT_TRUE(ListCatalog(discarded.vn));
    EXPECT_EQ("", discarded.m.standardOutput.Text());
}

TEST(Pager, OtherKeysAtThePromptDoNothing) {
    PagerRig rig;
    rig.Numbered(7);
    // A key is a BIOS word with the scan code in the high byte and the character in the low one,
    // which is 0 for the arrow.
    rig.Show({KeyEnter, KeyF1, 0x1E61 /* a */, 0x4800 /* up */, KeyF3});
    // Seven lines fit on one page, so all five waits are at the prompt, one for each key.
    EXPECT_EQ(5, rig.m.keyboard.Waits());
    for (const std::string& screen : rig.atWaits) EXPECT_EQ(Prompt, RowOf(screen, 25));
    EXPECT_TRUE(rig.m.FileExists("ARCLIST.TXT"));
    EXPECT_EQ(0, rig.m.keyboard.ExhaustedWaits());
}

// An entry line of a year from 2000 on has 38 characters: a long left line
// moves the right column one place and its last blank lands in column 80;
// two long lines make 80 characters, the last on column 1 of the next row.
TEST(Pager, RowsOfSeventyNineAndEightyCharacters) {
    PagerRig rig;
    // The year is written as years since 1900, so 2001 gives 101 and a third digit.
    const std::string long1 = "A.TXT              12 02-03-101  4:05a";
    const std::string long2 = "B.TXT              20 03-04-102  3:16p";
    ASSERT_EQ(38u, long1.size());
    int count = 0;
    for (int i = 1; i <= 40; ++i) {
        rig.vn.catalog.AddLine(i == 1 || i == 2 ? long1 : i == 22 ? long2 : NumberedLine(i), count);
    }
    rig.vn.catalog.EntryCount = 36;
    rig.Show({KeyEsc});
    const std::string& screen = rig.atWaits[0];
    // Frame, blank, 38 characters, two blanks and 37 characters reach column 79, so the closing
    // blank replaces the frame in column 80. In row 5 the text fills all 80 columns, and the blank
    // replaces the left frame of row 6.
    EXPECT_EQ("\xB3 " + long1 + "  " + NumberedLine(21), RowOf(screen, 4).substr(0, 79));
    EXPECT_EQ(' ', RowOf(screen, 4)[79]);
    EXPECT_EQ(" " + long1 + "  " + long2, RowOf(screen, 5).substr(1, 79));
    EXPECT_EQ(' ', RowOf(screen, 6)[0]);
    EXPECT_EQ(ColorWindow, rig.m.AttributeAt(6, 1));
}

TEST(Pager, SaveTwiceKeepsTheSecondAndAppendAddsToIt) {
    PagerRig first;
    first.Numbered(7);
    first.Show({KeyF3});
    const std::string once = first.m.ReadFile("ARCLIST.TXT");
    ASSERT_EQ(9u, std::count(once.begin(), once.end(), '\n'));

    // A second catalog over the first, in the same directory.
    PagerRig& rig = first;
    // The machine is the same one, so ARCLIST.TXT from the first save is still there, and F3 has
    // to replace all of it.
    rig.vn.catalog.CreateCatalogLines();
    int count = 0;
    for (int i = 1; i <= 6; ++i) rig.vn.catalog.AddLine("SECOND " + std::to_string(i), count);
    rig.vn.catalog.EntryCount = 2;
    rig.Show({KeyF3});
    std::string second = "\r\n";
    for (int i = 1; i <= 6; ++i) second += " SECOND " + std::to_string(i) + "\r\n";
    second += " \r\n";  // line 7, never shown
    EXPECT_EQ(second, rig.m.ReadFile("ARCLIST.TXT"));

    rig.vn.catalog.CreateCatalogLines();
    count = 0;
    for (int i = 1; i <= 7; ++i) rig.vn.catalog.AddLine(NumberedLine(i), count);
    rig.vn.catalog.EntryCount = 3;
    rig.Show({KeyF8});
    // The third catalog has the same lines as the first, so the text that F8 adds equals the first
    // file, leading line end included.
    EXPECT_EQ(second + once, rig.m.ReadFile("ARCLIST.TXT"));
}

TEST(Pager, AppendWithoutAFileStartsOne) {
    PagerRig saved, appended;
    saved.Numbered(7);
    saved.Show({KeyF3});
    appended.Numbered(7);
    appended.Show({KeyF8});
    ASSERT_TRUE(appended.m.FileExists("ARCLIST.TXT"));
    EXPECT_EQ(saved.m.ReadFile("ARCLIST.TXT"), appended.m.ReadFile("ARCLIST.TXT"));
    EXPECT_EQ(0, appended.m.dos.Bells());
}

TEST(Pager, FailedSaveIsReported) {
    struct Case {
        const char* what;
        uint16_t key;
        bool readOnly;
        const char* failingCall;  // DOS function that meets a disk error
        int nthCall;
    };
    const Case cases[] = {
        {"F3 on a read-only file", KeyF3, true, nullptr, 0},
        {"F8 on a read-only file", KeyF8, true, nullptr, 0},
        {"F3, write error", KeyF3, false, "40h", 1},
        {"F8, write error", KeyF8, false, "40h", 1},
        // The old file cannot be emptied: writing over it would leave its tail.
        {"F3, the file cannot be created", KeyF3, false, "6Ch", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagerRig rig;
        rig.Numbered(7);
        rig.m.AddFile("ARCLIST.TXT", "old\r\n");
        if (c.readOnly) rig.m.SetReadOnly("ARCLIST.TXT", true);
        if (c.failingCall) rig.m.dos.InjectCriticalError(c.failingCall, c.nthCall);
        // The second key answers the error message, which has a wait of its own.
        rig.Show({c.key, KeyEnter});
        ASSERT_EQ(2u, rig.atWaits.size());
        const std::string status = RowOf(rig.atWaits[1], 25);
        EXPECT_NE(std::string::npos, status.find("ARCLIST.TXT could not be written")) << status;
        EXPECT_EQ(ColorStatus, rig.m.AttributeAt(25, 40));
        EXPECT_EQ(1, rig.m.dos.Bells());
        EXPECT_EQ(0, rig.m.keyboard.ExhaustedWaits());
        EXPECT_EQ(0, rig.m.dos.OpenHandles());
        // The old text is checked just where the file was never emptied. The order of the
        // conditions matters: failingCall is null in the read-only cases, and readOnly ends the
        // test before that null is compared with a string.
        if (c.readOnly || c.failingCall == std::string("6Ch")) {
            EXPECT_EQ("old\r\n", rig.m.ReadFile("ARCLIST.TXT"));
        }
    }
}

// The whole program on the example archive: TEST.ZIP of 1234 bytes holding
// A.TXT and B.TXT.
TEST(PagerRun, ExampleArchiveSavedByteForByte) {
    using ziptest::Member;
    // The last two numbers are a DOS date and time. 0x1825 is year 12 from 1980, month 1, day 5,
    // and 0x48E0 is 9:07, listed as 01-05-92 and 9:07a.
    const std::vector<Member> members = {{"A.TXT", 100, 0x1825, 0x48E0}, {"B.TXT", 200, 0x1A8C, 0x68A0}};
    const size_t directoryBytes = ziptest::Archive(members, "").size();
    // The first call measures the archive without a prefix. The prefix then adds 4 + 1230 -
    // directoryBytes bytes, so the file has 1234 as long as the measured size is at most 1230.
    const std::string bytes = ziptest::Archive(members, "PK\3\4" + std::string(1230 - directoryBytes, 'd'));
    ASSERT_EQ(1234u, bytes.size());

    EmulatedPc m;
    m.FillUserScreen();
    const std::string user = m.ScreenText();
    m.AddFile("TEST.ZIP", bytes);
    std::string atPrompt;
    m.keyboard.OnWait([&] { atPrompt = m.ScreenText(); });
    m.keyboard.TypeLater({KeyF3});
    EXPECT_EQ(ExitOk, RunVncat(m.Machine(), "/test.zip"));

    const std::string entryA = "A.TXT             100 01-05-92  9:07a";
    const std::string entryB = "B.TXT             200 04-12-93  1:05p";
    EXPECT_EQ("\xB3 Archive: TEST.ZIP  1234              " + std::string(40, ' ') + "\xB3",
              RowOf(atPrompt, 4));
    EXPECT_EQ("\xB3 " + entryA + std::string(40, ' ') + "\xB3", RowOf(atPrompt, 6));
    EXPECT_EQ("\xB3 Total: 300 bytes in 2 files." + std::string(49, ' ') + "\xB3", RowOf(atPrompt, 9));
    EXPECT_EQ(Prompt, RowOf(atPrompt, 25));
    EXPECT_EQ(1, m.keyboard.Waits());

    // Blank lines on the shown page are widened to 37, while the total keeps its own length. The
    // last line lies beyond the shown ones and stays a single blank.
    const std::string expected =
        "\r\n"
        " Archive: TEST.ZIP  1234              \r\n"
        " " +
        Blank37 +
        "\r\n"
        " " +
        entryA +
        "\r\n"
        " " +
        entryB +
        "\r\n"
        " " +
        Blank37 +
        "\r\n"
        " Total: 300 bytes in 2 files.\r\n"
        " " +
        Blank37 +
        "\r\n"
        " \r\n";
    EXPECT_EQ(expected, m.ReadFile("ARCLIST.TXT"));
    EXPECT_EQ(user, m.ScreenText());
    EXPECT_EQ("", m.errorOutput.Text());
}

// The demo archive across two pages, a key between them, then F8 with no
// ARCLIST.TXT yet.
TEST(PagerRun, TwoPageArchiveThenAppend) {
    EmulatedPc m;
    m.AddFile("PAGES.ZIP", ziptest::FixtureBytes("zip/pages45.zip"));
    std::vector<std::string> atWaits;
    m.keyboard.OnWait([&] { atWaits.push_back(m.ScreenText()); });
    m.keyboard.TypeLater({KeyEnter, KeyF8});
    EXPECT_EQ(ExitOk, RunVncat(m.Machine(), "/pages.zip"));
    ASSERT_EQ(2u, atWaits.size());
    EXPECT_EQ(Status(1, 2), RowOf(atWaits[0], 25));
    EXPECT_EQ(0u, RowOf(atWaits[1], 4).find("\xB3 F0039.TXT"));
    EXPECT_EQ(0u, RowOf(atWaits[1], 12).find("\xB3 Total: "));
    EXPECT_EQ("\xB3" + std::string(78, ' ') + "\xB3", RowOf(atWaits[1], 14));
    const std::string saved = m.ReadFile("ARCLIST.TXT");
    // The file covers both pages: the leading line end, 49 lines up to the total and two blank
    // lines after it.
    EXPECT_EQ(52, std::count(saved.begin(), saved.end(), '\n'));
    EXPECT_NE(std::string::npos, saved.find(" Total: "));
}

}  // namespace
}  // namespace vantrel
