// RAR archives tested through libarchive: libarchive's own test archives of
// RAR 2.9-4 and RAR 5 (stored, compressed, solid, filters, encrypted), and
// the same archives damaged.
#include "catalog/decoders/rar_methods.h"

#include <gtest/gtest.h>

#include <clocale>

#include "platform/emulated/libraries.h"
#include "support/rar5_builder.h"
#include "tests/catalog/lzh_decoder_support.h"

namespace vantrel {
namespace {

using lzhtest::CrcSink;
using lzhtest::DecoderFixture;
using rar5test::File5;
using rar5test::Rar5Archive;

class MemoryArchive final : public ArchiveFileReader {
public:
    explicit MemoryArchive(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() override { return bytes_.size(); }
    ptrdiff_t ReadAt(uint64_t position, std::span<uint8_t> into) override {
        if (position >= bytes_.size()) return 0;
        size_t length = std::min<size_t>({into.size(), 509, bytes_.size() - position});
        if (position + length > failAt) return -1;
        std::copy_n(bytes_.data() + position, length, into.data());
        return static_cast<ptrdiff_t>(length);
    }
    uint64_t failAt = UINT64_MAX;

private:
    std::string bytes_;
};

struct Tested {
    RarArchiveOutcome outcome;
    std::vector<RarEntryVerdict> entries;
    std::string Summary() const {
        std::string text;
        for (const auto& e : entries) {
            text += e.name + "=" + std::to_string(static_cast<int>(e.result)) + " ";
        }
        return text + "archive=" + std::to_string(static_cast<int>(outcome.result));
    }
};

Tested TestArchive(MemoryArchive& archive, EmulatedLibraries& libraries, UnpackedSink* sink = nullptr) {
    Tested t;
    t.outcome = TestRarArchive(
        archive, &libraries, [&](const RarEntryVerdict& v) { t.entries.push_back(v); }, sink);
    return t;
}

Tested TestArchive(const std::string& bytes) {
    EmulatedLibraries libraries;
    MemoryArchive archive(bytes);
    return TestArchive(archive, libraries);
}

std::string Results(const Tested& t) {
    std::string text;
    for (const auto& e : t.entries) text += std::to_string(static_cast<int>(e.result));
    return text;
}

constexpr RarResult Ok = RarResult::Ok;

struct CleanCase {
    const char* fixture;
    std::vector<std::string> names;  // the first few
    std::string results;             // one digit per entry: RarResult's value
};

TEST(RarMethods, EveryEntryOfLibarchivesTestArchivesGetsItsVerdict) {
    const CleanCase cases[] = {
        {"rar.rar", {"test.txt", "testlink", "testdir/test.txt", "testdir", "testemptydir"}, "00000"},
        {"rar_compress_normal.rar", {"LibarchiveAddingTest.html", "testlink"}, "000000"},
        {"rar_noeof.rar", {"test.txt"}, "0"},
        {"rar_subblock.rar", {"test.txt"}, "0"},
        {"rar_windows.rar", {"testdir/test.txt", "test.txt", "testshortcut.lnk"}, "00000"},
        {"rar_encryption_data.rar", {"foo.txt", "bar.txt"}, "44"},
        {"rar_encryption_partially.rar", {"foo.txt", "bar.txt"}, "40"},
        {"rar5_stored.rar", {"helloworld.txt"}, "0"},
        {"rar5_compressed.rar", {"test.bin"}, "0"},
        {"rar5_blake2.rar", {"cebula.txt"}, "0"},
        {"rar5_arm.rar", {"elf-Linux-ARMv7-ls"}, "0"},
        {"rar5_multiple_files.rar", {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}, "0000"},
        {"rar5_multiple_files_solid.rar", {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}, "0000"},
        {"rar5_solid.rar", {"test.bin", "test1.bin"}, "0000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        Tested t = TestArchive(DecoderFixture(std::string("rar/") + c.fixture));
        EXPECT_EQ(t.outcome.result, Ok) << t.outcome.detail;
        EXPECT_EQ(Results(t), c.results);
        EXPECT_EQ(t.outcome.entries, t.entries.size());
        for (size_t i = 0; i < c.names.size() && i < t.entries.size(); ++i) {
            EXPECT_EQ(t.entries[i].name, c.names[i]);
            EXPECT_EQ(t.entries[i].index, i);
        }
    }
}

TEST(RarMethods, EntriesCarryTheirHeaderPositionsAndDirectoriesAreMarked) {
    Tested t = TestArchive(DecoderFixture("rar/rar.rar"));
    ASSERT_EQ(t.entries.size(), 5u);
    EXPECT_EQ(t.entries[0].headerPosition, 0);  // libarchive counts from the first file header
    EXPECT_GT(t.entries[1].headerPosition, t.entries[0].headerPosition);
    EXPECT_FALSE(t.entries[0].isDirectory);
    EXPECT_TRUE(t.entries[3].isDirectory);
    EXPECT_EQ(t.entries[0].written, 20u);
}

TEST(RarMethods, UnicodeNamesComeAsUtf8InAUtf8Locale) {
    std::string before = setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    Tested t = TestArchive(DecoderFixture("rar/rar_unicode.rar"));
    setlocale(LC_CTYPE, before.c_str());
    ASSERT_EQ(t.entries.size(), 6u);
    EXPECT_EQ(t.entries[1].name, "表だよ/漢字長いファイル名long-filename-in-漢字.txt");
    EXPECT_EQ(t.entries[5].name, "abcdefghijklmnopqrsテスト.txt");
    EXPECT_EQ(Results(t), "000000");
}

// The position of a byte inside entry's data: just before the next
// entry's header.
uint64_t InsideData(const Tested& clean, size_t entry) {
    return static_cast<uint64_t>(clean.entries.at(entry + 1).headerPosition) - 8;
}

TEST(RarMethods, ADamagedEntryIsFoundAndTheRestAreStillTested) {
    for (const char* fixture : {"rar5_multiple_files.rar", "rar_compress_normal.rar"}) {
        SCOPED_TRACE(fixture);
        std::string bytes = DecoderFixture(std::string("rar/") + fixture);
        Tested clean = TestArchive(bytes);
        std::string damaged = bytes;
        damaged[InsideData(clean, 0)] ^= 0x20;
        Tested t = TestArchive(damaged);
        ASSERT_EQ(t.entries.size(), clean.entries.size());
        EXPECT_TRUE(t.entries[0].result == RarResult::CrcError || t.entries[0].result == RarResult::BadData)
            << t.entries[0].detail;
        EXPECT_EQ(Results(t).substr(1), Results(clean).substr(1));
        EXPECT_EQ(t.outcome.result, Ok);
    }
}

TEST(RarMethods, AnArchiveCutShortEndsWithWhatWasTested) {
    std::string bytes = DecoderFixture("rar/rar5_multiple_files.rar");
    Tested clean = TestArchive(bytes);
    Tested t = TestArchive(bytes.substr(0, InsideData(clean, 2)));
    ASSERT_GE(t.entries.size(), 2u);
    EXPECT_EQ(t.entries[0].result, Ok);
    EXPECT_EQ(t.entries[1].result, Ok);
    bool cut = t.outcome.result == RarResult::CutShort ||
               (t.entries.size() == 3 && t.entries[2].result == RarResult::CutShort);
    EXPECT_TRUE(cut) << t.Summary();
}

TEST(RarMethods, ADiskErrorIsADiskError) {
    EmulatedLibraries libraries;
    std::string bytes = DecoderFixture("rar/rar5_multiple_files.rar");
    Tested clean = TestArchive(bytes);
    MemoryArchive archive(bytes);
    archive.failAt = InsideData(clean, 1);
    Tested t = TestArchive(archive, libraries);
    bool diskError = t.outcome.result == RarResult::DiskError ||
                     (t.entries.size() >= 2 && t.entries[1].result == RarResult::DiskError);
    EXPECT_TRUE(diskError) << t.Summary();
}

TEST(RarMethods, NoLibarchiveIsNoLibrary) {
    EmulatedLibraries libraries;
    libraries.missing = LibarchiveSoname;
    MemoryArchive archive(DecoderFixture("rar/rar.rar"));
    Tested t = TestArchive(archive, libraries);
    EXPECT_EQ(t.outcome.result, RarResult::NoLibrary);
    EXPECT_EQ(t.outcome.detail, "libarchive.so.13 cannot be loaded (install libarchive13)");
    EXPECT_TRUE(t.entries.empty());
}

TEST(RarMethods, TheDataGoesToTheSinkAndItsStopEndsTheTest) {
    EmulatedLibraries libraries;
    MemoryArchive archive(DecoderFixture("rar/rar5_multiple_files.rar"));
    CrcSink all;
    Tested t = TestArchive(archive, libraries, &all);
    uint64_t total = 0;
    for (const auto& e : t.entries) total += e.written;
    EXPECT_EQ(all.written, total);
    EXPECT_GT(total, 0u);

    CrcSink stopping;
    stopping.stopAfter = 1;
    Tested stopped = TestArchive(archive, libraries, &stopping);
    EXPECT_EQ(stopped.outcome.result, RarResult::Stopped);
    EXPECT_EQ(stopped.entries.size(), 1u);
}

TEST(RarMethods, NotARarArchiveIsBadDataWithNoEntries) {
    for (const std::string& bytes :
         {std::string(), std::string(1000, 'x'), std::string("Rar!\x1a\x07\x00", 7)}) {
        Tested t = TestArchive(bytes);
        EXPECT_NE(t.outcome.result, Ok);
        EXPECT_TRUE(t.entries.empty());
    }
}

TEST(RarMethods, Rar5MembersThatWouldFillMoreThanTheWindowLimitAreNotDecoded) {
    const std::string filler(300, '\x5a');
    const File5 stored{"stored.txt", 5, 0, "hello"};
    const std::string over = "window of 32 MB over the 4 MB limit";
    struct Case {
        const char* what;
        std::vector<File5> files;
        bool solid;
        std::vector<RarResult> results;  // Ok stands for "decoded" where filler was decoded
        std::vector<std::string> details;
    };
    const std::vector<Case> cases = {
        {"a big window filled past the limit, then a stored member",
         {{"big.bin", 8 << 20, 8, filler, 3}, stored},
         false,
         {RarResult::OverLimit, Ok},
         {over, ""}},
        {"a window exactly at the limit is decoded (the filler is bad data)",
         {{"four.bin", 8 << 20, 5, filler, 3}, stored},
         false,
         {RarResult::BadData, Ok},
         {"", ""}},
        {"a big window that the data fills only up to the limit is decoded",
         {{"small.bin", 4 << 20, 8, filler, 3}, stored},
         false,
         {RarResult::BadData, Ok},
         {"", ""}},
        {"in a solid archive the members after one over the limit cannot be reached",
         {stored, {"big.bin", 8 << 20, 8, filler, 3}, {"next.txt", 5, 8, "world", 3, true}},
         true,
         {Ok, RarResult::OverLimit, RarResult::OverLimit},
         {"", over, over}},
    };
    for (const Case& c : cases) {
        Tested t = TestArchive(Rar5Archive(c.files, c.solid));
        ASSERT_EQ(t.entries.size(), c.results.size())
            << c.what << ": " << t.Summary() << " " << t.outcome.detail;
        for (size_t i = 0; i < c.results.size(); ++i) {
            EXPECT_EQ(t.entries[i].name, c.files[i].name) << c.what;
            if (c.results[i] == RarResult::BadData) {
                EXPECT_NE(t.entries[i].result, RarResult::OverLimit) << c.what << ": " << t.Summary();
                EXPECT_NE(t.entries[i].result, Ok) << c.what << ": " << t.Summary();
            } else {
                EXPECT_EQ(t.entries[i].result, c.results[i]) << c.what << ": " << t.Summary();
            }
            if (c.results[i] == RarResult::OverLimit) {
                EXPECT_EQ(t.entries[i].detail, c.details[i]) << c.what;
            }
        }
    }
}

TEST(RarMethods, OnlyRar15And20PackedMembersAreLeftUntested) {
    EXPECT_TRUE(RarMethodDecoded(29, 0x33));
    EXPECT_TRUE(RarMethodDecoded(36, 0x35));
    EXPECT_TRUE(RarMethodDecoded(20, 0x30));
    EXPECT_FALSE(RarMethodDecoded(20, 0x33));
    EXPECT_FALSE(RarMethodDecoded(15, 0x31));
}

}  // namespace
}  // namespace vantrel
