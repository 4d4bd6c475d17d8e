// The member test through the program's entry: each archive, clean or
// spoilt in one way, ends with exactly one status, and every member gets a
// line.
#include "catalog/member_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "catalog/readers.h"
#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/rar5_builder.h"
#include "support/zip_builder.h"

namespace vantrel {
namespace {

using ziptest::FixtureBytes;

enum class Spoil {
    None,
    CutAtHalf,
    LastByteMissing,
    FlipDataBit,      // one bit in the middle of the first member's packed data
    ChangeStoredCrc,  // every copy of the first member's CRC in the file
    FlipHeaderByte,   // a byte of the first header that only its header CRC covers
    ZipMethod99,      // the first member's method, in both of ZIP's headers
};

struct Case {
    const char* fixture;  // under FIXTURES_DIR
    Spoil spoil;
    int status;
};

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

Outcome RunTest(const std::string& bytes, const std::string& name) {
    EmulatedPc m{Adapter::VgaColor};
    m.AddFile(name, bytes);
    Outcome outcome;
    outcome.status = RunVncat(m.Machine(), "--test /" + name);
    outcome.out = m.standardOutput.Text();
    outcome.err = m.errorOutput.Text();
    return outcome;
}

// The members as the reader of the file's kind sees them.
std::vector<ArchiveMember> Members(const std::string& bytes, const std::string& name) {
    EmulatedPc m{Adapter::VgaColor};
    m.AddFile(name, bytes);
    Vncat vn(m.Machine());
    vn.ArchivePath = name;
    vn.ArchiveName = name;
    std::vector<ArchiveMember> members;
    vn.memberVisitor = [&](const ArchiveMember& member) { members.push_back(member); };
    FindReaderKind(ExtensionOf(name))->catalog(vn);
    return members;
}

const ArchiveMember* FirstWithData(const std::vector<ArchiveMember>& members) {
    for (const ArchiveMember& member : members)
        if (!member.isDirectory && member.packedSize > 0 && member.dataOffset > 0) return &member;
    return nullptr;
}

std::string Spoilt(std::string bytes, const std::string& name, Spoil spoil) {
    const std::vector<ArchiveMember> members = Members(bytes, name);
    const ArchiveMember* first = FirstWithData(members);
    switch (spoil) {
        case Spoil::None: break;
        case Spoil::CutAtHalf: bytes.resize(bytes.size() / 2); break;
        case Spoil::LastByteMissing: bytes.pop_back(); break;
        case Spoil::FlipDataBit:
            EXPECT_NE(first, nullptr);
            if (first)
                bytes[static_cast<size_t>(first->dataOffset + static_cast<int64_t>(first->packedSize / 2))] ^=
                    0x10;
            break;
        case Spoil::ChangeStoredCrc: {
            EXPECT_NE(first, nullptr);
            if (!first) break;
            const size_t width = first->crcBits / 8;
            std::string stored;
            for (size_t i = 0; i < width; ++i) stored += static_cast<char>(first->crc >> (8 * i));
            size_t changed = 0;
            for (size_t at = bytes.find(stored); at != std::string::npos; at = bytes.find(stored, at + 1)) {
                bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
                ++changed;
            }
            EXPECT_GT(changed, 0U);
            break;
        }
        case Spoil::FlipHeaderByte:
            EXPECT_NE(first, nullptr);
            // The last byte of the name of the first member, in its header.
            if (first) {
                const size_t at = bytes.find(first->name);
                EXPECT_NE(at, std::string::npos);
                if (at != std::string::npos) bytes[at + first->name.size() - 1] ^= 0x01;
            }
            break;
        case Spoil::ZipMethod99:
            // Local header: method at offset 8; central header: at offset 10.
            for (size_t at = bytes.find("PK\3\4"); at != std::string::npos;
                 at = bytes.find("PK\3\4", at + 1)) {
                bytes[at + 8] = 99;
                bytes[at + 9] = 0;
                break;
            }
            if (const size_t at = bytes.find("PK\1\2"); at != std::string::npos) {
                bytes[at + 10] = 99;
                bytes[at + 11] = 0;
            }
            break;
    }
    return bytes;
}

class MemberTestStatus : public testing::TestWithParam<Case> {};

TEST_P(MemberTestStatus, EndsWithItsOneStatus) {
    const Case& c = GetParam();
    const std::string path = c.fixture;
    std::string name = path.substr(path.find_last_of('/') + 1);
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string bytes = Spoilt(FixtureBytes(path), name, c.spoil);
    const Outcome outcome = RunTest(bytes, name);
    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
    // What was tested is summed up; an archive whose directory is gone has
    // nothing to sum up, and standard error says why.
    if (c.status != ExitFailure) {
        EXPECT_TRUE(outcome.out.find(" members: ") != std::string::npos ||
                    (c.status == ExitDamaged && !outcome.err.empty()))
            << outcome.out;
    }
}

const Case Cases[] = {
    {"zip/sample.zip", Spoil::None, ExitOk},
    {"zip/sample.zip", Spoil::CutAtHalf, ExitDamaged},
    {"zip/sample.zip", Spoil::LastByteMissing, ExitDamaged},
    {"zip/sample.zip", Spoil::FlipDataBit, ExitDamaged},
    {"zip/sample.zip", Spoil::ChangeStoredCrc, ExitDamaged},
    {"zip/sample.zip", Spoil::ZipMethod99, ExitNotAllTested},
    {"arc/sample.arc", Spoil::None, ExitOk},
    {"arc/sample.arc", Spoil::CutAtHalf, ExitDamaged},
    {"arc/sample.arc", Spoil::FlipDataBit, ExitDamaged},
    {"arc/sample.arc", Spoil::ChangeStoredCrc, ExitDamaged},
    {"lzh/level0.lzh", Spoil::None, ExitOk},
    {"lzh/level1.lzh", Spoil::None, ExitOk},
    {"lzh/level2.lzh", Spoil::None, ExitOk},
    {"lzh/level2.lzh", Spoil::CutAtHalf, ExitDamaged},
    {"lzh/level2.lzh", Spoil::FlipDataBit, ExitDamaged},
    {"lzh/level2.lzh", Spoil::FlipHeaderByte, ExitDamaged},
    {"arj/sample.arj", Spoil::None, ExitOk},
    {"arj/sample.arj", Spoil::CutAtHalf, ExitDamaged},
    {"arj/sample.arj", Spoil::FlipDataBit, ExitDamaged},
    {"arj/sample.arj", Spoil::FlipHeaderByte, ExitDamaged},
    {"zoo/three.zoo", Spoil::None, ExitOk},
    {"pak/three10.pak", Spoil::None, ExitOk},
    {"exe/zipsfx.exe", Spoil::None, ExitOk},
    {"exe/zipsfx.exe", Spoil::LastByteMissing, ExitDamaged},
};

INSTANTIATE_TEST_SUITE_P(Archives, MemberTestStatus, testing::ValuesIn(Cases));

// Every method's fixture, through the program's entry: every member ok,
// status 0; those with encrypted members 4.
TEST(MemberTest, EveryMethodsFixtureTestsClean) {
    const std::filesystem::path folder = std::filesystem::path(FIXTURES_DIR) / "decoders";
    size_t tested = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().parent_path().filename() == "seeds") continue;
        std::string extension = entry.path().extension().string();
        for (char& ch : extension) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (extension.size() != 4 || FindReaderKind(extension.substr(1)) == nullptr) continue;
        std::string name = "TEST" + extension;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Outcome outcome = RunTest(bytes, name);
        const bool encrypted = entry.path().filename().string().find("encrypt") != std::string::npos;
        EXPECT_EQ(outcome.status, encrypted ? ExitNotAllTested : ExitOk) << entry.path() << "\n"
                                                                         << outcome.out << outcome.err;
        ++tested;
    }
    EXPECT_GT(tested, 50U);
}

TEST(MemberTest, FilesThatAreNoArchivesEndWithStatusOne) {
    EXPECT_EQ(RunTest("", "EMPTY.ZIP").status, ExitFailure);
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
    EXPECT_EQ(RunTest(noise, "NOISE.ZIP").status, ExitFailure);
    EXPECT_EQ(RunTest(noise, "NOISE.TXT").status, ExitFailure);
    EmulatedPc m{Adapter::VgaColor};
    EXPECT_EQ(RunVncat(m.Machine(), "--test /MISSING.ZIP"), ExitFailure);
    EXPECT_NE(m.errorOutput.Text().find("MISSING.ZIP: no such file"), std::string::npos);
    EXPECT_EQ(RunVncat(m.Machine(), "--test"), ExitUsage);
}

TEST(MemberTest, WritesEveryMemberAndTheSummary) {
    const Outcome outcome = RunTest(FixtureBytes("zip/sample.zip"), "SAMPLE.ZIP");
    ASSERT_EQ(outcome.status, ExitOk) << outcome.out << outcome.err;
    const std::vector<ArchiveMember> members = Members(FixtureBytes("zip/sample.zip"), "SAMPLE.ZIP");
    for (const ArchiveMember& member : members)
        EXPECT_NE(outcome.out.find(member.name + ": ok\n"), std::string::npos) << member.name;
    EXPECT_NE(outcome.out.find(std::to_string(members.size()) + " members: " +
                               std::to_string(members.size()) + " ok, 0 damaged, 0 not tested\n"),
              std::string::npos)
        << outcome.out;
}

TEST(MemberTest, ARar5MemberOverTheWindowLimitIsNotTestedAndSaysWhy) {
    using rar5test::File5;
    const std::string bytes = rar5test::Rar5Archive(
        {{"big.bin", 8 << 20, 8, std::string(300, 'Z'), 3}, {"small.txt", 5, 0, "hello"}}, false);
    const Outcome outcome = RunTest(bytes, "BIG.RAR");
    EXPECT_EQ(outcome.status, ExitNotAllTested) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("big.bin: not tested: window of 32 MB over the 4 MB limit\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("small.txt: ok\n"), std::string::npos) << outcome.out;
}

TEST(MemberTest, ACrcErrorNamesBothValuesAndTheRestIsStillTested) {
    const std::string bytes = Spoilt(FixtureBytes("zip/sample.zip"), "SAMPLE.ZIP", Spoil::ChangeStoredCrc);
    const Outcome outcome = RunTest(bytes, "SAMPLE.ZIP");
    EXPECT_EQ(outcome.status, ExitDamaged);
    EXPECT_NE(outcome.out.find(": CRC error (stored "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(", computed "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(": ok\n"), std::string::npos) << outcome.out;
}

TEST(MemberTest, ADiskErrorAtAnyReadEndsTheTestWithStatusThree) {
    const std::string bytes = FixtureBytes("zip/sample.zip");
    for (int nth = 1;; ++nth) {
        EmulatedPc m{Adapter::VgaColor};
        m.AddFile("SAMPLE.ZIP", bytes);
        m.dos.InjectCriticalError("3Fh", nth, true);
        const int status = RunVncat(m.Machine(), "--test /SAMPLE.ZIP");
        if (m.dos.CriticalErrors() == 0) {
            EXPECT_EQ(status, ExitOk);
            EXPECT_GT(nth, 3);
            break;
        }
        EXPECT_EQ(status, ExitDamaged) << "read " << nth << ": " << m.errorOutput.Text();
        EXPECT_NE(m.errorOutput.Text().find("disk error"), std::string::npos)
            << "read " << nth << ": " << m.errorOutput.Text();
    }
}

}  // namespace
}  // namespace vantrel
