// LZH catalog reader: walks the member headers from the first byte of the
// archive, one header per member, stepping over each member's data.
#include <vector>

#include "catalog/reader_support.h"

namespace vantrel {

namespace {

// Levels 0 and 1 (offsets from the start of the header):
//
//   0      1      2           7           11          15     17     19     20     21     22
//   +------+------+-----------+-----------+-----------+------+------+------+------+------+--------+-------+
//   | size | sum  | "-lh5-"   | stored    | original  | time | date | attr | level| n    | name   | crc16 |
//   +------+------+-----------+-----------+-----------+------+------+------+------+------+--------+-------+
//
// The size byte counts the header from offset 2 on. Level 0 may carry a few
// bytes of its own after the CRC; level 1 follows it with an operating-system
// byte and the size of the first extended header, and its stored size counts
// the extended headers that follow the base header.
//
// Level 2:
//
//   0             2           7           11          15          19     20     21      23   24        26
//   +-------------+-----------+-----------+-----------+-----------+------+------+-------+----+---------+------------+
//   | header size | "-lh5-"   | stored    | original  | unix time | 20h  | level| crc16 | os | ext size| ext
//   headers|
//   +-------------+-----------+-----------+-----------+-----------+------+------+-------+----+---------+------------+
//
// The 16-bit header size counts the whole header, extended headers included.
// Each extended header is a type byte, its data and the 16-bit size of the
// next one (0 after the last); the size counts all three parts.
constexpr size_t HeaderSizeOffset = 0;
constexpr size_t MethodOffset = 2;
constexpr size_t MethodLength = 5;
constexpr size_t StoredSizeOffset = 7;
constexpr size_t OriginalSizeOffset = 11;
constexpr size_t TimeOffset = 15;
constexpr size_t DateOffset = 17;
constexpr size_t UnixTimeOffset = 15;
constexpr size_t LevelOffset = 20;
constexpr size_t NameLengthOffset = 21;
constexpr size_t NameOffset = 22;
constexpr size_t CommonPartLength = 22;
constexpr size_t Level0MinimumLength = 24;  // plus the name
constexpr size_t Level1MinimumLength = 27;  // plus the name
constexpr size_t Level2FirstExtSizeOffset = 24;
constexpr size_t Level2MinimumLength = 26;
constexpr size_t ExtTypeLength = 1;
constexpr size_t ExtNextSizeLength = 2;
constexpr uint8_t ExtFileName = 0x01;
constexpr size_t ListedNameLength = 13;

// A method field reads "-xxx-": "-lh5-", "-lz4-", "-pm2-" and the like.
bool MethodIsValid(std::span<const uint8_t> header) {
    if (header[MethodOffset] != '-' || header[MethodOffset + MethodLength - 1] != '-') return false;
    for (size_t i = MethodOffset + 1; i < MethodOffset + MethodLength - 1; ++i) {
        if (header[i] < 0x21 || header[i] > 0x7E) return false;
    }
    return true;
}

// Name from the file-name extended header of a level-2 header; empty when
// the header carries none. A malformed extended-header chain ends the search.
std::string Level2Name(std::span<const uint8_t> header) {
    std::string name;
    size_t offset = Level2FirstExtSizeOffset + ExtNextSizeLength;
    size_t extSize = Le16(header, Level2FirstExtSizeOffset);
    while (extSize != 0) {
        if (extSize < ExtTypeLength + ExtNextSizeLength || offset + extSize > header.size()) break;
        if (header[offset] == ExtFileName) {
            const auto data =
                header.subspan(offset + ExtTypeLength, extSize - ExtTypeLength - ExtNextSizeLength);
            name.assign(data.begin(), data.end());
        }
        const size_t next = offset + extSize;
        extSize = Le16(header, next - ExtNextSizeLength);
        offset = next;
    }
    return name;
}

std::string At(int64_t position) { return " at offset " + TrimmedNumberText(position); }

}  // namespace

void CatalogLzh(Vncat& vn) {
    ArchiveCatalog archive;
    if (!BeginCatalog(vn, archive)) return;
    int& lineCount = archive.lineCount;
    const int handle = archive.handle;
    const int64_t length = archive.length;

    uint64_t total = 0;
    int listed = 0;
    int64_t position = vn.archiveStart;
    if (position != 0) vn.files.FileSeek(handle, position);
    std::vector<uint8_t> header;
    // Every header moves the position forward by at least its own length, so
    // the walk ends at the end of the file at the latest; a file that ends
    // right after a member ends the archive as its end byte 0 does.
    while (listed < MaxListedMembers && position < length) {
        header.assign(CommonPartLength, 0);
        const size_t got = vn.files.FileRead(handle, header);
        // The end byte 0, and whatever padding follows it. A level-2 header
        // whose size has a low byte of 0 still reads whole, with its method.
        if (got >= 1 && header[HeaderSizeOffset] == 0 && (got < CommonPartLength || !MethodIsValid(header))) {
            break;
        }
        if (got < CommonPartLength) {
            NoteCutShort(vn, "header", position);
            break;
        }
        if (!MethodIsValid(header)) {
            NoteDamage(vn, "header" + At(position) + " has no method of the form -xxx-");
            break;
        }

        const uint8_t level = header[LevelOffset];
        size_t headerLength = 0;
        size_t minimum = 0;
        if (level == 0 || level == 1) {
            if (header[HeaderSizeOffset] == 0) break;
            headerLength = header[HeaderSizeOffset] + size_t{2};
            minimum = (level == 0 ? Level0MinimumLength : Level1MinimumLength) + header[NameLengthOffset];
        } else if (level == 2) {
            headerLength = Le16(header, HeaderSizeOffset);
            minimum = Level2MinimumLength;
        } else {
            NoteDamage(vn, "header" + At(position) + " has the unknown level " + TrimmedNumberText(level));
            break;
        }
        if (headerLength < minimum) {
            NoteDamage(vn, "header" + At(position) + " gives its size as " + TrimmedNumberText(headerLength) +
                               " bytes, too few for its fields");
            break;
        }
        header.resize(headerLength);
        const auto rest = std::span<uint8_t>(header).subspan(CommonPartLength);
        if (vn.files.FileRead(handle, rest) < rest.size()) {
            NoteCutShort(vn, "header", position);
            break;
        }

        std::string name;
        uint16_t date = 0;
        uint16_t time = 0;
        if (level == 2) {
            name = Level2Name(header);
            UnixTimeToDos(Le32(header, UnixTimeOffset), date, time);
        } else {
            name.assign(header.begin() + NameOffset, header.begin() + NameOffset + header[NameLengthOffset]);
            date = Le16(header, DateOffset);
            time = Le16(header, TimeOffset);
        }
        if (name.size() > ListedNameLength) name.resize(ListedNameLength);
        const uint32_t originalSize = Le32(header, OriginalSizeOffset);
        total += originalSize;
        vn.catalog.AddEntryLine(name, originalSize, date, time, lineCount);
        ++listed;

        const uint32_t storedSize = Le32(header, StoredSizeOffset);
        const int64_t next = position + static_cast<int64_t>(headerLength) + storedSize;
        if (next > length) {
            NotePastEnd(vn, "stored size", storedSize, "member", position);
            break;
        }
        if (storedSize != 0 && !SeekHeader(vn, handle, next)) break;
        position = next;
    }

    // An archive that lists nothing still shows its catalog of 0 files.
    EndCatalog(vn, archive, listed == 0 ? 1 : listed, total, listed);
}

}  // namespace vantrel
