// Processor generation from the flags register on the emulated 8086 to 80486
// and later, the DOS version, and the counts of the equipment word.
#include "sysinfo/processor.h"

#include <gtest/gtest.h>

#include "platform/emulated/emulated_pc.h"

namespace vantrel {
namespace {

TEST(GetCpuType, TellsEachGenerationAndLeavesFlagsAndStackAsFound) {
    struct Model {
        CpuModel model;
        int16_t code;
    };
    const Model models[] = {
        {CpuModel::I8086, 86},   {CpuModel::I8088, 86},   {CpuModel::I80286, 286},
        {CpuModel::I80386, 386}, {CpuModel::I80486, 486}, {CpuModel::Pentium, 486},
    };
    // Flags as a program may find them: interrupts on or off, IOPL 3 and the
    // alignment-check bit set where the model lets them be; stack pointers
    // that are and are not multiples of 4.
    const uint32_t startFlags[] = {0x00000202, 0x00000046, 0x000432D7};
    const uint16_t stackPointers[] = {0xFFFE, 0xFFFC, 0x1232};
    for (const Model& model : models) {
        for (const uint32_t flags : startFlags) {
            for (const uint16_t stackPointer : stackPointers) {
                SCOPED_TRACE(testing::Message()
                             << model.code << " flags " << std::hex << flags << " sp " << stackPointer);
                EmulatedPc m;
                m.cpu.SetModel(model.model);
                m.cpu.SetFlags(flags);
                m.cpu.SetStackPointer(stackPointer);
                const uint32_t before = m.cpu.Flags();
                const bool interrupts = m.cpu.InterruptsEnabled();

                EXPECT_EQ(model.code, GetCpuType(m.Machine()));
                EXPECT_EQ(before, m.cpu.Flags());
                EXPECT_EQ(stackPointer, m.cpu.StackPointer());
                EXPECT_EQ(interrupts, m.cpu.InterruptsEnabled());
                EXPECT_EQ(0, m.cpu.InterruptFlagChangesByPopf());
                EXPECT_EQ(0, m.cpu.MisalignedStackAccesses());
                EXPECT_EQ(0, m.cpu.InvalidOpcodes());
                EXPECT_EQ(model.code >= 386, m.cpu.ExtendedFlagsAccesses() > 0);
            }
        }
    }
}

TEST(GetCpuType, SameAnswerEveryCall) {
    EmulatedPc m;
    m.cpu.SetModel(CpuModel::I80386);
    EXPECT_EQ(386, GetCpuType(m.Machine()));
    EXPECT_EQ(386, GetCpuType(m.Machine()));
}

TEST(GetDosVersion, MajorTimesHundredPlusMinor) {
    struct Case {
        uint8_t major, minor;
        int16_t version;
    };
    const Case cases[] = {{3, 30, 330}, {4, 1, 401}, {5, 0, 500}, {6, 22, 622}, {7, 10, 710}};
    for (const Case& c : cases) {
        EmulatedPc m;
        m.dos.SetVersion(c.major, c.minor);
        m.log.clear();
        EXPECT_EQ(c.version, GetDosVersion(m.Machine()));
        EXPECT_EQ(std::vector<std::string>{"INT 21h AH=30h"}, m.log);
    }
}

TEST(GetEquipment, FloppiesParallelAndSerialFromTheEquipmentWord) {
    struct Case {
        uint16_t word;
        int16_t floppies, parallel, serial;
    };
    const Case cases[] = {
        {0x4461, 2, 1, 2}, {0x0000, 1, 0, 0},
        {0xFFFF, 4, 3, 7}, {0x0E00, 1, 0, 7},  // bit 0 (drives present) is not looked at
        {0x80C0, 4, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EmulatedPc m;
        m.memory.WriteWord(BiosDataSegment, EquipmentWordOffset, c.word);
        int16_t floppies = -1, parallel = -1, serial = -1;
        GetEquipment(m.Machine(), floppies, parallel, serial);
        EXPECT_EQ(c.floppies, floppies);
        EXPECT_EQ(c.parallel, parallel);
        EXPECT_EQ(c.serial, serial);
    }
}

}  // namespace
}  // namespace vantrel
