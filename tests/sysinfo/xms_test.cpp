// The XMS query against an emulated XMS driver: detection through interrupt
// 2Fh, the XmsInfo record, the probe block and the handle table emptied at
// program end.
#include "sysinfo/xms.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/emulated/emulated_pc.h"

namespace vantrel {
namespace {

// Keeps the log's order and drops every line that is neither a driver call nor a multiplex
// interrupt, so tests can compare whole call sequences without other machine activity getting in
// the way.
std::vector<std::string> XmsCalls(const std::vector<std::string>& log) {
    std::vector<std::string> calls;
    for (const std::string& line : log) {
        if (line.starts_with("XMS") || line.starts_with("INT 2Fh")) calls.push_back(line);
    }
    return calls;
}

// A slot holding 0 counts as free, which works because 0 is also what a refused allocation
// returns.
bool AllSlotsFree(const Xms& xms) {
    const auto& slots = xms.XmsHandles();
    return std::all_of(slots.begin(), slots.end(), [](uint16_t handle) { return handle == 0; });
}

// A PC whose XMS driver of this configuration the query has looked for.
struct XmsRig {
    // Installs the driver before Xms sees the machine, then runs detection. Detection leaves its
    // two INT 2Fh lines in the log, so a test that compares the calls of GetXmsInfo alone clears
    // the log first.
    explicit XmsRig(const XmsConfig& config = {}) : xms(WithXms(m, config)), found(xms.XmsInstalled()) {}
    static Pc& WithXms(EmulatedPc& pc, const XmsConfig& config) {
        pc.drivers.InstallXms(config);
        return pc.Machine();
    }
    // The record as GetXmsInfo fills it, from the one given.
    XmsInfo Info(XmsInfo info = {}) {
        // The record comes in by value, so a test can seed a field with an unlikely number and
        // tell "written as 0" from "not written".
        xms.GetXmsInfo(info);
        return info;
    }
    // The declaration order matters: members are initialised in this order, and xms needs m, while
    // found needs xms.
    EmulatedPc m;
    Xms xms;
    int found;
};

TEST(XmsInstalled, FindsTheDriverOnceAndRegistersTheExitRoutineOnce) {
    EmulatedPc m;
    m.drivers.InstallXms();
    Xms xms(m.Machine());
    EXPECT_EQ(-1, xms.XmsInstalled());
    EXPECT_EQ((FarPtr{0x0D20, 0x0010}), xms.XmsEntry());
    EXPECT_EQ(1, m.dos.ExitRoutinesRegistered());
    EXPECT_EQ(-1, xms.XmsInstalled());
    EXPECT_EQ(1, m.dos.ExitRoutinesRegistered());
    // Two lines for two XmsInstalled calls: the second answer comes without asking the driver
    // again.
    EXPECT_EQ((std::vector<std::string>{"INT 2Fh AX=4300h", "INT 2Fh AX=4310h"}), XmsCalls(m.log));
}

TEST(XmsInstalled, NoDriverLeavesTheRecordUntouched) {
    EmulatedPc m;
    Xms xms(m.Machine());
    EXPECT_EQ(0, xms.XmsInstalled());
    EXPECT_EQ(0, m.dos.ExitRoutinesRegistered());
    XmsInfo info;
    info.Version = 7;
    info.FreeTotalK = 9;
    xms.GetXmsInfo(info);
    EXPECT_EQ(7, info.Version);
    EXPECT_EQ(9u, info.FreeTotalK);
    // The presence check is the only call; with no driver found, GetXmsInfo returns before making
    // any.
    EXPECT_EQ(std::vector<std::string>{"INT 2Fh AX=4300h"}, XmsCalls(m.log));
}

TEST(GetXmsInfo, FillsTheRecordAndGivesBackProbeBlockAndHighMemoryArea) {
    XmsRig rig;  // 3.00, revision 2.09, 64 free handles, 15000/15360 K, UMB of 6144 paragraphs
    ASSERT_EQ(-1, rig.found);
    rig.m.log.clear();
    const XmsInfo info = rig.Info();
    EXPECT_EQ(300, info.Version);
    EXPECT_EQ(209, info.Revision);
    EXPECT_EQ(64, info.FreeHandles);  // 63 while the probe block is held, plus the probe block
    EXPECT_EQ(15360u, info.FreeTotalK);
    EXPECT_EQ(15000u, info.LargestFreeK);
    EXPECT_EQ(-1, info.HmaFree);
    // 6144 paragraphs of 16 bytes.
    EXPECT_EQ(98304, info.LargestUmbBytes);
    // The order carries meaning. The handle count is asked while the 1 K probe block is held, and
    // the block is freed before AH=08h so that it does not lower the free-memory figures. The last
    // call asks for FFFFh paragraphs so that the driver refuses and reports its largest block.
    EXPECT_EQ((std::vector<std::string>{"XMS AH=00h", "XMS AH=09h DX=0001h", "XMS AH=0Eh DX=5A10h",
                                        "XMS AH=0Ah DX=5A10h", "XMS AH=08h", "XMS AH=01h DX=FFFFh",
                                        "XMS AH=02h", "XMS AH=10h DX=FFFFh"}),
              XmsCalls(rig.m.log));
    EXPECT_TRUE(AllSlotsFree(rig.xms));
    EXPECT_TRUE(rig.m.drivers.HeldBlocks().empty());
    EXPECT_FALSE(rig.m.drivers.HmaHeld());
}

// For example 0275h: the high byte gives 2 * 100, the low byte read as BCD gives 75, together 275.
// Read as plain binary, the low byte would add 117.
TEST(GetXmsInfo, VersionWordsHighBytePlainLowByteBcd) {
    const std::pair<uint16_t, int16_t> cases[] = {{0x0300, 300}, {0x0209, 209}, {0x0275, 275}, {0x0200, 200}};
    for (const auto& [word, number] : cases) {
        XmsConfig config;
        config.version = word;
        config.revision = word;
        const XmsInfo info = XmsRig(config).Info();
        EXPECT_EQ(number, info.Version) << word;
        EXPECT_EQ(number, info.Revision) << word;
    }
}

TEST(GetXmsInfo, HighMemoryAreaInUseIsNotReleased) {
    XmsConfig config;
    config.hmaInUse = true;
    XmsRig rig(config);
    XmsInfo info;
    info.HmaFree = 5;
    EXPECT_EQ(0, rig.Info(info).HmaFree);
    const auto calls = XmsCalls(rig.m.log);
    // AH=02h may follow only a granted request; here it would release an area the query does not
    // own.
    EXPECT_EQ(calls.end(), std::find(calls.begin(), calls.end(), "XMS AH=02h"));
}

// The error code decides, not DX. FFFFh paragraphs count as 65535 * 16 = 1048560 bytes with the
// smaller-block error, but the same DX gives 0 when the function is not implemented. The seed of 1
// shows that the 0 is really written.
TEST(GetXmsInfo, LargestUmbOnlyWhenTheDriverTellsASmallerBlock) {
    struct Case {
        uint8_t error;
        uint16_t paragraphs;
        int32_t bytes;
    };
    const Case cases[] = {
        {XmsSmallerUmbAvailable, 6144, 98304},
        {XmsSmallerUmbAvailable, 0xFFFF, 1048560},
        {XmsNoUmbAvailable, 6144, 0},
        {XmsNotImplemented, 6144, 0},  // DX comes back FFFFh, as it was asked
    };
    for (const Case& c : cases) {
        XmsConfig config;
        config.umbError = c.error;
        config.largestUmbParagraphs = c.paragraphs;
        XmsInfo info;
        info.LargestUmbBytes = 1;
        EXPECT_EQ(c.bytes, XmsRig(config).Info(info).LargestUmbBytes) << int{c.error};
    }
}

// A refusal does not cut the sequence short: handle 0 still goes through the AH=0Eh and AH=0Ah
// calls. The count stays 0, without the one otherwise added for the probe block.
TEST(GetXmsInfo, RefusedProbeBlockGivesNoHandleCountAndTheRestAsUsual) {
    XmsConfig config;
    config.refuseAllocation = true;
    XmsRig rig(config);
    rig.m.log.clear();
    XmsInfo info;
    info.FreeHandles = 9;
    info = rig.Info(info);
    EXPECT_EQ(0, info.FreeHandles);
    EXPECT_EQ(15360u, info.FreeTotalK);
    EXPECT_EQ(-1, info.HmaFree);
    const auto calls = XmsCalls(rig.m.log);
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "XMS AH=0Eh DX=0000h"));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "XMS AH=0Ah DX=0000h"));
    EXPECT_TRUE(AllSlotsFree(rig.xms));
}

// In a signed 16-bit field 40000 would read as -25536 and 65535 as -1.
TEST(GetXmsInfo, KilobyteFiguresAbove32767StayPositive) {
    XmsConfig config;
    config.totalFreeK = 65535;
    config.largestFreeK = 40000;
    const XmsInfo info = XmsRig(config).Info();
    EXPECT_EQ(65535u, info.FreeTotalK);
    EXPECT_EQ(40000u, info.LargestFreeK);
}

TEST(XmsExitRoutine, FreesAProbeBlockWhoseFreeFailedAtProgramEnd) {
    EmulatedPc m;
    XmsConfig config;
    config.failingFrees = 1;
    m.drivers.InstallXms(config);
    {
        // The inner scope destroys the query object before the exit routines run, so the exit
        // routine has to find the recorded handle without it.
        Xms xms(m.Machine());
        xms.XmsInstalled();
        XmsInfo info;
        xms.GetXmsInfo(info);
        EXPECT_EQ(0x5A10, xms.XmsHandles()[0]);
        EXPECT_EQ(std::vector<uint16_t>{0x5A10}, m.drivers.HeldBlocks());
    }
    // Drops the failed free, which logged the same handle, so the one line expected below can only
    // come from the exit routine.
    m.log.clear();
    m.dos.RunExitRoutines();
    EXPECT_EQ(std::vector<std::string>{"XMS AH=0Ah DX=5A10h"}, XmsCalls(m.log));
    EXPECT_TRUE(m.drivers.HeldBlocks().empty());
}

TEST(XmsExitRoutine, FreesEveryRecordedHandleInSlotOrderAndKeepsTheSlots) {
    EmulatedPc m;
    m.drivers.InstallXms();
    Xms xms(m.Machine());
    xms.XmsInstalled();
    std::vector<uint16_t> handles;
    // The default driver has 64 handles, so 33 blocks are all granted and the limit reached is
    // that of the 32-slot table.
    for (int i = 0; i < 33; ++i) handles.push_back(xms.XmsAlloc(1));
    EXPECT_EQ(handles[31], xms.XmsHandles()[31]);  // the 33rd block finds no slot
    xms.XmsFree(handles[1]);
    EXPECT_EQ(0, xms.XmsHandles()[1]);
    xms.XmsFree(0x1234);  // not a block of the driver's: nothing changes
    m.log.clear();
    m.dos.RunExitRoutines();
    const auto calls = XmsCalls(m.log);
    // 32 recorded handles less the one freed above; the emptied slot 1 is skipped and does not end
    // the walk.
    ASSERT_EQ(31u, calls.size());
    EXPECT_EQ("XMS AH=0Ah DX=5A10h", calls.front());
    // The block without a slot is unknown to the exit routine and stays held.
    EXPECT_EQ(std::vector<uint16_t>{handles[32]}, m.drivers.HeldBlocks());
    EXPECT_EQ(handles[0], xms.XmsHandles()[0]);
}

TEST(XmsAlloc, RefusalIsHandleZeroAndNotRecorded) {
    XmsConfig config;
    config.refuseAllocation = true;
    XmsRig rig(config);
    EXPECT_EQ(0, rig.xms.XmsAlloc(1));
    EXPECT_TRUE(AllSlotsFree(rig.xms));
}

}  // namespace
}  // namespace vantrel
