// The report screen: every probe runs and becomes text first, then the screen
// is saved, the window drawn, one key awaited and the screen given back.
// Figures that can pass 32767 are held in 32 bits and shown unsigned.
#include "sysinfo/report.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "screen/number_text.h"
#include "sysinfo/cmos_facts.h"
#include "sysinfo/number_text.h"
#include "sysinfo/processor.h"

namespace vantrel {

using sysinfo::VersionText;

namespace {

constexpr int ReportColorMono = 112;
constexpr int ReportColorColour = 23;
constexpr uint32_t UpperMemoryK = 384;
constexpr size_t ScreenBufferElements = 2026;  // elements 0 to 2025

struct ReportTexts {
    std::string dos, processor, mathChip, monitor, videoCard;
    std::string floppyA, floppyB, hardDisk1, hardDisk2;
    uint32_t conventionalK = 0, extendedK = 0, totalK = 0, freeK = 0;
    std::string emsVersion, emsTotalPages, emsAvailable, emsFreePages, emsFree;
    std::string xmsVersion, xmsRevision, xmsTotal, xmsLargeBlock, xmsLargestUmb;
    int16_t serial = 0, parallel = 0;
    int reportColor = 0;
};

void AdapterTexts(int16_t monitorType, ReportTexts& texts) {
    struct Row {
        const char* videoCard;
        const char* monitor;
        int color;
    };
    static constexpr Row rows[] = {
        {"Monochrome", "", ReportColorMono},
        {"Hercules", "", ReportColorMono},
        {"CGA", "", ReportColorColour},
        {"EGA", "EGA monochrome", ReportColorMono},
        {"EGA", "EGA color", ReportColorColour},
        {"VGA", "VGA monochrome", ReportColorMono},
        {"VGA", "VGA color", ReportColorColour},
        {"MCGA", "MCGA monochrome", ReportColorMono},
        {"MCGA", "MCGA color", ReportColorColour},
        {"EGA", "CGA color", ReportColorColour},
        {"IBM 8514/A", "Unknown ", ReportColorColour},
    };
    if (monitorType < 1 || monitorType > 11) return;
    const Row& row = rows[monitorType - 1];
    texts.videoCard = row.videoCard;
    texts.monitor = row.monitor;
    texts.reportColor = row.color;
}

void EmsTexts(Ems& ems, ReportTexts& texts) {
    if (ems.EmsInstalled() == 0) {
        texts.emsVersion = "No EMS";
        return;
    }
    texts.emsVersion = VersionText(ems.EmsVersion());
    texts.emsTotalPages = NumberText(ems.EmsTotalPages());
    texts.emsAvailable = NumberText(int64_t{ems.EmsTotalPages()} * 16) + "K";
    texts.emsFreePages = NumberText(ems.EmsFreePages());
    texts.emsFree = NumberText(int64_t{ems.EmsFreePages()} * 16) + "K";
}

void XmsTexts(Xms& xms, XmsInfo& info, ReportTexts& texts) {
    if (xms.XmsInstalled() == 0) {
        texts.xmsVersion = "No XMS";
        return;
    }
    xms.GetXmsInfo(info);
    texts.xmsVersion = VersionText(info.Version);
    texts.xmsRevision = VersionText(info.Revision);
    texts.xmsTotal = NumberText(info.FreeTotalK) + "K";
    texts.xmsLargeBlock = NumberText(info.LargestFreeK) + "K";
    texts.xmsLargestUmb = NumberText(static_cast<uint32_t>(info.LargestUmbBytes) / 1024) + "K";
}

// Label, then width - length blanks (none when the value is wider), then value.
std::string Line(const std::string& label, int width, const std::string& value) {
    const int blanks = width - static_cast<int>(value.size());
    return label + std::string(blanks > 0 ? static_cast<size_t>(blanks) : 0, ' ') + value;
}

// A memory line: the run of blanks counts the number text without its "K".
std::string KilobyteLine(const std::string& label, int width, uint32_t kilobytes) {
    return Line(label, width, NumberText(kilobytes)) + "K";
}

void DrawReport(Vnsys& vn, const ReportTexts& t) {
    TextScreen& screen = vn.screen;
    const int color = t.reportColor;
    screen.FillBox(1, 1, 25, 80, 0);
    screen.FillBox(4, 5, 24, 75, color);

    struct Placed {
        int row;
        int column;
        std::string text;
    };
    const std::string rule30(30, '-');
    const std::string rule19(19, '-');
    const std::vector<Placed> lines = {
        {3, 5, std::string(20, ' ') + "Vantrel 1.6 system information" + std::string(21, ' ')},
        {5, 8, "General"},
        {6, 8, rule30},
        {7, 8, Line("DOS", 27, t.dos)},
        {8, 8, Line("CPU", 27, t.processor)},
        {9, 8, Line("Math Chip", 21, t.mathChip)},
        {10, 8, Line("Monitor", 23, t.monitor)},
        {11, 8, Line("Vidio card", 20, t.videoCard)},
        {12, 8, "Serial Port(s)" + std::string(14, ' ') + NumberText(t.serial)},
        {13, 8, "Parallel Port(s)" + std::string(12, ' ') + NumberText(t.parallel)},
        {5, 43, "Disk Drives"},
        {6, 43, rule30},
        {7, 43, Line("Floppy A", 22, t.floppyA)},
        {8, 43, Line("Floppy B", 22, t.floppyB)},
        {10, 43, Line("Hard #1", 23, t.hardDisk1)},
        {11, 43, Line("Hard #2", 23, t.hardDisk2)},
        {15, 8, "Memory"},
        {16, 8, rule19},
        {17, 8, KilobyteLine("Conventional", 6, t.conventionalK)},
        {18, 8, "Upper" + std::string(10, ' ') + "384K"},
        {19, 8, KilobyteLine("Extended", 10, t.extendedK)},
        {20, 8, KilobyteLine("Total", 13, t.totalK)},
        {21, 8, KilobyteLine("Free", 14, t.freeK)},
        {15, 31, "EMS Memory"},
        {16, 31, rule19},
        {17, 31, Line("EMS version", 8, t.emsVersion)},
        {18, 31, Line("Total pages", 8, t.emsTotalPages)},
        {19, 31, Line("Available", 10, t.emsAvailable)},
        {20, 31, Line("Free pages", 9, t.emsFreePages)},
        {21, 31, Line("Free", 15, t.emsFree)},
        {15, 54, "XMS Memory"},
        {16, 54, rule19},
        {17, 54, Line("XMS version", 8, t.xmsVersion)},
        {18, 54, Line("Internal ver", 7, t.xmsRevision)},
        {19, 54, Line("Total", 14, t.xmsTotal)},
        {20, 54, Line("Large block", 8, t.xmsLargeBlock)},
        {21, 54, Line("Largest UMB", 8, t.xmsLargestUmb)},
        {23, 31, "[ Esc to Cancel ]"},
    };
    for (const Placed& line : lines) screen.PrintAt(line.text, line.row, line.column, color);
}

}  // namespace

void ShowSystemInfo(Vnsys& vn, XmsInfo& info) {
    Pc& pc = vn.pc;
    ReportTexts texts;

    const int16_t cpuType = GetCpuType(pc);
    const int16_t dosVersion = GetDosVersion(pc);
    texts.dos = NumberText(dosVersion / 100) + "." + TrimmedNumberText(dosVersion % 100);
    if (cpuType <= 86) return;

    // The CMOS registers are read in the order 14h, 10h, 12h (19h, 1Ah),
    // 15h, 16h, 17h, 18h.
    texts.mathChip = MathChipText(pc);
    texts.processor = "80" + TrimmedNumberText(cpuType);
    FloppyTexts(pc, texts.floppyA, texts.floppyB);
    HardDiskTexts(pc, texts.hardDisk1, texts.hardDisk2);
    MemorySizes(pc, texts.conventionalK, texts.extendedK);
    texts.totalK = texts.conventionalK + texts.extendedK + UpperMemoryK;

    const uint64_t freeK = pc.drivers.FreeDataBytes() / 1024;
    texts.freeK = freeK > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(freeK);

    EmsTexts(vn.ems, texts);
    XmsTexts(vn.xms, info, texts);
    AdapterTexts(vn.screen.GetMonitorType(), texts);
    int16_t floppies = 0;
    GetEquipment(pc, floppies, texts.parallel, texts.serial);

    vn.ScreenBuffer.assign(ScreenBufferElements, 0);
    const std::span<int16_t> saved = std::span<int16_t>(vn.ScreenBuffer).subspan(1);
    vn.screen.SaveScreen(1, 1, 25, 80, saved);
    DrawReport(vn, texts);
    pc.keyboard.ReadKey();  // INT 16h AH=00h: any key, neither echoed nor looked at
    vn.screen.RestoreScreen(1, 1, 25, 80, saved);
    vn.ScreenBuffer.clear();
    vn.ScreenBuffer.shrink_to_fit();
}

}  // namespace vantrel
