// LZH catalog reader: walks the member headers from the first byte of the
// archive, one header per member, stepping over each member's data.
#include <cctype>
#include <optional>
#include <vector>

#include "catalog/decoders/decoder.h"
#include "catalog/reader_support.h"
#include "catalog/readers.h"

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
constexpr size_t Level3WordSize = 4;
constexpr size_t Level3HeaderSizeOffset = 24;
constexpr size_t Level3FirstExtSizeOffset = 28;
constexpr size_t Level3MinimumLength = 32;
constexpr size_t Level3MaximumLength = size_t{1024} * 1024;
constexpr uint8_t OsNine68k = 'K';
constexpr size_t ExtTypeLength = 1;
constexpr size_t ExtNextSizeLength = 2;
constexpr uint8_t ExtHeaderCrc = 0x00;
constexpr uint8_t ExtFileName = 0x01;
constexpr uint8_t ExtDirectory = 0x02;
constexpr uint8_t ExtComment = 0x3F;
constexpr uint8_t ExtDosAttributes = 0x40;
constexpr uint8_t ExtUnixTime = 0x54;
constexpr uint8_t DirectorySeparator = 0xFF;
constexpr size_t AttributeOffset = 19;
constexpr size_t Level2CrcOffset = 21;
constexpr size_t Level2OsOffset = 23;
constexpr size_t ListedNameLength = 13;

// A method field reads "-xxx-": "-lh5-", "-lz4-", "-pm2-" and the like.
bool MethodIsValid(std::span<const uint8_t> header) {
    if (header[MethodOffset] != '-' || header[MethodOffset + MethodLength - 1] != '-') return false;
    for (size_t i = MethodOffset + 1; i < MethodOffset + MethodLength - 1; ++i) {
        if (header[i] < 0x21 || header[i] > 0x7E) return false;
    }
    return true;
}

// Calls visit(type, data) for each extended header of a chain whose first
// size is firstSize and whose headers follow one another in chain, each
// ending with the size of the next in sizeWidth bytes (2, or 4 at level 3);
// a size that does not fit ends the chain.
template <typename Visit>
void EachExtension(std::span<const uint8_t> chain, size_t firstSize, size_t sizeWidth, Visit visit) {
    size_t offset = 0;
    size_t extSize = firstSize;
    while (extSize != 0) {
        if (extSize < ExtTypeLength + sizeWidth || extSize > chain.size() - offset) break;
        visit(chain[offset], chain.subspan(offset + ExtTypeLength, extSize - ExtTypeLength - sizeWidth));
        offset += extSize;
        extSize = sizeWidth == 4 ? Le32(chain, offset - sizeWidth) : Le16(chain, offset - sizeWidth);
    }
}

// Where the extended headers of a level-2 or level-3 header start, and the
// first one's size.
struct ExtensionChain {
    std::span<const uint8_t> chain;
    size_t firstSize = 0;
    size_t sizeWidth = 2;
};

ExtensionChain ChainOf(std::span<const uint8_t> header, uint8_t level) {
    if (level == 3) return {header.subspan(Level3MinimumLength), Le32(header, Level3FirstExtSizeOffset), 4};
    return {header.subspan(Level2MinimumLength), Le16(header, Level2FirstExtSizeOffset), 2};
}

// Name from the file-name extended header of a level-2 or level-3 header;
// empty when the header carries none.
std::string ExtensionName(std::span<const uint8_t> header, uint8_t level) {
    std::string name;
    const ExtensionChain ext = ChainOf(header, level);
    EachExtension(ext.chain, ext.firstSize, ext.sizeWidth, [&](uint8_t type, std::span<const uint8_t> data) {
        if (type == ExtFileName) name.assign(data.begin(), data.end());
    });
    return name;
}

// What a member's extended headers add to its record: the name and folder
// (the folder's parts separated by FFh, given here as "/"), the comment,
// the attributes, a Unix time.
void TakeExtensions(std::span<const uint8_t> chain, size_t firstSize, size_t sizeWidth,
                    ArchiveMember& member) {
    std::string fileName = member.name;
    std::string folder;
    EachExtension(chain, firstSize, sizeWidth, [&](uint8_t type, std::span<const uint8_t> data) {
        if (type == ExtFileName) {
            fileName.assign(data.begin(), data.end());
        } else if (type == ExtDirectory) {
            folder.assign(data.begin(), data.end());
            for (char& c : folder) {
                if (static_cast<uint8_t>(c) == DirectorySeparator) c = '/';
            }
            if (!folder.empty() && folder.back() != '/') folder += '/';
        } else if (type == ExtComment) {
            member.comment.assign(data.begin(), data.end());
        } else if (type == ExtDosAttributes && data.size() >= 2) {
            member.attributes = Le16(data, 0);
        } else if (type == ExtUnixTime && data.size() >= 4) {
            member.unixTime = Le32(data, 0);
        }
    });
    member.name = folder + fileName;
}

// The record of a header as far as its base header tells (name of level 0
// and 1, sizes, method, CRC, times, attributes).
ArchiveMember BaseMember(std::span<const uint8_t> header, uint8_t level, int64_t dataOffset) {
    ArchiveMember member;
    member.kind = "LZH";
    member.headerLevel = level;
    member.method.assign(header.begin() + MethodOffset, header.begin() + MethodOffset + MethodLength);
    member.isDirectory = member.method == "-lhd-";
    member.size = Le32(header, OriginalSizeOffset);
    member.packedSize = Le32(header, StoredSizeOffset);
    member.crcBits = 16;
    member.dataOffset = dataOffset;
    if (level >= 2) {
        member.crc = Le16(header, Level2CrcOffset);
        member.hostOs = header[Level2OsOffset];
        member.unixTime = Le32(header, UnixTimeOffset);
        UnixTimeToDos(*member.unixTime, member.dosDate, member.dosTime);
        return member;
    }
    const size_t nameLength = header[NameLengthOffset];
    member.name.assign(header.begin() + NameOffset,
                       header.begin() + static_cast<std::ptrdiff_t>(NameOffset + nameLength));
    member.crc = Le16(header, NameOffset + nameLength);
    if (level == 1) member.hostOs = header[NameOffset + nameLength + 2];
    member.dosDate = Le16(header, DateOffset);
    member.dosTime = Le16(header, TimeOffset);
    member.attributes = header[AttributeOffset];
    return member;
}

std::string At(int64_t position) { return " at offset " + TrimmedNumberText(position); }

// Reads the extended headers of a level-1 header that follow its base header
// at offset into chain, up to the member's end at limit; false after a disk
// error or a chain that runs past limit (both noted).
bool ReadLevel1Extensions(Vncat& vn, int handle, std::span<const uint8_t> header, int64_t offset,
                          int64_t limit, std::vector<uint8_t>& chain) {
    chain.clear();
    size_t extSize = Le16(header, header.size() - ExtNextSizeLength);
    while (extSize != 0) {
        if (extSize < ExtTypeLength + ExtNextSizeLength ||
            offset + static_cast<int64_t>(chain.size() + extSize) > limit) {
            NoteDamage(vn, "extended headers of the header" +
                               At(offset - static_cast<int64_t>(header.size())) + " run past its member");
            return false;
        }
        const size_t start = chain.size();
        chain.resize(start + extSize);
        if (vn.files.FileRead(handle, std::span<uint8_t>(chain).subspan(start)) != extSize) {
            NoteCutShort(vn, "extended header", offset + static_cast<int64_t>(start));
            return false;
        }
        extSize = Le16(chain, chain.size() - ExtNextSizeLength);
    }
    return true;
}

}  // namespace

bool LzhProbe(std::span<const uint8_t> bytes) {
    if (bytes.size() <= CommonPartLength) return false;
    // A method of the families real archives use: -lh?-, -lz?-, -pm?-.
    const std::span<const uint8_t> method = bytes.subspan(MethodOffset, MethodLength);
    const auto alnum = [](uint8_t c) { return std::isalnum(c) != 0; };
    if (method[0] != '-' || method[4] != '-' || !(method[1] == 'l' || method[1] == 'p') ||
        !alnum(method[2]) || !alnum(method[3])) {
        return false;
    }
    const uint8_t level = bytes[LevelOffset];
    if (level == 0 || level == 1) {
        // The byte sum of the header from offset 2 on.
        const size_t size = bytes[HeaderSizeOffset];
        if (size < LevelOffset || bytes.size() < size + 2) return false;
        uint8_t sum = 0;
        for (const uint8_t byte : bytes.subspan(2, size)) sum = static_cast<uint8_t>(sum + byte);
        return sum == bytes[1];
    }
    if (level != 2 && level != 3) return false;
    // The CRC-16 of the whole header, its own two bytes taken as 0, held in
    // extended header 00h.
    size_t size = 0;
    if (level == 2) {
        size = Le16(bytes, HeaderSizeOffset);
        if (bytes.size() > Level2OsOffset && bytes[Level2OsOffset] == OsNine68k) size += 2;
    } else {
        if (Le16(bytes, HeaderSizeOffset) != Level3WordSize || bytes.size() < Level3MinimumLength)
            return false;
        size = Le32(bytes, Level3HeaderSizeOffset);
    }
    const size_t minimum = level == 2 ? Level2MinimumLength : Level3MinimumLength;
    if (size < minimum || bytes.size() < size) return false;
    std::vector<uint8_t> header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    std::optional<size_t> crcAt;
    size_t chainEnd = 0;
    const ExtensionChain ext = ChainOf(header, level);
    EachExtension(ext.chain, ext.firstSize, ext.sizeWidth, [&](uint8_t type, std::span<const uint8_t> data) {
        if (type == ExtHeaderCrc && data.size() >= 2 && !crcAt)
            crcAt = static_cast<size_t>(data.data() - header.data());
        chainEnd = static_cast<size_t>(data.data() - header.data()) + data.size() + ext.sizeWidth;
    });
    // A writer that leaves out the CRC (LHA for OS-9/68k): the extended
    // headers fill the header exactly, ending with a size of 0.
    if (!crcAt) return ext.firstSize != 0 && chainEnd == size && Le16(header, size - ExtNextSizeLength) == 0;
    const uint16_t stored = Le16(header, *crcAt);
    header[*crcAt] = header[*crcAt + 1] = 0;
    return Crc16(0, header) == stored;
}

void CatalogLzh(Vncat& vn) { CatalogLzhFrom(vn, 0); }

void CatalogLzhFrom(Vncat& vn, int64_t start) {
    ArchiveCatalog archive;
    if (!BeginCatalog(vn, archive)) return;
    int& lineCount = archive.lineCount;
    const int handle = archive.handle;
    const int64_t length = archive.length;

    uint64_t total = 0;
    int listed = 0;
    int64_t position = start;
    if (position != 0 && !SeekHeader(vn, handle, position)) position = length;
    std::vector<uint8_t> header;
    // Every header moves the position forward by at least its own length, so
    // the walk ends at the end of the file at the latest; a file that ends
    // right after a member ends the archive as its end byte 0 does.
    // Past the listed members the walk goes on only to hand the rest to the
    // member visitor.
    const bool wantsMembers = WantsMembers(vn);
    std::vector<uint8_t> extensions;
    while ((listed < MaxListedMembers || wantsMembers) && position < length) {
        header.assign(CommonPartLength, 0);
        const size_t got = vn.files.FileRead(handle, header);
        if (vn.files.LastCallFailed()) {
            NoteDiskError(vn, "header", position);
            break;
        }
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
            NoteFault(vn, "header", position, "has no method of the form -xxx-");
            break;
        }

        // Reads the header on to size bytes; false, noted, when it cannot.
        const auto extendTo = [&](size_t size) {
            const size_t have = header.size();
            if (size <= have) return true;
            header.resize(size);
            const auto rest = std::span<uint8_t>(header).subspan(have);
            if (vn.files.FileRead(handle, rest) == rest.size()) return true;
            NoteCutShort(vn, "header", position);
            return false;
        };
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
        } else if (level == 3) {
            // A word size of 4 (the only one there is), and a 32-bit header
            // size at offset 24.
            if (Le16(header, HeaderSizeOffset) != Level3WordSize) {
                NoteFault(vn, "header", position,
                          "gives the level-3 word size " + TrimmedNumberText(Le16(header, HeaderSizeOffset)));
                break;
            }
            if (!extendTo(Level3MinimumLength)) break;
            headerLength = Le32(header, Level3HeaderSizeOffset);
            minimum = Level3MinimumLength;
            if (headerLength > Level3MaximumLength) {
                NoteFault(vn, "header", position,
                          "gives its size as " + TrimmedNumberText(headerLength) +
                              " bytes, more than a header holds");
                break;
            }
        } else {
            NoteFault(vn, "header", position, "has the unknown level " + TrimmedNumberText(level));
            break;
        }
        if (headerLength < minimum) {
            NoteFault(
                vn, "header", position,
                "gives its size as " + TrimmedNumberText(headerLength) + " bytes, too few for its fields");
            break;
        }
        if (!extendTo(headerLength)) break;
        // LHA for OS-9/68k gives a level-2 header the size of what follows
        // its size field: two bytes short of the whole.
        if (level == 2 && header[Level2OsOffset] == OsNine68k) {
            headerLength += 2;
            if (!extendTo(headerLength)) break;
        }

        const uint32_t storedSize = Le32(header, StoredSizeOffset);
        const int64_t next = position + static_cast<int64_t>(headerLength) + storedSize;
        if (listed < MaxListedMembers) {
            std::string name;
            uint16_t date = 0;
            uint16_t time = 0;
            if (level >= 2) {
                name = ExtensionName(header, level);
                UnixTimeToDos(Le32(header, UnixTimeOffset), date, time);
            } else {
                name.assign(header.begin() + NameOffset,
                            header.begin() + NameOffset + header[NameLengthOffset]);
                date = Le16(header, DateOffset);
                time = Le16(header, TimeOffset);
            }
            if (name.size() > ListedNameLength) name.resize(ListedNameLength);
            const uint32_t originalSize = Le32(header, OriginalSizeOffset);
            total += originalSize;
            vn.catalog.AddEntryLine(name, originalSize, date, time, lineCount);
            ++listed;
        }
        if (wantsMembers) {
            const int64_t dataOffset = position + static_cast<int64_t>(headerLength);
            ArchiveMember member = BaseMember(header, level, dataOffset);
            member.headerOffset = position;
            if (level == 2) {
                const ExtensionChain ext = ChainOf(header, level);
                TakeExtensions(ext.chain, ext.firstSize, ext.sizeWidth, member);
            } else if (level == 1) {
                // The extended headers follow the base header and count in
                // its stored size.
                if (!ReadLevel1Extensions(vn, handle, header, dataOffset, next, extensions)) break;
                TakeExtensions(extensions, Le16(header, headerLength - ExtNextSizeLength), ExtNextSizeLength,
                               member);
                member.dataOffset = dataOffset + static_cast<int64_t>(extensions.size());
                member.packedSize = storedSize - std::min<uint64_t>(storedSize, extensions.size());
            }
            VisitMember(vn, member);
        }

        if (next > length) {
            NotePastEnd(vn, "stored size", storedSize, "member", position);
            break;
        }
        if ((storedSize != 0 || wantsMembers) && !SeekHeader(vn, handle, next)) break;
        position = next;
    }

    // An archive that lists nothing still shows its catalog of 0 files.
    EndCatalog(vn, archive, listed == 0 ? 1 : listed, total, listed);
}

}  // namespace vantrel
