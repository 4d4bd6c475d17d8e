// CMOS facts: the register read with interrupts off around the port pair,
// MakeWord, and the decoding of the coprocessor, drive and memory registers.
#include "sysinfo/cmos_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/emulated/emulated_pc.h"

namespace vantrel {
namespace {

// Clearing the log after the register is set leaves nothing in it but what ReadCmos does, so the
// exact comparison fixes the order: CLI, select on port 70h, data read, STI. Select and read have
// to stay together, because an interrupt handler that selected another register between them would
// change which byte comes back.
TEST(ReadCmos, SelectsAndReadsWithInterruptsOffOnlyAroundThePortPair) {
    EmulatedPc m;
    m.cmos.Set(CmosRegister::Equipment, 0xFF);
    m.log.clear();
    EXPECT_EQ(255, ReadCmos(m.Machine(), 0x14));
    EXPECT_EQ((std::vector<std::string>{"CLI", "OUT 070h,14h", "CMOS 14h=FFh", "STI"}), m.log);
    EXPECT_TRUE(m.cpu.InterruptsEnabled());
    // Only the low eight bits select, and the number goes out unchanged.
    EXPECT_EQ(0, ReadCmos(m.Machine(), 0x0110));
    // Both selects are listed in call order. 0110h keeps its low byte and goes out as 10h, a
    // register this test leaves unset, hence the 0 read from it.
    EXPECT_EQ((std::vector<uint8_t>{0x14, 0x10}), m.ports.Written(CmosSelectPort));
    EXPECT_EQ(0, m.cmos.DataWrites());
}

// The high byte counts 256s: 02h * 256 + 80h = 640, and 3Ch * 256 = 15360. The result is signed,
// so 8000h comes back as -32768, and a caller that wants a size has to convert it to 16 unsigned
// bits first, as the cast here does.
TEST(MakeWord, JoinsLowAndHighIn16Bits) {
    EXPECT_EQ(640, MakeWord(0x80, 0x02));
    EXPECT_EQ(15360, MakeWord(0x00, 0x3C));
    EXPECT_EQ(0x8000, static_cast<uint16_t>(MakeWord(0x00, 0x80)));
    EXPECT_LT(MakeWord(0x00, 0x80), 0);
    EXPECT_EQ(-1, MakeWord(0xFF, 0xFF));
}

TEST(CmosFacts, MathChipFromBit1OfTheEquipmentByte) {
    // 0Dh and FDh have neighbouring bits set but bit 1 clear, so a test of the whole byte or of
    // the wrong bit would fail on them.
    const std::pair<uint8_t, const char*> cases[] = {
        {0x02, "installed"}, {0x0D, "none"}, {0xFF, "installed"}, {0x00, "none"}, {0xFD, "none"}};
    for (const auto& [equipment, text] : cases) {
        EmulatedPc m;
        m.cmos.Set(CmosRegister::Equipment, equipment);
        EXPECT_EQ(text, MathChipText(m.Machine())) << int{equipment};
    }
}

TEST(CmosFacts, EachFloppyDriveFromItsOwnFourBits) {
    struct Case {
        uint8_t types;
        const char* a;
        const char* b;
    };
    // Drive A is the high four bits and drive B the low four: 45h gives type 4 for A and type 5
    // for B. Type 0 means no drive, and 6 and Fh stand for the values past the known types.
    const Case cases[] = {
        {0x45, "3-1/2 inch 1.44 MB", "3-1/2 inch 2.88 MB"},
        {0x24, "5-1/4 inch 1.20 MB", "3-1/2 inch 1.44 MB"},
        {0x60, "Unknown drive type.", "Not installed"},
        {0x00, "Not installed", "Not installed"},
        {0x13, "5-1/4 inch 360 K", "3-1/2 inch 720 K"},
        {0xF6, "Unknown drive type.", "Unknown drive type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.types});
        EmulatedPc m;
        m.cmos.Set(CmosRegister::FloppyTypes, c.types);
        // The old text shows that both strings are replaced, even where the drive is absent.
        std::string a = "old", b = "old";
        FloppyTexts(m.Machine(), a, b);
        EXPECT_EQ(c.a, a);
        EXPECT_EQ(c.b, b);
        EXPECT_EQ(std::vector<uint8_t>{0x10}, m.cmos.Reads());
    }
}

TEST(CmosFacts, HardDisksReadTheirExtendedTypeOnlyForType15) {
    struct Case {
        uint8_t types;
        const char* disk1;
        const char* disk2;
        std::vector<uint8_t> reads;
    };
    // Disk 1 is the high four bits, disk 2 the low four. 15 sends the reader on to register 19h or
    // 1Ah, while 14 is still an ordinary type: F2h reads 19h for disk 1 and takes type 2 directly
    // for disk 2. The two blanks before a number belong to the expected text.
    const Case cases[] = {
        {0xF2, "Extended type  47", "Type  2", {0x12, 0x19}},
        {0x20, "Type  2", "Not installed", {0x12}},
        {0x1F, "Type  1", "Extended type  35", {0x12, 0x1A}},
        {0xFF, "Extended type  47", "Extended type  35", {0x12, 0x19, 0x1A}},
        {0x00, "Not installed", "Not installed", {0x12}},
        {0xE1, "Type  14", "Type  1", {0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.types});
        EmulatedPc m;
        m.cmos.Set(CmosRegister::HardDiskTypes, c.types);
        m.cmos.Set(CmosRegister::HardDisk1ExtendedType, 47);
        m.cmos.Set(CmosRegister::HardDisk2ExtendedType, 35);
        std::string disk1, disk2;
        HardDiskTexts(m.Machine(), disk1, disk2);
        EXPECT_EQ(c.disk1, disk1);
        EXPECT_EQ(c.disk2, disk2);
        EXPECT_EQ(c.reads, m.cmos.Reads());
    }
}

TEST(CmosFacts, MemorySizesInKilobytesNeverNegative) {
    struct Case {
        uint8_t baseLow, baseHigh, extendedLow, extendedHigh;
        uint32_t conventional, extended;
    };
    const Case cases[] = {
        {0x80, 0x02, 0x00, 0x3C, 640, 15360},
        {0x80, 0x02, 0x00, 0x80, 640, 32768},  // 8000h: 32768 K, not -32768
        {0x00, 0x00, 0xFF, 0xFF, 0, 65535},
    };
    for (const Case& c : cases) {
        EmulatedPc m;
        m.cmos.Set(CmosRegister::BaseMemoryLow, c.baseLow);
        m.cmos.Set(CmosRegister::BaseMemoryHigh, c.baseHigh);
        m.cmos.Set(CmosRegister::ExtendedMemoryLow, c.extendedLow);
        m.cmos.Set(CmosRegister::ExtendedMemoryHigh, c.extendedHigh);
        // Starting from 1 proves that the 0 of the last case was really stored.
        uint32_t conventional = 1, extended = 1;
        MemorySizes(m.Machine(), conventional, extended);
        EXPECT_EQ(c.conventional, conventional);
        EXPECT_EQ(c.extended, extended);
        EXPECT_EQ((std::vector<uint8_t>{0x15, 0x16, 0x17, 0x18}), m.cmos.Reads());
    }
}

}  // namespace
}  // namespace vantrel
