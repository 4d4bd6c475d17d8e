// ZOO catalog reader: follows the chain of directory entries, each holding
// the file offset of the next, from the entry the archive header names.
#include <algorithm>
#include <array>
#include <vector>

#include "catalog/reader_support.h"
#include "platform/ascii.h"

namespace vantrel {

namespace {

// Archive header (42 bytes; older archives have 34):
//
//   0                      20        24            28
//   +----------------------+---------+-------------+----- ...
//   | "ZOO 2.10 Archive."  | tag     | first entry | ...
//   +----------------------+---------+-------------+----- ...
//
// Directory entry, as far as it is read (51 bytes):
//
//   0     4    5      6      10     14    16    18   20        24      28   30   31   32     36    38
//   +-----+----+------+------+------+-----+-----+----+---------+-------+----+----+----+------+-----+-------------+
//   | tag |type|method| next | data | date| time| crc| original| stored| ver| del|strc| cmt  |cmtsz| name
//   (13)   |
//   +-----+----+------+------+------+-----+-----+----+---------+-------+----+----+----+------+-----+-------------+
//
// The tag is the bytes DCh A7h C4h FDh. The name field holds the short name
// ended by a NUL byte. An entry whose next-pointer is 0 closes the chain.
constexpr size_t ArchiveHeaderLength = 42;
constexpr size_t ArchiveTagOffset = 20;
constexpr size_t FirstEntryOffset = 24;
constexpr size_t DefaultFirstEntry = 42;
constexpr size_t EntryTagOffset = 0;
constexpr size_t NextOffset = 6;
constexpr size_t DateOffset = 14;
constexpr size_t TimeOffset = 16;
constexpr size_t OriginalSizeOffset = 20;
constexpr size_t NameOffset = 38;
constexpr size_t NameFieldLength = 13;
constexpr size_t EntryReadLength = 51;
constexpr std::array<uint8_t, 4> ZooTag = {0xDC, 0xA7, 0xC4, 0xFD};

bool HasTag(std::span<const uint8_t> bytes, size_t offset) {
    return bytes.size() >= offset + ZooTag.size() &&
           std::equal(ZooTag.begin(), ZooTag.end(), bytes.begin() + offset);
}

// The bytes of the name field before its first NUL, in upper case; a field
// without a NUL gives no name.
std::string EntryName(std::span<const uint8_t> entry) {
    const auto field = entry.subspan(NameOffset, NameFieldLength);
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    if (end == field.end()) return std::string();
    return UpperAscii(std::string(field.begin(), end));
}

}  // namespace

void CatalogZoo(Vncat& vn) {
    ArchiveCatalog archive;
    if (!BeginCatalog(vn, archive)) return;
    int& lineCount = archive.lineCount;
    const int handle = archive.handle;
    const int64_t length = archive.length;

    std::array<uint8_t, ArchiveHeaderLength> archiveHeader{};
    const size_t headerBytes = vn.files.FileRead(handle, archiveHeader);
    int64_t position = DefaultFirstEntry;
    if (headerBytes >= FirstEntryOffset + 4 && HasTag(archiveHeader, ArchiveTagOffset)) {
        position = Le32(archiveHeader, FirstEntryOffset);
    }

    uint64_t total = 0;
    int listed = 0;
    // Offsets of the entries read so far: a next-pointer back to one of them
    // ends the chain, so no entry is listed twice.
    std::vector<int64_t> visited;
    std::array<uint8_t, EntryReadLength> entry{};
    if (headerBytes < archiveHeader.size()) {
        NoteCutShort(vn, "archive header", 0);
        position = length + 1;
    } else if (position > length) {
        NotePastEnd(vn, "first entry pointer", static_cast<uint64_t>(position), "archive header", 0);
    }
    while (listed < MaxListedMembers && position <= length) {
        entry.fill(0);
        if (vn.files.FileSeek(handle, position) != position ||
            vn.files.FileRead(handle, entry) < entry.size()) {
            NoteCutShort(vn, "entry", position);
            break;
        }
        if (!HasTag(entry, EntryTagOffset)) {
            NoteDamage(vn, "entry at offset " + TrimmedNumberText(position) + " has no tag");
            break;
        }
        visited.push_back(position);

        const int64_t next = Le32(entry, NextOffset);
        if (next == 0) break;
        if (next > length) {
            NotePastEnd(vn, "next pointer", static_cast<uint64_t>(next), "entry", position);
            break;
        }

        const uint32_t originalSize = Le32(entry, OriginalSizeOffset);
        total += originalSize;
        vn.catalog.AddEntryLine(EntryName(entry), originalSize, Le16(entry, DateOffset),
                                Le16(entry, TimeOffset), lineCount);
        ++listed;
        if (std::find(visited.begin(), visited.end(), next) != visited.end()) {
            NoteDamage(vn, "the chain loops: the entry at offset " + TrimmedNumberText(position) +
                               " leads back to offset " + TrimmedNumberText(next));
            break;
        }
        position = next;
    }

    // One above the entries listed: the pass that met the end counts too.
    EndCatalog(vn, archive, listed + 1, total, listed);
}

}  // namespace vantrel
