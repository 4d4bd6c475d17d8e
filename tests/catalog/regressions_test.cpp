// Every file kept in fixtures/regressions/<kind>/ (inputs the fuzzers found
// and the hostile archives of make_hostile.py) goes through its reader and
// the pager, or through the picture viewer, on the emulated PC: the run
// ends, every handle is closed, and the pager's lines stay within the 700.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "support/reader_support.h"

namespace vantrel {
namespace {

constexpr uint16_t KeyA = 0x1E61;

struct Kind {
    const char* folder;
    void (*reader)(Vncat&);  // nullptr: the picture viewer
};

const Kind Kinds[] = {
    {"zip", CatalogZip}, {"arc", CatalogArc}, {"lzh", CatalogLzh}, {"pak", CatalogPak}, {"zoo", CatalogZoo},
    {"arj", CatalogArj}, {"rar", CatalogRar}, {"exe", CatalogExe}, {"pcx", nullptr},
};

std::vector<std::filesystem::path> FilesOf(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = std::filesystem::path(FIXTURES_DIR) / "regressions" / folder;
    if (!std::filesystem::is_directory(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Regressions, EveryKeptInputEndsWithinTheCatalog) {
    int files = 0;
    for (const Kind& kind : Kinds) {
        for (const std::filesystem::path& path : FilesOf(kind.folder)) {
            SCOPED_TRACE(path.string());
            ++files;
            EmulatedPc m;
            const std::string name = std::string("FILE.") + kind.folder;
            m.AddFile(name, readertest::Fixture("regressions/" + std::string(kind.folder) + "/" +
                                                path.filename().string()));
            Vncat vn(m.Machine());
            vn.MonitorType = vn.screen.GetMonitorType();
            vn.ScreenColor = ColorWindow;
            vn.ArchivePath = name;
            vn.ArchiveName = name;
            if (kind.reader == nullptr) {
                // Two keys draw the picture twice more, then Esc.
                m.keyboard.TypeLater({KeyA, KeyA, KeyEsc});
                ShowPcx(vn);
            } else {
                kind.reader(vn);
                EXPECT_GE(vn.catalog.EntryCount, 0);
                EXPECT_LE(vn.catalog.EntryCount + 4, MaxCatalogLines);
                ShowCatalog(vn);
            }
            EXPECT_EQ(0, m.dos.OpenHandles());
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace vantrel
