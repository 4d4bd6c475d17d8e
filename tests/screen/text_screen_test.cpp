// PrintAt, boxes, frames, save and restore, blinking and keys on the emulated PC.
#include <gtest/gtest.h>

#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "screen/screen.h"

namespace vantrel {
namespace {

// Gives each test its own PC and screen. The PC must be declared before the screen: members are
// built in order, and the screen is made from m.Machine().
class TextScreenTest : public ::testing::Test {
protected:
    EmulatedPc m{Adapter::VgaColor};
    TextScreen screen{m.Machine()};
    // Reads by raw offset instead of by row and column, so that a test can check the address
    // arithmetic itself.
    uint8_t Byte(uint32_t offset) const { return m.memory.ReadByte(0xB800, static_cast<uint16_t>(offset)); }
};

TEST_F(TextScreenTest, PrintAtOffsetsAndWrapping) {
    screen.PrintAt("A", 1, 1, 23);
    EXPECT_EQ('A', Byte(0));
    EXPECT_EQ(23, Byte(1));
    screen.PrintAt("Z", 25, 80, 23);
    // (24 * 80 + 79) * 2 = 3998, the character byte of the last cell of a 25-row screen.
    EXPECT_EQ('Z', Byte(3998));
    // A text running past column 80 continues in column 1 of the next row.
    screen.PrintAt("XYZ", 3, 79, 7);
    EXPECT_EQ('X', m.CharAt(3, 79));
    EXPECT_EQ('Y', m.CharAt(3, 80));
    EXPECT_EQ('Z', m.CharAt(4, 1));
}

TEST_F(TextScreenTest, PrintAtColourLowByteOnlyAndKeepAttribute) {
    m.FillUserScreen();
    const uint8_t before = m.AttributeAt(5, 10);
    // -1 stores the characters only; the attribute already on the screen has to survive.
    screen.PrintAt("ab", 5, 10, -1);
    EXPECT_EQ('a', m.CharAt(5, 10));
    EXPECT_EQ(before, m.AttributeAt(5, 10));
    screen.PrintAt("c", 6, 1, 279);  // 256 + 23
    EXPECT_EQ(23, m.AttributeAt(6, 1));
    // 255 has the same low byte as -1. Only the character is checked for it.
    screen.PrintAt("d", 6, 2, 255);
    EXPECT_EQ('d', m.CharAt(6, 2));
}

TEST_F(TextScreenTest, PrintAtEmptyTextWritesNothing) {
    m.FillUserScreen();
    const std::string before = m.ScreenText();
    screen.PrintAt("", 1, 1, 23);
    EXPECT_EQ(before, m.ScreenText());
}

TEST_F(TextScreenTest, FortyColumnModeStride) {
    m.AdapterSettings().columns = 40;
    screen.PrintAt("Q", 2, 1, 7);
    // With 40 columns a row is 80 bytes, so row 2 starts at offset 80 instead of 160.
    EXPECT_EQ('Q', Byte(80));
}

TEST_F(TextScreenTest, NothingIsWrittenOutsideTheVideoBuffer) {
    m.memory.WriteByte(0xB800, 0x8000, 0x55);  // just past 32 KiB
    // The text leaves the visible rows but not the buffer: it ends near offset 4200, well below
    // 32768.
    screen.PrintAt(std::string(100, 'x'), 25, 80, 7);
    // Row 300 would start at 299 * 160 = 47840, beyond the 32 KiB.
    screen.PrintAt("y", 300, 1, 7);
    // Row 0, column 0 works out at (-80 - 1) * 2 = -162, in front of the buffer.
    screen.PrintAt("y", 0, 0, 7);
    screen.FillBox(20, 1, 400, 90, 7);
    screen.DrawFrame(-5, -5, 500, 500, 1, 7);
    EXPECT_EQ(0x55, m.memory.ReadByte(0xB800, 0x8000));
    // B7FFh:000Fh is address B7FFFh, the last byte before the buffer at B8000h.
    EXPECT_EQ(0, m.memory.ReadByte(0xB7FF, 0x000F));
}

TEST_F(TextScreenTest, FillBoxOneCellAndKeepAttributes) {
    m.FillUserScreen();
    const uint8_t attribute = m.AttributeAt(3, 3);
    // Both corners are part of the box, so equal corners clear exactly one cell; the neighbours to
    // the right and above are checked to have stayed.
    screen.FillBox(3, 3, 3, 3, -1);
    EXPECT_EQ(' ', m.CharAt(3, 3));
    EXPECT_EQ(attribute, m.AttributeAt(3, 3));
    EXPECT_NE(' ', m.CharAt(3, 4));
    EXPECT_NE(' ', m.CharAt(2, 3));
    screen.FillBox(1, 1, 25, 80, 23);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(std::string(80, ' '), m.RowText(row));
        EXPECT_EQ(23, m.AttributeAt(row, 80));
    }
}

TEST_F(TextScreenTest, DrawFrameStyleOne) {
    m.FillUserScreen();
    // Columns 2 to 79, the part of row 10 between the two sides. It is taken before the drawing to
    // show afterwards that the frame does not fill its inside.
    const std::string inside = m.RowText(10).substr(1, 78);
    screen.DrawFrame(1, 1, 24, 80, 1, 23);
    EXPECT_EQ(218, m.CharAt(1, 1));
    EXPECT_EQ(191, m.CharAt(1, 80));
    EXPECT_EQ(192, m.CharAt(24, 1));
    EXPECT_EQ(217, m.CharAt(24, 80));
    for (int col = 2; col <= 79; ++col) {
        ASSERT_EQ(196, m.CharAt(1, col));
        ASSERT_EQ(196, m.CharAt(24, col));
    }
    for (int row = 2; row <= 23; ++row) {
        ASSERT_EQ(179, m.CharAt(row, 1));
        ASSERT_EQ(179, m.CharAt(row, 80));
        ASSERT_EQ(23, m.AttributeAt(row, 80));
    }
    EXPECT_EQ(inside, m.RowText(10).substr(1, 78));
}

TEST_F(TextScreenTest, DrawFrameStyles) {
    struct Case {
        int style;
        uint8_t h, v, tl, tr, bl, br;
    };
    // Styles 1 to 4 combine single and double lines; 3 has double horizontals and single
    // verticals, 4 the reverse. Only the low byte counts, so 257 draws as 1. Other values, such as
    // 5 and 219, are themselves the character used for all six parts.
    const Case cases[] = {
        {1, 196, 179, 218, 191, 192, 217},   {2, 205, 186, 201, 187, 200, 188},
        {3, 205, 179, 213, 184, 212, 190},   {4, 196, 186, 214, 183, 211, 189},
        {257, 196, 179, 218, 191, 192, 217}, {5, 5, 5, 5, 5, 5, 5},
        {219, 219, 219, 219, 219, 219, 219},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Four columns by three rows is enough to show each of the six parts, and each style
        // simply draws over the one before.
        screen.DrawFrame(3, 3, 5, 6, c.style, 7);
        EXPECT_EQ(c.tl, m.CharAt(3, 3));
        EXPECT_EQ(c.h, m.CharAt(3, 4));
        EXPECT_EQ(c.tr, m.CharAt(3, 6));
        EXPECT_EQ(c.v, m.CharAt(4, 3));
        EXPECT_EQ(c.v, m.CharAt(4, 6));
        EXPECT_EQ(c.bl, m.CharAt(5, 3));
        EXPECT_EQ(c.br, m.CharAt(5, 6));
    }
}

TEST_F(TextScreenTest, DrawFrameAroundOneCell) {
    m.FillUserScreen();
    const uint8_t centre = m.CharAt(4, 4);
    screen.DrawFrame(3, 3, 5, 5, 2, -1);
    EXPECT_EQ(centre, m.CharAt(4, 4));
    EXPECT_EQ(201, m.CharAt(3, 3));
    EXPECT_EQ(188, m.CharAt(5, 5));
}

TEST_F(TextScreenTest, SaveScreenPacksRowByRow) {
    m.FillUserScreen();
    std::vector<int16_t> buffer(6, 0);
    screen.SaveScreen(2, 3, 3, 5, buffer, 0);
    const int cells[6][2] = {{2, 3}, {2, 4}, {2, 5}, {3, 3}, {3, 4}, {3, 5}};
    for (int i = 0; i < 6; ++i) {
        const int row = cells[i][0], col = cells[i][1];
        // A cell is saved as one word, character in the low byte and attribute in the high byte.
        // The buffer is signed, so an attribute of 80h or more makes the element negative: 9741h
        // is held as -26815. The casts compare the bits instead.
        EXPECT_EQ(static_cast<uint16_t>(m.CharAt(row, col) | m.AttributeAt(row, col) << 8),
                  static_cast<uint16_t>(buffer[i]));
    }
}

TEST_F(TextScreenTest, RestoreElsewhereMovesThePicture) {
    m.FillUserScreen();
    std::vector<int16_t> buffer(6, 0);
    screen.SaveScreen(2, 3, 3, 5, buffer, 0);
    const std::string top = m.RowText(2).substr(2, 3);
    // The target has the same two rows by three columns, because the buffer holds only cells and
    // no shape. Columns 3 to 5 of row 2 must turn up at columns 20 to 22 of row 10.
    screen.RestoreScreen(10, 20, 11, 22, buffer, 0);
    EXPECT_EQ(top, m.RowText(10).substr(19, 3));
}

TEST_F(TextScreenTest, WholeScreenComesBackExactly) {
    m.FillUserScreen();
    const std::string text = m.ScreenText();
    std::vector<int16_t> buffer(2001, 0);
    screen.SaveScreen(1, 1, 25, 80, buffer, ActivePage);
    screen.FillBox(1, 1, 25, 80, 23);
    screen.RestoreScreen(1, 1, 25, 80, buffer, ActivePage);
    EXPECT_EQ(text, m.ScreenText());
    // FillUserScreen numbers the attributes by cell, modulo 256. Row 25 runs from 1920 % 256 = 128
    // to 1999 % 256 = 207, so a cell still holding the 23 of the FillBox fails.
    for (int col = 1; col <= 80; ++col) EXPECT_EQ((24 * 80 + col - 1) % 256, m.AttributeAt(25, col));
    EXPECT_EQ(1, m.display.Saves());
    EXPECT_EQ(1, m.display.Restores());
}

TEST_F(TextScreenTest, ActivePageOneIsSavedFromTheSecondPage) {
    m.AdapterSettings().activePage = 1;
    m.memory.WriteWord(0xB800 + 256, 0, 0x1741);  // page 1 starts 4096/16 paragraphs later
    std::vector<int16_t> buffer(1, 0);
    screen.SaveScreen(1, 1, 1, 1, buffer, ActivePage);
    EXPECT_EQ(0x1741, buffer[0]);
}

TEST_F(TextScreenTest, SmallBufferIsNeverOverrun) {
    std::vector<int16_t> storage(5, 7);
    // The rectangle has 2000 cells but the span only three. The 7s behind it show whether the copy
    // stopped at the span's end and not at the rectangle's.
    screen.SaveScreen(1, 1, 25, 80, std::span<int16_t>(storage).first(3), 0);
    EXPECT_EQ(7, storage[3]);
    EXPECT_EQ(7, storage[4]);
}

TEST_F(TextScreenTest, FiveArgumentFormUsesStartOfBuffer) {
    // Page 1 is active, yet the word is put on page 0 and expected from there: unlike a call with
    // ActivePage, the five-argument form does not follow the active page.
    m.AdapterSettings().activePage = 1;
    m.memory.WriteWord(0xB800, 0, 0x0742);
    std::vector<int16_t> buffer(2026, 0);
    // The span starts at element 1, so the first cell goes there and element 0 stays untouched.
    screen.SaveScreen(1, 1, 25, 80, std::span<int16_t>(buffer).subspan(1));
    EXPECT_EQ(0x0742, buffer[1]);
    EXPECT_EQ(0, buffer[0]);
}

TEST_F(TextScreenTest, BlinkCallsTheVideoBios) {
    screen.BlinkOn();
    screen.BlinkOff();
    // Only the last two entries are looked at, so whatever was logged before them does not matter.
    EXPECT_EQ("INT 10h AX=1003h BL=01h", m.log[m.log.size() - 2]);
    EXPECT_EQ("INT 10h AX=1003h BL=00h", m.log.back());
}

TEST(WaitKey, CodesOfKeys) {
    struct Case {
        uint16_t key;
        int16_t value;
    };
    // A key word has the scan code in the high byte and the character in the low byte. A character
    // is returned as it is, 0x0082 as 130; with a low byte of 0 the result is the negated scan
    // code, so 0x3B00 gives -59.
    const Case cases[] = {{KeyEsc, 27},  {KeyEnter, 13}, {KeyF3, -61},  {KeyF8, -66},
                          {0x0082, 130}, {0x3B00, -59},  {0x4400, -68}, {0x4700, -71},
                          {0x4800, -72}, {0x4900, -73},  {0x4B00, -75}, {0x4D00, -77},
                          {0x4F00, -79}, {0x5000, -80},  {0x5100, -81}, {0x0000, 0}};
    for (const Case& c : cases) {
        EmulatedPc m;
        TextScreen screen(m.Machine());
        // TypeLater and not TypeAhead, because WaitKey discards what was typed before it is
        // called.
        m.keyboard.TypeLater({c.key});
        EXPECT_EQ(c.value, screen.WaitKey()) << std::hex << c.key;
    }
}

TEST(WaitKey, KeysTypedBeforeTheWaitAreThrownAway) {
    EmulatedPc m;
    TextScreen screen(m.Machine());
    // Three keys, so that dropping only the first is not enough: the result would then be -61 for
    // F3 instead of -66 for F8.
    m.keyboard.TypeAhead({0x1E61, KeyF3, KeyEsc});
    m.keyboard.TypeLater({KeyF8});
    EXPECT_EQ(-66, screen.WaitKey());
    EXPECT_EQ(0, m.keyboard.ExhaustedWaits());
}

}  // namespace
}  // namespace vantrel
