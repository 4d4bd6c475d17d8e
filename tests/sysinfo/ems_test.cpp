// The EMS query against an emulated EMS driver: the device name at offset 0Ah
// of the vector 67h's segment, the page frame, the version and page counts.
#include "sysinfo/ems.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/emulated/emulated_pc.h"

namespace vantrel {
namespace {

// Matching by prefix lets "INT 67h" count calls of whatever function, and "INT 67h AH=42h" calls
// of that one alone.
int Count(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const std::string& line) { return line.starts_with(prefix); }));
}

// The driver is found in two steps: DOS gives the vector 67h, then function 41h gives the page
// frame. A success is remembered, so the second call leaves the log empty, and EmsPageFrame hands
// out the stored segment without a call of its own.
TEST(EmsInstalled, ConfirmedDriverAnswersMinusOneAndIsNotAskedAgain) {
    EmulatedPc m;
    m.drivers.InstallEms();
    m.log.clear();
    Ems ems(m.Machine());
    EXPECT_EQ(-1, ems.EmsInstalled());
    EXPECT_EQ(0xE000, ems.EmsPageFrame());
    EXPECT_EQ((std::vector<std::string>{"INT 21h AH=35h AL=67h", "INT 67h AH=41h"}), m.log);
    m.log.clear();
    EXPECT_EQ(-1, ems.EmsInstalled());
    EXPECT_TRUE(m.log.empty());
}

TEST(EmsInstalled, AnyOtherNameIsNoDriverAndNoEmsFunctionIsCalled) {
    // Near misses of EMMXXXX0: a wrong last character, wrong case, a blank at the end, a wrong
    // start. The comparison therefore has to cover the eight characters and respect case.
    const char* names[] = {"EMMXXXX1", "emmxxxx0", "EMMxXXX0", "EMMXXXX ", "XMSXXXX0"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EmulatedPc m;
        EmsConfig config;
        config.deviceName = name;
        m.drivers.InstallEms(config);
        Ems ems(m.Machine());
        EXPECT_EQ(0, ems.EmsInstalled());
        EXPECT_EQ(0, ems.EmsVersion());
        EXPECT_EQ(0, ems.EmsTotalPages());
        EXPECT_EQ(0, Count(m.log, "INT 67h"));
    }
    // Here there is no handler behind INT 67h, so the interrupt must not be issued at all.
    EmulatedPc bare;  // the vector 67h left at 0000:0000
    Ems ems(bare.Machine());
    EXPECT_EQ(0, ems.EmsInstalled());
    EXPECT_EQ(0, Count(bare.log, "INT 67h"));
}

TEST(EmsInstalled, RefusedPageFrameCountsAsPresentButGivesNoFigures) {
    EmulatedPc m;
    EmsConfig config;
    config.pageFrameStatus = 0x80;
    m.drivers.InstallEms(config);
    Ems ems(m.Machine());
    // A refused page frame gives a third answer besides 0 (no driver) and -1 (confirmed). Callers
    // can tell it from absence by testing for 0, but the figures stay 0 because they need the
    // confirmed state.
    const int16_t installed = ems.EmsInstalled();
    EXPECT_NE(0, installed);
    EXPECT_NE(-1, installed);
    EXPECT_EQ(0, ems.EmsPageFrame());
    EXPECT_EQ(0, ems.EmsVersion());
    EXPECT_EQ(0, ems.EmsTotalPages());
    EXPECT_EQ(0, ems.EmsFreePages());
    EXPECT_EQ(0, Count(m.log, "INT 67h AH=42h") + Count(m.log, "INT 67h AH=46h"));
    // Nothing is kept: the next call asks again.
    EXPECT_EQ(installed, ems.EmsInstalled());
    EXPECT_EQ(2, Count(m.log, "INT 67h AH=41h"));
}

// An installed driver is not enough: EmsInstalled has to have succeeded on this object before the
// other queries will ask it.
TEST(EmsQueries, WithoutAConfirmedDriverGiveZeroWithoutAsking) {
    EmulatedPc m;
    m.drivers.InstallEms();
    Ems ems(m.Machine());
    EXPECT_EQ(0, ems.EmsVersion());
    EXPECT_EQ(0, ems.EmsTotalPages());
    EXPECT_EQ(0, ems.EmsFreePages());
    EXPECT_EQ(0, Count(m.log, "INT 67h"));
}

TEST(EmsVersion, BcdVersionByteTimesTen) {
    // The two BCD digits are read as a decimal number and multiplied by ten: 32h becomes 32, then
    // 320, which is the version in hundredths.
    const std::pair<uint8_t, int16_t> cases[] = {{0x40, 400}, {0x32, 320}, {0x30, 300}, {0x41, 410}};
    for (const auto& [bcd, version] : cases) {
        EmulatedPc m;
        EmsConfig config;
        config.versionBcd = bcd;
        m.drivers.InstallEms(config);
        Ems ems(m.Machine());
        // Without a confirmed driver EmsVersion would give 0 and the comparison below would say
        // nothing about the decoding.
        ASSERT_EQ(-1, ems.EmsInstalled());
        EXPECT_EQ(version, ems.EmsVersion()) << int{bcd};
    }
}

TEST(EmsQueries, EveryCallAsksTheDriverAfreshAndAFailedAnswerIsZero) {
    EmulatedPc m;
    EmsConfig config;
    config.totalPages = 256;
    config.freePages = 100;
    m.drivers.InstallEms(config);
    Ems ems(m.Machine());
    ASSERT_EQ(-1, ems.EmsInstalled());
    EXPECT_EQ(256, ems.EmsTotalPages());
    EXPECT_EQ(100, ems.EmsFreePages());
    // The driver's figure changes after confirmation, so a cached count would still say 100. The
    // three 42h calls are one for the total and two for the free pages.
    m.drivers.Ems().freePages = 90;
    EXPECT_EQ(90, ems.EmsFreePages());
    EXPECT_EQ(3, Count(m.log, "INT 67h AH=42h"));

    m.drivers.Ems().totalPages = 40000;  // more than a signed 16-bit count holds
    // Taken as a signed 16-bit number this would be -25536.
    EXPECT_EQ(40000, ems.EmsTotalPages());

    // The counts and the version fail through separate statuses. The figures before were 40000 and
    // 90, so the zeros show that a failed call returns neither an earlier answer nor what the
    // driver holds.
    m.drivers.Ems().countsStatus = 0x80;
    m.drivers.Ems().versionStatus = 0x84;
    EXPECT_EQ(0, ems.EmsTotalPages());
    EXPECT_EQ(0, ems.EmsFreePages());
    EXPECT_EQ(0, ems.EmsVersion());
}

}  // namespace
}  // namespace vantrel
