// A decoder's library opened on the host: libarchive, which pulls in a
// dozen others, gives back the read-only pages the loader touched, and
// decodes as well afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "catalog/decoders/rar_methods.h"
#include "platform/host/libraries.h"
#include "tests/catalog/lzh_decoder_support.h"

namespace vantrel {
namespace {

// The resident kB of this process's executable mappings of the file whose
// name holds part; -1 when none is mapped.
long ResidentCode(const std::string& part) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    long total = -1;
    while (std::getline(smaps, line)) {
        std::istringstream words(line);
        std::string range;
        std::string permissions;
        words >> range >> permissions;
        if (range.find('-') != std::string::npos && range.back() != ':') {
            inside = permissions.size() == 4 && permissions[2] == 'x' && line.find(part) != std::string::npos;
            if (inside && total < 0) total = 0;
        } else if (inside && range == "Rss:") {
            long kb = 0;
            words.str(line.substr(4));
            words.clear();
            words >> kb;
            total += kb;
        }
    }
    return total;
}

class ArchiveBytes final : public ArchiveFileReader {
public:
    explicit ArchiveBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() override { return bytes_.size(); }
    ptrdiff_t ReadAt(uint64_t position, std::span<uint8_t> into) override {
        if (position >= bytes_.size()) return 0;
        const size_t length = std::min<size_t>(into.size(), bytes_.size() - position);
        std::copy_n(bytes_.data() + position, length, into.data());
        return static_cast<ptrdiff_t>(length);
    }

private:
    std::string bytes_;
};

TEST(HostLibraries, LibarchiveGivesBackTheCodeItsLoadingTouchedAndStillDecodes) {
    if (ResidentCode("libarchive.so") >= 0) GTEST_SKIP() << "libarchive is loaded already";
    HostLibraries libraries;
    std::string problem;
    ASSERT_NE(nullptr, libraries.Open(LibarchiveSoname, LibarchivePackage, problem)) << problem;
    // Nothing of libarchive or libxml2 has run yet: their code is not
    // resident (the loader's constructors ran before it was given back).
    EXPECT_EQ(0, ResidentCode("libarchive.so"));
    EXPECT_EQ(0, ResidentCode("libxml2.so"));
    for (const char* fixture : {"rar/rar5_solid.rar", "rar/rar_compress_normal.rar", "rar/rar5_arm.rar"}) {
        ArchiveBytes archive(lzhtest::DecoderFixture(fixture));
        std::string verdicts;
        const RarArchiveOutcome outcome = TestRarArchive(archive, &libraries, [&](const RarEntryVerdict& v) {
            verdicts += v.result == RarResult::Ok ? "o" : "x";
        });
        EXPECT_EQ(outcome.result, RarResult::Ok) << fixture << ": " << outcome.detail;
        EXPECT_EQ(verdicts.find('x'), std::string::npos) << fixture << ": " << verdicts;
        EXPECT_FALSE(verdicts.empty()) << fixture;
    }
    EXPECT_GT(ResidentCode("libarchive.so"), 0);
}

}  // namespace
}  // namespace vantrel
