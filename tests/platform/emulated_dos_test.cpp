// The emulated PC's DOS on its in-memory disk: names found as the host finds
// them, sharing modes, appends, replaces and holes.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/emulated/emulated_pc.h"

namespace vantrel {
namespace {

// The span points into the string's own memory, so the text must outlive it. A literal passed
// straight to Write makes a temporary string that lasts until that call has returned.
std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(EmulatedDos, NamesAreFoundWithoutRegardToCaseAndNewOnesInUpperCase) {
    EmulatedPc m;
    m.AddFile("Arc/Old/Test.Zip", "12345");
    std::array<uint8_t, DtaSize> dta{};
    // Set before the searches because FindFirst reports its match through this buffer; the checks
    // below read size and name from it.
    m.dos.SetDiskTransferArea(dta);
    for (const char* name :
         {"ARC\\OLD\\TEST.ZIP", "arc/old/test.zip", "C:\\ARC\\OLD\\TEST.ZIP", "..\\ARC\\OLD\\T*.ZIP"}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(m.dos.FindFirst(std::string(name) + '\0', AttributeArchive).Carry());
        // Looks at the first byte of the size only, which is enough for a file of 5 bytes.
        EXPECT_EQ(5, dta[DtaSizeOffset]);
        EXPECT_EQ("TEST.ZIP", std::string(reinterpret_cast<const char*>(&dta[DtaNameOffset])));
    }
    // A directory that does not exist gives a different error from an existing one where nothing
    // matches the pattern.
    EXPECT_EQ(DosError::PathNotFound, m.dos.FindFirst("NOPE\\TEST.ZIP\0", AttributeArchive).error);
    EXPECT_EQ(DosError::NoMoreFiles, m.dos.FindFirst("ARC\\*.ARC\0", AttributeArchive).error);

    const auto created = m.dos.Create("arc\\new.txt\0", AttributeArchive);
    ASSERT_FALSE(created.Carry());
    m.dos.Close(created.value);
    EXPECT_TRUE(m.FileExists("Arc/NEW.TXT"));
    EXPECT_EQ(0, m.dos.OpenHandles());
}

TEST(EmulatedDos, DenyAllHoldsTheFileAndAppendsLandAtTheEnd) {
    EmulatedPc m;
    m.AddFile("LIST.TXT", "old");
    // Shared by several opens below, so a refusal there comes from the file's state or the action
    // flags, not from a different mode.
    const uint16_t appendMode = AccessWriteOnly | ShareDenyAll | OpenAppend;
    const auto held =
        m.dos.ExtendedOpen("list.txt\0", appendMode, AttributeArchive, IfExistsOpen | IfMissingCreate);
    ASSERT_FALSE(held.Carry());
    EXPECT_EQ(DosError::SharingViolation, m.dos.Open("LIST.TXT\0", AccessReadOnly).error);
    EXPECT_EQ(DosError::SharingViolation,
              m.dos.ExtendedOpen("LIST.TXT\0", appendMode, AttributeArchive, IfExistsReplace).error);
    // Moving to the start shows that append mode overrides the position: the 3 new bytes land
    // behind the 3 old ones, and the position is then 6.
    m.dos.Seek(held.value, SeekMethod::FromStart, 0);
    m.dos.Write(held.value, Bytes("new"));
    EXPECT_EQ(6, m.dos.Seek(held.value, SeekMethod::FromCurrent, 0).value);
    m.dos.Close(held.value);
    EXPECT_EQ("oldnew", m.ReadFile("LIST.TXT"));

    // Two readers share the file; a replace empties it only once it is held.
    const auto first = m.dos.Open("LIST.TXT\0", AccessReadOnly);
    const auto second = m.dos.Open("LIST.TXT\0", AccessReadOnly);
    EXPECT_FALSE(first.Carry() || second.Carry());
    EXPECT_EQ(
        DosError::SharingViolation,
        m.dos.ExtendedOpen("LIST.TXT\0", AccessWriteOnly | ShareDenyAll, AttributeArchive, IfExistsReplace)
            .error);
    EXPECT_EQ("oldnew", m.ReadFile("LIST.TXT"));
    m.dos.Close(first.value);
    m.dos.Close(second.value);
    const auto replaced =
        m.dos.ExtendedOpen("LIST.TXT\0", AccessWriteOnly | ShareDenyAll, AttributeArchive, IfExistsReplace);
    ASSERT_FALSE(replaced.Carry());
    m.dos.Close(replaced.value);
    EXPECT_EQ("", m.ReadFile("LIST.TXT"));

    m.SetReadOnly("LIST.TXT", true);
    EXPECT_EQ(DosError::AccessDenied,
              m.dos.ExtendedOpen("LIST.TXT\0", appendMode, AttributeArchive, IfExistsOpen).error);
    EXPECT_EQ(
        DosError::FileNotFound,
        m.dos.ExtendedOpen("NONE.TXT\0", appendMode, AttributeArchive, IfExistsOpen | IfMissingFail).error);
    // Each successful open was closed above, so a count of 0 also shows that the refused opens
    // left no handle behind.
    EXPECT_EQ(0, m.dos.OpenHandles());
}

TEST(EmulatedDos, AHoleReadsAsZerosAndAWriteBeyondTheEndFillsTheGap) {
    EmulatedPc m;
    // 3 GiB is more than a signed 32-bit number holds, hence the 64-bit operand of the shift.
    m.AddSparseFile("BIG.DAT", int64_t{3} << 30);
    const auto big = m.dos.Open("BIG.DAT\0", AccessReadOnly);
    ASSERT_FALSE(big.Carry());
    EXPECT_EQ(int64_t{3} << 30, m.dos.Seek(big.value, SeekMethod::FromEnd, 0).value);
    // Two bytes before the end, a read of 4 delivers only 2 zeros; the nines behind them show that
    // the rest of the buffer stays untouched.
    m.dos.Seek(big.value, SeekMethod::FromEnd, -2);
    std::array<uint8_t, 4> buffer{9, 9, 9, 9};
    EXPECT_EQ(2, m.dos.Read(big.value, buffer).value);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 9, 9}), buffer);
    EXPECT_EQ(DosError::AccessDenied, m.dos.Write(big.value, Bytes("x")).error);
    m.dos.Close(big.value);

    m.AddFile("A.DAT", "ab");
    const auto small = m.dos.Open("A.DAT\0", AccessReadWrite);
    // Offset 4 lies two bytes past the end of "ab", so bytes 2 and 3 become the zeros of the gap.
    m.dos.Seek(small.value, SeekMethod::FromStart, 4);
    m.dos.Write(small.value, Bytes("c"));
    m.dos.Close(small.value);
    // The length is given because the text contains NULs, at which a plain literal would end.
    EXPECT_EQ(std::string("ab\0\0c", 5), m.ReadFile("A.DAT"));
}

}  // namespace
}  // namespace vantrel
