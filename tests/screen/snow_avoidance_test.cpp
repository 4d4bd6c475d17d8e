// Snow avoidance on a CGA: every access of a screen routine to video memory
// lands at the very start of a retrace, with interrupts off, one cell per
// retrace. The emulated CGA counts its retraces in reads of 3DAh, and the
// PC logs the phase of every load and store of a cell.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "screen/screen.h"

namespace vantrel {
namespace {

using Cells = std::vector<std::pair<int, int>>;  // (row, column) in the order accessed

// A routine to run on the CGA and the cell accesses it must make. The cells are compared in order,
// so a routine that touches the right cells in another order fails.
struct SnowCase {
    std::string name;
    std::function<void(TextScreen&)> routine;
    Cells cells;
    bool stores;  // false: the routine only loads cells
};

void PrintTo(const SnowCase& c, std::ostream* out) { *out << c.name; }

// Both corners belong to the rectangle, and cells go row by row: (3, 4) to (4, 6) gives columns 4,
// 5, 6 of row 3, then the same of row 4.
Cells Rectangle(int row1, int col1, int row2, int col2) {
    Cells cells;
    for (int row = row1; row <= row2; ++row) {
        for (int col = col1; col <= col2; ++col) cells.emplace_back(row, col);
    }
    return cells;
}

// Top row, then each middle row's two sides, then the bottom row.
Cells FrameCells(int row1, int col1, int row2, int col2) {
    Cells cells = Rectangle(row1, col1, row1, col2);
    // Rows row1 and row2 are left out here because the top and bottom runs already hold the
    // corners. A frame from (3, 3) to (5, 6) is 4 + 2 + 4 = 10 cells.
    for (int row = row1 + 1; row < row2; ++row) {
        cells.emplace_back(row, col1);
        cells.emplace_back(row, col2);
    }
    const Cells bottom = Rectangle(row2, col1, row2, col2);
    cells.insert(cells.end(), bottom.begin(), bottom.end());
    return cells;
}

class CgaSnow : public ::testing::TestWithParam<SnowCase> {};

TEST_P(CgaSnow, EveryCellIsTouchedAtTheStartOfItsOwnRetraceWithInterruptsOff) {
    const SnowCase& c = GetParam();
    EmulatedPc m(Adapter::Cga);
    TextScreen screen(m.Machine());
    // These two are ASSERTs because without a snow port the routines do not wait, and every later
    // failure would only repeat that.
    ASSERT_EQ(MonitorCga, screen.GetMonitorType());
    ASSERT_EQ(CgaStatusPort, screen.SnowPort());
    m.FillUserScreen();

    // Logging is on only around the routine, so neither detection nor the filling of the screen
    // counts as an access.
    m.LogCellAccesses(true);
    c.routine(screen);
    m.LogCellAccesses(false);

    // The first access that breaks the handshake, if any.
    std::string problem;
    Cells touched;
    // Starts below zero so that a first access in retrace 0 still counts as a later retrace.
    int64_t lastRetrace = -1;
    uint32_t lastCell = 0;
    for (const EmulatedPc::CellAccess& access : m.cellAccesses) {
        const uint32_t offset = access.address - (uint32_t{ColorTextSegment} << 4);
        // Clearing the low bit gives the character byte and the attribute byte of a cell the same
        // number: offsets 168 and 169 both become 168.
        const uint32_t cell = offset & ~uint32_t{1};
        // The check for empty is needed because lastCell starts at 0: a routine that begins at row
        // 1, column 1 would otherwise seem to be still in that cell.
        const bool newCell = touched.empty() || cell != lastCell;
        std::string fault;
        // The first condition that holds names the fault. The last two tie cells to retraces: a
        // new cell needs a later retrace than the access before it, and the second byte of a cell
        // must share the retrace of the first.
        if (access.store != c.stores)
            fault = access.store ? "a store" : "a load";
        else if (!access.phase.inRetrace)
            fault = "outside a retrace";
        else if (!access.phase.atRetraceStart)
            fault = "late in its retrace";
        else if (access.interruptsEnabled)
            fault = "with interrupts on";
        else if (newCell && access.phase.retrace <= lastRetrace)
            fault = "in the retrace of the cell before";
        else if (!newCell && access.phase.retrace != lastRetrace)
            fault = "one cell over two retraces";
        // Only the first fault is kept, since one late access can put the following ones out of
        // step too.
        if (!fault.empty() && problem.empty()) problem = "byte " + std::to_string(offset) + ": " + fault;
        if (newCell)
            touched.emplace_back(static_cast<int>(cell / 160) + 1, static_cast<int>(cell % 160) / 2 + 1);
        lastRetrace = access.phase.retrace;
        lastCell = cell;
    }
    EXPECT_EQ("", problem);
    // Also catches a routine that touches nothing: the loop would then find no problem, but the
    // list of cells would be empty.
    EXPECT_EQ(c.cells, touched);
    EXPECT_TRUE(m.cpu.InterruptsEnabled());
}

// A full screen of 25 * 80 words, each an A (41h) with attribute 17h. It stands at namespace scope
// so that the lambdas below can use it without a capture.
const std::vector<int16_t> SavedScreen(2000, 0x1741);

// In the rows that keep attributes, stores is true as well, so reading the old attribute back
// would be reported as a load. The row at column 79 also follows the text over the end of the line
// to row 3, column 1.
INSTANTIATE_TEST_SUITE_P(
    EveryRoutine, CgaSnow,
    ::testing::Values(
        SnowCase{"PrintAt", [](TextScreen& s) { s.PrintAt("ABC", 2, 5, 23); }, Rectangle(2, 5, 2, 7), true},
        SnowCase{"PrintAtKeepingAttributes", [](TextScreen& s) { s.PrintAt("ABC", 2, 79, KeepAttribute); },
                 Cells{{2, 79}, {2, 80}, {3, 1}}, true},
        SnowCase{"FillBox", [](TextScreen& s) { s.FillBox(3, 4, 4, 6, 23); }, Rectangle(3, 4, 4, 6), true},
        SnowCase{"FillBoxKeepingAttributes", [](TextScreen& s) { s.FillBox(3, 4, 4, 6, KeepAttribute); },
                 Rectangle(3, 4, 4, 6), true},
        SnowCase{"DrawFrame", [](TextScreen& s) { s.DrawFrame(3, 3, 5, 6, 1, 23); }, FrameCells(3, 3, 5, 6),
                 true},
        SnowCase{"SaveScreen",
                 [](TextScreen& s) {
                     // Two rows of three columns need six words. What lands in them is not looked
                     // at here, only how video memory was read.
                     std::vector<int16_t> buffer(6);
                     s.SaveScreen(2, 3, 3, 5, buffer, ActivePage);
                 },
                 Rectangle(2, 3, 3, 5), false},
        SnowCase{"RestoreScreen", [](TextScreen& s) { s.RestoreScreen(2, 3, 3, 5, SavedScreen, ActivePage); },
                 Rectangle(2, 3, 3, 5), true},
        SnowCase{"SaveScreenFiveArguments",
                 [](TextScreen& s) {
                     std::vector<int16_t> buffer(6);
                     s.SaveScreen(2, 3, 3, 5, buffer);
                 },
                 Rectangle(2, 3, 3, 5), false},
        SnowCase{"RestoreScreenFiveArguments",
                 [](TextScreen& s) { s.RestoreScreen(2, 3, 3, 5, SavedScreen); }, Rectangle(2, 3, 3, 5),
                 true},
        SnowCase{"SaveWholeScreen",
                 [](TextScreen& s) {
                     std::vector<int16_t> buffer(2000);
                     s.SaveScreen(1, 1, 25, 80, buffer, ActivePage);
                 },
                 Rectangle(1, 1, 25, 80), false},
        SnowCase{"RestoreWholeScreen",
                 [](TextScreen& s) { s.RestoreScreen(1, 1, 25, 80, SavedScreen, ActivePage); },
                 Rectangle(1, 1, 25, 80), true}),
    [](const ::testing::TestParamInfo<SnowCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace vantrel
