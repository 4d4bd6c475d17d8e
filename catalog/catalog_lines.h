// The catalog every reader builds: header line, one entry line per member,
// a blank line and the total line, kept in CatalogLines 1 to 700.
#pragma once

#include <cstdint>
#include <string>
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

class CatalogModel {
public:
    // Starts a new catalog: all 700 lines empty.
    void CreateCatalogLines();
    // Stores text as the next line; lines past 700 are dropped.
    void AddLine(std::string text, int& lineCount);
    // Line i (1-based); lines outside 1 to 700 read as empty.
    const std::string& Line(int i) const;
    std::string& MutableLine(int i);
    void Release() { lines_.clear(); }
    bool Created() const { return !lines_.empty(); }

    int16_t EntryCount = 0;

private:
    std::vector<std::string> lines_;
    std::string outside_;
};

}  // namespace vantrel
