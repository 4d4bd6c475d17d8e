// Display detection through the real steps, on every adapter the emulated PC models.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/emulated/emulated_pc.h"
#include "screen/screen.h"

namespace vantrel {
namespace {

// One adapter setup and the three answers detection must give for it. A snowPort of 0 means the
// adapter needs no waiting; in the table below only the plain CGA row expects a port, 0x3DA.
struct DetectionCase {
    // Ends up in the test's name through CaseName, so gtest needs it unique and made of letters,
    // digits and underscores.
    const char* name;
    AdapterConfig config;
    int16_t code;
    uint16_t segment;
    uint16_t snowPort;
};

// The tweak works on a local copy, so the other rows built from the same preset are not affected.
// It is a plain function pointer: a lambda passed here cannot capture anything, and null leaves
// the preset as it is.
AdapterConfig With(Adapter adapter, void (*tweak)(AdapterConfig&) = nullptr) {
    AdapterConfig c = AdapterPreset(adapter);
    if (tweak) tweak(c);
    return c;
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// DetectionCase. Without it a failure would show the case as raw bytes.
void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<DetectionCase>& param) { return param.param.name; }

class MonitorTypeTest : public ::testing::TestWithParam<DetectionCase> {};

// The type is asked for first, so detection has run by the time the segment and the port are
// compared.
TEST_P(MonitorTypeTest, DetectsCodeSegmentAndSnowPort) {
    const DetectionCase& c = GetParam();
    EmulatedPc m;
    m.SetAdapter(c.config);
    TextScreen screen(m.Machine());
    EXPECT_EQ(c.code, screen.GetMonitorType());
    EXPECT_EQ(c.segment, screen.VideoSegment());
    EXPECT_EQ(c.snowPort, screen.SnowPort());
}

// The first eleven rows take the presets unchanged and give codes 1 to 11 in order. The rest alter
// a preset to reach a particular branch. Monochrome does not always mean B000h: McgaMono, code 8,
// is expected at B800h.
INSTANTIATE_TEST_SUITE_P(
    EveryAdapter, MonitorTypeTest,
    ::testing::Values(
        DetectionCase{"Monochrome", With(Adapter::Monochrome), 1, 0xB000, 0},
        DetectionCase{"Hercules", With(Adapter::Hercules), 2, 0xB000, 0},
        DetectionCase{"Cga", With(Adapter::Cga), 3, 0xB800, 0x3DA},
        DetectionCase{"EgaMono", With(Adapter::EgaMono), 4, 0xB000, 0},
        DetectionCase{"EgaColor", With(Adapter::EgaColor), 5, 0xB800, 0},
        DetectionCase{"VgaMono", With(Adapter::VgaMono), 6, 0xB000, 0},
        DetectionCase{"VgaColor", With(Adapter::VgaColor), 7, 0xB800, 0},
        DetectionCase{"McgaMono", With(Adapter::McgaMono), 8, 0xB800, 0},
        DetectionCase{"McgaColor", With(Adapter::McgaColor), 9, 0xB800, 0},
        DetectionCase{"EgaWithCgaMonitor", With(Adapter::EgaCgaMonitor), 10, 0xB800, 0},
        DetectionCase{"Ibm8514", With(Adapter::Ibm8514), 11, 0xB800, 0},
        // Display code 8 with the monochrome controller active is a mono VGA.
        DetectionCase{"VgaCode8OnMonoController",
                      With(Adapter::VgaColor, [](AdapterConfig& c) { c.crtPort = 0xB4; }), 6, 0xB000, 0},
        // EGA switches 6/7 in a monochrome mode fall through to the mono adapter.
        DetectionCase{"EgaSwitches6MonoMode",
                      With(Adapter::EgaMono, [](AdapterConfig& c) { c.egaSwitches = 0x06; }), 1, 0xB000, 0},
        // A display combination BIOS with another active code goes on to the EGA test.
        DetectionCase{"VgaOtherCodeFallsToEga",
                      With(Adapter::VgaColor, [](AdapterConfig& c) { c.activeDisplayCode = 4; }), 5, 0xB800,
                      0},
        // Display combination present, no EGA BIOS, colour controller: MCGA by display code.
        DetectionCase{"DisplayCombinationOnlyCode0B",
                      With(Adapter::Cga,
                           [](AdapterConfig& c) {
                               // The unaltered CGA preset gives code 3 with port 0x3DA. Once a
                               // display combination is reported the same colour controller counts
                               // as an MCGA, and the snow port goes to 0 with it.
                               c.hasDisplayCombination = true;
                               c.displayCombinationAl = 0x12;
                               c.activeDisplayCode = 0x0B;
                           }),
                      8, 0xB800, 0},
        DetectionCase{"DisplayCombinationOnlyOtherCode",
                      With(Adapter::Cga,
                           [](AdapterConfig& c) {
                               c.hasDisplayCombination = true;
                               c.displayCombinationAl = 0x12;
                               // Only the active code differs from the row before: 0x0B gave 8,
                               // and 0x02 takes the other branch and gives 9.
                               c.activeDisplayCode = 0x02;
                           }),
                      9, 0xB800, 0}),
    CaseName);

// A plain monochrome adapter is the longest case: the poll finds no sign of a Hercules, runs out
// its whole count, and the answer is 1 instead of 2.
TEST(MonitorType, HerculesTestIsBoundedAt32768Reads) {
    EmulatedPc m(Adapter::Monochrome);
    TextScreen screen(m.Machine());
    EXPECT_EQ(1, screen.GetMonitorType());
    // 32769 reads in all. The exact count catches a loop that gives up early as well as one that
    // runs over.
    EXPECT_EQ(1 + 32768, m.ports.ReadCount(0x3BA));
}

TEST(MonitorType, SecondCallTouchesNeitherBiosNorPorts) {
    EmulatedPc m(Adapter::Cga);
    TextScreen screen(m.Machine());
    const int16_t first = screen.GetMonitorType();
    // Both counts are taken after the first call, since detection itself may add to them; the
    // second call must leave them where they are.
    const size_t calls = m.log.size();
    const int portReads = m.ports.ReadCount(0x3BA) + m.ports.ReadCount(0x3DA);
    EXPECT_EQ(first, screen.GetMonitorType());
    EXPECT_EQ(calls, m.log.size());
    EXPECT_EQ(portReads, m.ports.ReadCount(0x3BA) + m.ports.ReadCount(0x3DA));
}

TEST(MonitorType, DetectionLeavesInterruptFlagAlone) {
    for (Adapter adapter : {Adapter::Hercules, Adapter::Monochrome, Adapter::Cga}) {
        EmulatedPc m(adapter);
        TextScreen screen(m.Machine());
        screen.GetMonitorType();
        EXPECT_TRUE(m.cpu.InterruptsEnabled());
        // The flag alone would not show a CLI that was followed by an STI, so the log is searched
        // as well.
        EXPECT_EQ(0, std::count(m.log.begin(), m.log.end(), "CLI"));
    }
}

TEST(MonitorType, FirstDrawingCallRunsDetection) {
    EmulatedPc m(Adapter::Hercules);
    TextScreen screen(m.Machine());
    // Nothing has asked for the monitor type yet, so PrintAt has to find segment B000h by itself
    // before it stores the X.
    screen.PrintAt("X", 1, 1, 7);
    EXPECT_EQ(0xB000, screen.VideoSegment());
    EXPECT_EQ('X', m.memory.ReadByte(0xB000, 0));
}

TEST(SnowAvoidance, InterruptsAreOffDuringExactlyOneCellStore) {
    EmulatedPc m(Adapter::Cga);
    TextScreen screen(m.Machine());
    // Detection runs before the log is cleared; otherwise the first PrintAt would run it and mix
    // its entries with those of the drawing.
    screen.GetMonitorType();
    m.log.clear();
    m.logVideoWrites = true;
    screen.PrintAt("AB", 1, 1, 23);
    // Each cell: CLI, its two bytes stored with interrupts off, STI.
    std::vector<std::string> events;
    for (const auto& e : m.log) {
        // Other log entries are left out, so that the comparison is only about the order of
        // interrupt switching and stores. The rfind at position 0 is a test for the prefix.
        if (e == "CLI" || e == "STI" || e.rfind("VIDEO", 0) == 0) events.push_back(e);
    }
    // Segment B800h starts at address B8000h and a cell is two bytes, so A and its attribute go to
    // B8000h and B8001h, B and its attribute to the next two.
    const std::vector<std::string> expected = {"CLI", "VIDEO B8000h IF=0", "VIDEO B8001h IF=0", "STI",
                                               "CLI", "VIDEO B8002h IF=0", "VIDEO B8003h IF=0", "STI"};
    EXPECT_EQ(expected, events);
    EXPECT_TRUE(m.cpu.InterruptsEnabled());
}

TEST(SnowAvoidance, NoWaitingWithoutSnowPort) {
    EmulatedPc m(Adapter::VgaColor);
    TextScreen screen(m.Machine());
    screen.PrintAt("AB", 1, 1, 23);
    screen.FillBox(1, 1, 2, 2, 7);
    // This counts from the creation of the PC, so it covers the detection run by the first PrintAt
    // as well as the six cells stored.
    EXPECT_EQ(0, m.ports.ReadCount(0x3DA));
    EXPECT_EQ(0, std::count(m.log.begin(), m.log.end(), "CLI"));
}

}  // namespace
}  // namespace vantrel
