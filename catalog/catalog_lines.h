// The catalog every reader builds: header line, one entry line per member,
// a blank line and the total line, kept in CatalogLines 1 to 700.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/number_text.h"

namespace vantrel {

constexpr int MaxCatalogLines = 700;
constexpr int MaxListedMembers = 500;

std::string DosDate(uint16_t date);
std::string DosTime(uint16_t time);
// Sizes, totals and counts are unsigned 64-bit and shown with their true
// value, up to 18446744073709551615.
std::string HeaderLine(const std::string& archiveName, uint64_t sizeBytes);
std::string EntryLine(const std::string& name, uint64_t sizeBytes, uint16_t date, uint16_t time);
std::string TotalLine(uint64_t totalBytes, uint64_t memberCount);

// The lines are kept one after another in one buffer that grows with the
// catalog, so adding a line costs no allocation of its own.
class CatalogModel {
public:
    // Starts a new catalog: all 700 lines empty.
    void CreateCatalogLines();
    // Stores text as the next line; lines past 700 are dropped.
    void AddLine(std::string_view text, int& lineCount);
    // Stores the EntryLine of a member as the next line, formatted in place.
    void AddEntryLine(std::string_view name, uint64_t sizeBytes, uint16_t date, uint16_t time,
                      int& lineCount);
    // Stores the EntryLine of a member whose name its format marks as
    // Unicode (given in UTF-8): the line in code page 437, the name cut at
    // 12 characters with "?" for each one code page 437 lacks, and beside
    // it the line for a UTF-8 listing, the name's own characters cut at 12
    // columns (see ShownUtf8Name) in the same name field.
    void AddUnicodeEntryLine(std::string_view utf8Name, uint64_t sizeBytes, uint16_t date, uint16_t time,
                             int& lineCount);
    // Line i (1-based); lines outside 1 to 700 read as empty. The text stays
    // valid until the catalog is next changed.
    std::string_view Line(int i) const;
    // Line i in UTF-8 when its member's name is marked Unicode, else empty;
    // valid as long as Line(i).
    std::string_view Utf8Line(int i) const;
    // Replaces line i (1 to 700); its UTF-8 form goes with the old text.
    void SetLine(int i, std::string_view text);
    void Release();
    bool Created() const { return !extents_.empty(); }
    // Some line of this catalog was given a UTF-8 form.
    bool HoldsUtf8Lines() const { return !utf8Extents_.empty(); }

    int16_t EntryCount = 0;

private:
    // Where a line's text lies in text_.
    struct Extent {
        uint32_t start = 0;
        uint32_t length = 0;
    };
    // The line that the next AddLine fills, or nullptr past the end.
    Extent* NextLine(int& lineCount);
    // Line i's extent, the table grown to hold it (1 <= i <= MaxCatalogLines).
    Extent& ExtentOf(int i);

    std::vector<Extent> extents_;
    // The UTF-8 forms, by line; empty while no line has one.
    std::vector<Extent> utf8Extents_;
    std::string text_;
};

}  // namespace vantrel
