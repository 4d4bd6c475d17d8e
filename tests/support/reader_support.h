// What the reader tests share: fixture bytes, DOS date and time words,
// little-endian fields, and a reader's catalog as a list of lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"

namespace vantrel::readertest {

inline std::string Fixture(const std::string& relativePath) {
    std::ifstream file(std::string(FIXTURES_DIR) + "/" + relativePath, std::ios::binary);
    EXPECT_TRUE(file.good()) << relativePath;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline uint16_t Date(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

inline uint16_t Time(int hours, int minutes, int seconds = 0) {
    return static_cast<uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
}

inline std::string Bytes16(uint32_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

// ASCII letters in upper case, as the catalog shows names listers show in
// lower case.
inline std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

inline std::string Bytes32(uint32_t value) { return Bytes16(value & 0xFFFF) + Bytes16(value >> 16); }

// One member of an ARC or PAK archive: the 29-byte header and stored bytes
// of 'x'. The name field is padded with NULs to its 13 bytes.
inline std::string ArcMember(const std::string& nameField, uint32_t stored, uint32_t original,
                             uint16_t date = Date(1991, 5, 6), uint16_t time = Time(7, 8),
                             char marker = '\x1A', char method = '\x02') {
    std::string field = nameField;
    field.resize(13, '\0');
    return std::string{marker, method} + field + Bytes32(stored) + Bytes16(date) + Bytes16(time) +
           Bytes16(0x1234) + Bytes32(original) + std::string(stored, 'x');
}

struct Listing {
    std::vector<std::string> lines;  // CatalogLines up to the last one not empty
    int entryCount = 0;
};

// Runs one reader over the named file of the emulated PC.
inline Listing CatalogOf(EmulatedPc& m, const std::string& name, void (*reader)(Vncat&)) {
    Vncat vn(m.Machine());
    vn.MonitorType = vn.screen.GetMonitorType();
    vn.ArchivePath = name;
    vn.ArchiveName = name;
    reader(vn);
    Listing listing;
    listing.entryCount = vn.catalog.EntryCount;
    int last = 0;
    for (int i = 1; i <= MaxCatalogLines; ++i) {
        if (!vn.catalog.Line(i).empty()) last = i;
    }
    for (int i = 1; i <= last; ++i) listing.lines.emplace_back(vn.catalog.Line(i));
    return listing;
}

// A test of one reader over files of the emulated PC, its catalog taken as
// a Listing; files are named DefaultName unless told.
template <void (*Reader)(Vncat&), const char* DefaultName>
class ListingTest : public ::testing::Test {
protected:
    EmulatedPc m;

    Listing Catalog(const std::string& bytes, const std::string& name = DefaultName) {
        m.AddFile(name, bytes);
        return CatalogOf(name);
    }

    Listing CatalogOf(const std::string& name) { return readertest::CatalogOf(m, name, Reader); }
};

// The catalog a reader should build of these entry lines.
inline std::vector<std::string> Expected(const std::string& archive, int64_t length,
                                         const std::vector<std::string>& entries, int64_t total) {
    std::vector<std::string> lines = {HeaderLine(archive, length), ""};
    lines.insert(lines.end(), entries.begin(), entries.end());
    lines.push_back(" ");
    lines.push_back(TotalLine(total, static_cast<int64_t>(entries.size())));
    return lines;
}

// Sets TZ for the life of the object and puts the previous value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// One member as a reader should list it.
struct Entry {
    std::string name;
    int64_t sizeBytes;
    uint16_t date;
    uint16_t time;
};

// Checks a reader's whole catalog: header, entries, blank line, total line,
// nothing after it, and EntryCount (1 when nothing is listed).
inline void ExpectCatalog(const CatalogModel& catalog, const std::string& name, int64_t lengthBytes,
                          const std::vector<Entry>& entries) {
    const int count = static_cast<int>(entries.size());
    EXPECT_EQ(HeaderLine(name, lengthBytes), catalog.Line(1));
    EXPECT_EQ("", catalog.Line(2));
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const Entry& e = entries[static_cast<size_t>(i)];
        EXPECT_EQ(EntryLine(e.name, e.sizeBytes, e.date, e.time), catalog.Line(3 + i)) << "entry " << i + 1;
        total += e.sizeBytes;
    }
    EXPECT_EQ(" ", catalog.Line(count + 3));
    EXPECT_EQ(TotalLine(total, count), catalog.Line(count + 4));
    EXPECT_EQ("", catalog.Line(count + 5));
    EXPECT_EQ(count == 0 ? 1 : count, catalog.EntryCount);
}

// The five members of the sample tree the ARJ, RAR and self-extractor
// fixtures hold, as DOS words and with their names cut to 12; each kind
// stores the directory entry and the path separator its own way.
inline std::vector<Entry> SampleMembers() {
    return {
        {"README.TXT", 50, Date(1990, 4, 1), Time(8, 0, 0)},
        {"averylongfil", 300, Date(2005, 5, 5), Time(17, 5, 4)},
        {"src/lib/util", 2000, Date(2012, 12, 12), Time(0, 12, 12)},
        {"EMPTY", 0, Date(1995, 1, 1), Time(0, 0, 0)},
        {"docs", 0, Date(2001, 2, 3), Time(4, 5, 6)},
    };
}

// A test of one reader: files of the emulated PC catalogued by it.
template <void (*Reader)(Vncat&)>
class ReaderTest : public ::testing::Test {
protected:
    EmulatedPc m;
    Vncat vn{m.Machine()};

    // Catalogues bytes stored as name in the emulated current directory.
    void Catalog(const std::string& name, const std::string& bytes) {
        m.AddFile(name, bytes);
        vn.ArchivePath = name;
        vn.ArchiveName = name;
        Reader(vn);
    }

    void ExpectCatalog(const std::string& name, int64_t lengthBytes, const std::vector<Entry>& entries) {
        readertest::ExpectCatalog(vn.catalog, name, lengthBytes, entries);
    }
};

}  // namespace vantrel::readertest
