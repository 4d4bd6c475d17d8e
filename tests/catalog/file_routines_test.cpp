// File routines on the emulated DOS: positions, failure results, the
// critical-error guard.
#include "catalog/file_routines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/emulated/emulated_pc.h"

namespace vantrel {
namespace {

// Runs the file routines against an emulated DOS and checks what they return and what state they
// leave behind. Each test puts files into the emulated machine, calls the routines through its
// Machine() and then looks at the results, the open handles, the interrupt log or the interrupt
// vector. A fresh machine is built for each test, so files and injected errors do not carry over.
// The machine is declared before the routines because they are constructed from it.
class FileRoutinesTest : public ::testing::Test {
protected:
    EmulatedPc m;
    FileRoutines files{m.Machine()};
};

TEST_F(FileRoutinesTest, OpenFailures) {
    m.AddFile("RO.DAT", "abc");
    m.SetReadOnly("RO.DAT", true);
    int handle = 0;
    // The four names cover a write-protected file, a missing one, an empty name and one of 79
    // characters.
    for (const std::string& name :
         std::vector<std::string>{"RO.DAT", "MISSING.DAT", "", std::string(79, 'A')}) {
        files.FileOpen(name, handle);
        EXPECT_EQ(NoHandle, handle) << name;
    }
    // The read-only open used by the readers reads a write-protected file.
    files.FileOpenReadOnly("RO.DAT", handle);
    EXPECT_NE(NoHandle, handle);
    files.FileClose(handle);
}

TEST_F(FileRoutinesTest, ReadsAtPositionsFromZero) {
    m.AddFile("F.DAT", "0123456789");
    int handle = NoHandle;
    files.FileOpen("f.dat", handle);
    ASSERT_NE(NoHandle, handle);
    files.FileSeek(handle, 3);
    // FileLength moves the file position to find the end, so the position of 3 set above has to be
    // put back.
    const int64_t before = files.FileTell(handle);
    EXPECT_EQ(10, files.FileLength(handle));
    EXPECT_EQ(before, files.FileTell(handle));
    files.FileSeek(handle, 0);
    std::array<uint8_t, 4> buffer{};
    EXPECT_EQ(4u, files.FileRead(handle, buffer));
    EXPECT_EQ('0', buffer[0]);
    EXPECT_EQ('3', buffer[3]);
    // Two bytes before the end: two arrive, the rest of the buffer stays.
    buffer = {'w', 'x', 'y', 'z'};
    files.FileSeek(handle, 8);
    EXPECT_EQ(2u, files.FileRead(handle, buffer));
    EXPECT_EQ((std::array<uint8_t, 4>{'8', '9', 'y', 'z'}), buffer);
    // A position past the end is accepted; a read there delivers nothing.
    files.FileSeek(handle, 100);
    EXPECT_EQ(100, files.FileTell(handle));
    EXPECT_EQ(0u, files.FileRead(handle, buffer));
    // The string's size sets how many bytes are read: three from position 5 give "567".
    std::string text(3, '-');
    files.FileSeek(handle, 5);
    files.FileReadString(handle, text);
    EXPECT_EQ("567", text);
    files.FileClose(handle);
    EXPECT_EQ(0, m.dos.OpenHandles());
}

TEST_F(FileRoutinesTest, CreateEmptiesAndWriteString) {
    m.AddFile("OUT.TXT", "old contents");
    files.FileCreate("out.txt");
    EXPECT_EQ("", m.ReadFile("OUT.TXT"));
    int handle = NoHandle;
    files.FileOpen("OUT.TXT", handle);
    EXPECT_TRUE(files.FileWriteString(handle, "hi\r\n"));
    // In DOS a write of zero bytes cuts the file at the current position; that is the end here, so
    // "hi\r\n" stays whole.
    EXPECT_TRUE(files.FileWriteString(handle, ""));
    files.FileClose(handle);
    EXPECT_EQ("hi\r\n", m.ReadFile("OUT.TXT"));
    // New files get upper-case names, as DOS makes them.
    files.FileCreate("arclist.txt");
    EXPECT_TRUE(m.FileExists("ARCLIST.TXT"));
}

TEST_F(FileRoutinesTest, StandardHandlesAreNeverClosedAndHandleZeroNeverSought) {
    // Drops calls logged earlier, so the count covers just the close and the seek below.
    m.log.clear();
    files.FileClose(1);
    files.FileSeek(0, 5);
    EXPECT_EQ(0, std::count_if(m.log.begin(), m.log.end(), [](const std::string& e) {
                  return e.rfind("INT 21h AH=3E", 0) == 0 || e.rfind("INT 21h AH=42", 0) == 0;
              }));
}

TEST_F(FileRoutinesTest, FailuresWithBadHandle) {
    std::array<uint8_t, 2> buffer{'a', 'b'};
    EXPECT_EQ(-1, files.FileLength(NoHandle));
    EXPECT_EQ(-1, files.FileTell(NoHandle));
    // A failed read returns 0, the same as a read past the end, so callers cannot tell the two
    // apart by the count.
    EXPECT_EQ(0u, files.FileRead(NoHandle, buffer));
    EXPECT_EQ('a', buffer[0]);
    EXPECT_FALSE(files.FileWriteString(NoHandle, "x"));
}

TEST_F(FileRoutinesTest, CriticalErrorIsAnsweredAndTheVectorPutBack) {
    m.AddFile("F.DAT", "0123456789");
    // Vector 24h is the DOS critical-error handler; it must hold this same value after the failed
    // calls.
    const FarPtr before = m.dos.GetVector(0x24);
    int handle = NoHandle;
    files.FileOpen("F.DAT", handle);
    m.dos.InjectCriticalError("3Fh", 1);
    std::array<uint8_t, 4> buffer{'a', 'b', 'c', 'd'};
    EXPECT_EQ(0u, files.FileRead(handle, buffer));
    EXPECT_EQ('a', buffer[0]);
    EXPECT_EQ(1, m.dos.CriticalErrors());
    // No prompt means the guard answered the error itself, instead of DOS stopping to ask the
    // user.
    EXPECT_EQ(0, m.dos.UserPrompts());
    EXPECT_EQ(before, m.dos.GetVector(0x24));
    // The failed call leaves nothing behind: the next read works.
    EXPECT_EQ(4u, files.FileRead(handle, buffer));
    m.dos.InjectCriticalError("42h", 2);  // the second step of the length
    EXPECT_EQ(-1, files.FileLength(handle));
    files.FileClose(handle);

    m.dos.InjectCriticalError("3Ch", 1);
    files.FileCreate("NEW.TXT");
    EXPECT_FALSE(m.FileExists("NEW.TXT"));
    m.dos.InjectCriticalError("3Dh", 1);
    // handle still holds the number closed above, so a failed open must overwrite it with
    // NoHandle.
    files.FileOpen("F.DAT", handle);
    EXPECT_EQ(NoHandle, handle);
    EXPECT_EQ(0, m.dos.UserPrompts());
    EXPECT_EQ(before, m.dos.GetVector(0x24));
}

TEST_F(FileRoutinesTest, FileSizeByName) {
    m.AddFile("EMPTY.ZIP", "");
    m.AddFile("DIR/SIX.ZIP", "123456");
    m.AddFile("DIR/SEVEN.ZIP", "1234567");
    // An empty file gives 0, which keeps it apart from the -1 of a failure.
    EXPECT_EQ(0, files.FileSizeByName("EMPTY.ZIP"));
    EXPECT_EQ(-1, files.FileSizeByName("MISSING.ZIP"));
    EXPECT_EQ(-1, files.FileSizeByName(""));
    EXPECT_EQ(-1, files.FileSizeByName(std::string(79, 'A')));
    EXPECT_EQ(6, files.FileSizeByName("dir\\six.zip"));
    EXPECT_EQ(6, files.FileSizeByName("\\DIR/SIX.ZIP"));
    // SEVEN.ZIP sorts before SIX.ZIP although it was added later, hence 7 and not 6.
    EXPECT_EQ(7, files.FileSizeByName("DIR\\S*.ZIP"));  // first match in name order
    EXPECT_EQ(-1, files.FileSizeByName("DIR"));         // directories are not matched
    // 4Eh is the DOS find-first call, which the size lookup depends on; its failure gives -1 even
    // though EMPTY.ZIP exists.
    m.dos.InjectCriticalError("4Eh", 1);
    EXPECT_EQ(-1, files.FileSizeByName("EMPTY.ZIP"));
    EXPECT_EQ(0, m.dos.UserPrompts());
}

}  // namespace
}  // namespace vantrel
