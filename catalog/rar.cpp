// RAR catalog reader: the block chain of RAR 1.5 to 4 archives and the
// header chain of RAR 5 archives, each block stepped over by its sizes.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "catalog/reader_support.h"
#include "catalog/readers.h"

namespace vantrel {

namespace {

constexpr uint8_t Rar4Marker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t Rar5Marker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr size_t ShownNameLength = 12;

// Whatever a walk met, and what it adds up.
struct Walk {
    Vncat& vn;
    ArchiveCatalog& archive;
    uint64_t total = 0;
    uint64_t members = 0;
    int listed = 0;
    bool encrypted = false;
    VolumeFacts volume;

    // name: the stored bytes up to a NUL, or, when utf8, a Unicode name in
    // UTF-8, listed in code page 437 and cut at 12 characters (with its
    // UTF-8 form beside it).
    void Member(std::string name, uint64_t sizeBytes, uint16_t date, uint16_t time, bool utf8 = false) {
        ++members;
        total += sizeBytes;
        if (listed >= MaxListedMembers) return;
        const auto nul = name.find('\0');
        if (nul != std::string::npos) name.resize(nul);
        if (utf8) {
            vn.catalog.AddUnicodeEntryLine(name, sizeBytes, date, time, archive.lineCount);
        } else {
            if (name.size() > ShownNameLength) name.resize(ShownNameLength);
            vn.catalog.AddEntryLine(name, sizeBytes, date, time, archive.lineCount);
        }
        ++listed;
    }
};

std::string MethodName(uint32_t method) {
    switch (method) {
        case 0: return "stored";
        case 1: return "fastest";
        case 2: return "fast";
        case 3: return "normal";
        case 4: return "good";
        case 5: return "best";
        default: return "method " + std::to_string(method);
    }
}

MemberVolume VolumeOf(bool from, bool into) {
    return from && into ? MemberVolume::Both
           : from       ? MemberVolume::ContinuedFrom
           : into       ? MemberVolume::ContinuedInto
                        : MemberVolume::Whole;
}

// Reads count bytes at position; false when they are not all there.
bool ReadAt(Vncat& vn, int handle, int64_t position, std::vector<uint8_t>& bytes, size_t count) {
    bytes.assign(count, 0);
    return vantrel::ReadAt(vn, handle, position, bytes) == count;
}

// RAR 1.5 to 4: after the marker, blocks of this frame:
//
//   0      2      3       5      7          11
//   +------+------+-------+------+----------+--------------------
//   | crc  | type | flags | size | add size | rest of the header, then add size bytes
//   +------+------+-------+------+----------+--------------------
//
// The add size is there when flag 8000h is set, and always in file and
// service headers (types 74h and 7Ah), which some writers send without the
// flag. "size" counts the header
// from its first byte; the block takes size + add size bytes. The crc is
// the low half of the CRC-32 of the header from its type on.
//
// File block (type 74h); the add size is the stored size:
//
//   7      11       15   16    20      24  25   26     28     32            40
//   +------+--------+----+-----+-------+---+----+------+------+-------------+------
//   |stored|original|host|crc  | time  |ver|meth| nLen | attr | high sizes  | name
//   +------+--------+----+-----+-------+---+----+------+------+-------------+------
//
// The high halves of both sizes are there when flag 0100h is set. The time
// is a DOS time word, then date word. Flags E0h all set: a directory.
constexpr size_t BlockStartLength = 7;
constexpr size_t BlockTypeOffset = 2;
constexpr size_t BlockFlagsOffset = 3;
constexpr size_t BlockSizeOffset = 5;
constexpr size_t AddSizeOffset = 7;
constexpr uint16_t FlagAddSize = 0x8000;
constexpr uint8_t TypeMain = 0x73;
constexpr uint8_t TypeFile = 0x74;
constexpr uint8_t TypeService = 0x7A;
constexpr uint8_t TypeEnd = 0x7B;
constexpr uint16_t MainEncryptedHeaders = 0x0080;
constexpr uint16_t MainVolume = 0x0001;
constexpr uint16_t MainFirstVolume = 0x0100;
constexpr uint16_t EndNextVolume = 0x0001;
constexpr size_t MainLength = 13;
constexpr size_t FileOriginalOffset = 11;
constexpr size_t FileTimeOffset = 20;
constexpr size_t FileNameLengthOffset = 26;
constexpr size_t FileHighPackOffset = 32;
constexpr size_t FileHighOriginalOffset = 36;
constexpr size_t FileFixedLength = 32;
constexpr size_t FileLargeLength = 40;
constexpr size_t FileHostOffset = 15;
constexpr size_t FileCrcOffset = 16;
constexpr size_t FileMethodOffset = 25;
constexpr size_t FileAttributesOffset = 28;
constexpr uint16_t FileSplitBefore = 0x0001;
constexpr uint16_t FileSplitAfter = 0x0002;
constexpr uint16_t FileEncrypted = 0x0004;
constexpr uint8_t FirstMethod = 0x30;
constexpr uint16_t FileLarge = 0x0100;
constexpr uint16_t FileUnicodeName = 0x0200;
constexpr uint16_t FileComment = 0x0008;
constexpr uint16_t FileDirectoryMask = 0x00E0;

void WalkRar4(Walk& walk, int64_t position) {
    Vncat& vn = walk.vn;
    const int handle = walk.archive.handle;
    const int64_t length = walk.archive.length;
    std::vector<uint8_t> block;
    for (bool first = true;; first = false) {
        if (first && position >= length) {
            NoteMissing(vn, "RAR main header", position);
            return;
        }
        if (position == length) return;  // no end block: the file's end ends the archive
        if (!ReadAt(vn, handle, position, block, BlockStartLength)) {
            NoteCutShort(vn, "header", position);
            return;
        }
        const uint8_t type = block[BlockTypeOffset];
        const uint16_t flags = Le16(block, BlockFlagsOffset);
        const size_t size = Le16(block, BlockSizeOffset);
        if (size < BlockStartLength ||
            ((flags & FlagAddSize || type == TypeService) && size < AddSizeOffset + 4) ||
            (type == TypeMain && size < MainLength) ||
            (type == TypeFile && size < ((flags & FileLarge) ? FileLargeLength : FileFixedLength))) {
            NoteFault(vn, "header", position, "gives an impossible size (" + std::to_string(size) + ")");
            return;
        }
        if (!ReadAt(vn, handle, position, block, size)) {
            NoteCutShort(vn, "header", position);
            return;
        }
        if (first && type != TypeMain) {
            NoteMissing(vn, "RAR main header", position);
            return;
        }
        // File and service headers always carry their packed size, flag
        // 8000h or not.
        const bool sized = (flags & FlagAddSize) || type == TypeFile || type == TypeService;
        uint64_t dataSize = sized ? Le32(block, AddSizeOffset) : 0;
        if (type == TypeMain && (flags & MainEncryptedHeaders)) {
            walk.encrypted = true;
            return;
        }
        if (type == TypeMain && (flags & MainVolume)) {
            walk.volume.isVolume = true;
            // Only RAR 3 and later mark the first volume.
            if (flags & MainFirstVolume) walk.volume.first = true;
        }
        if (type == TypeEnd) {
            if (walk.volume.isVolume) walk.volume.last = (flags & EndNextVolume) == 0;
            return;
        }
        if (type == TypeFile) {
            if (!(flags & FileComment) && (Crc32(std::span<const uint8_t>(block).subspan(BlockTypeOffset)) &
                                           0xFFFF) != Le16(block, 0)) {
                NoteFault(vn, "header", position, "fails its header CRC");
                return;
            }
            uint64_t original = Le32(block, FileOriginalOffset);
            if (flags & FileLarge) {
                dataSize |= static_cast<uint64_t>(Le32(block, FileHighPackOffset)) << 32;
                original |= static_cast<uint64_t>(Le32(block, FileHighOriginalOffset)) << 32;
            }
            const size_t nameOffset = (flags & FileLarge) ? FileLargeLength : FileFixedLength;
            const size_t nameLength = std::min<size_t>(Le16(block, FileNameLengthOffset), size - nameOffset);
            std::string name(block.begin() + static_cast<std::ptrdiff_t>(nameOffset),
                             block.begin() + static_cast<std::ptrdiff_t>(nameOffset + nameLength));
            if ((flags & FileDirectoryMask) == FileDirectoryMask) original = 0;
            // A Unicode name: UTF-8 alone, or packed after the OEM name's NUL.
            std::optional<std::string> unicode;
            if (flags & FileUnicodeName) {
                const size_t nul = name.find('\0');
                if (nul == std::string::npos) {
                    unicode = name;
                } else {
                    const auto bytes =
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size());
                    std::string decoded = Utf8FromRarPackedName(bytes.first(nul), bytes.subspan(nul + 1));
                    if (!decoded.empty()) unicode = std::move(decoded);
                }
            }
            if (WantsMembers(vn)) {
                ArchiveMember member;
                member.kind = "RAR";
                member.name = unicode ? *unicode : name.substr(0, name.find('\0'));
                member.nameIsUtf8 = unicode.has_value();
                if (member.name != name) member.rawName = name;
                member.size = original;
                member.packedSize = dataSize;
                member.methodCode = block[FileMethodOffset];
                member.unpackVersion = block[FileMethodOffset - 1];
                member.method =
                    MethodName(member.methodCode - std::min<uint32_t>(member.methodCode, FirstMethod));
                member.crc = Le32(block, FileCrcOffset);
                member.dosDate = Le16(block, FileTimeOffset + 2);
                member.dosTime = Le16(block, FileTimeOffset);
                member.hostOs = block[FileHostOffset];
                member.attributes = Le32(block, FileAttributesOffset);
                member.flags = flags;
                member.encrypted = (flags & FileEncrypted) != 0;
                member.isDirectory = (flags & FileDirectoryMask) == FileDirectoryMask;
                member.volume = VolumeOf(flags & FileSplitBefore, flags & FileSplitAfter);
                member.dataOffset = position + static_cast<int64_t>(size);
                VisitMember(vn, member);
            }
            if (flags & (FileSplitBefore | FileSplitAfter)) ++walk.volume.continuedMembers;
            // A volume whose first member starts in the one before is not
            // the first.
            if (walk.members == 0 && walk.volume.isVolume && (flags & FileSplitBefore))
                walk.volume.first = false;
            walk.Member(unicode ? std::move(*unicode) : std::move(name), original,
                        Le16(block, FileTimeOffset + 2), Le16(block, FileTimeOffset), unicode.has_value());
        }
        const int64_t next = position + static_cast<int64_t>(size);
        if (dataSize > static_cast<uint64_t>(length - std::min(next, length))) {
            NoteFault(vn, "header", position, "gives a size past the end of the file");
            return;
        }
        position = next + static_cast<int64_t>(dataSize);
    }
}

// RAR 5: after the marker, headers of this frame:
//
//   0       4
//   +-------+-------------+------+-------+------------+-----------+--------------+------------+---------
//   | crc32 | header size | type | flags | extra size | data size | type's fields| extra area | data ...
//   +-------+-------------+------+-------+------------+-----------+--------------+------------+---------
//
// Every field after the CRC but the CRC-32s and times of a file header is a
// variable-length integer: 7 bits a byte, low bits first, the high bit set
// on every byte but the last. The header size counts from the type to the
// end of the extra area; the CRC covers the header from its size on. The
// extra size is there with flag 1, the data size with flag 2.
//
// File header (type 2), the type's fields:
//
//   +------------+----------+------------+--------+-------+-----------+------+------+-------
//   | file flags | original | attributes | mtime? | crc?  | compress. | host | nLen | name
//   +------------+----------+------------+--------+-------+-----------+------+------+-------
//
// The Unix mtime (4 bytes) is there with file flag 2, the data CRC (4 bytes)
// with file flag 4; file flag 1 marks a directory. The extra area holds
// records (size, type, data); the time record (type 3) starts with its
// flags: 1 Unix time (4 bytes) or else FILETIME (8 bytes), 2 mtime present.
constexpr size_t VintMaxLength = 10;
constexpr size_t CrcLength = 4;
constexpr uint64_t MaxHeaderSize = uint64_t{2} * 1024 * 1024;
constexpr uint64_t HeaderExtra = 0x0001;
constexpr uint64_t HeaderData = 0x0002;
constexpr uint64_t HeaderSplitBefore = 0x0008;
constexpr uint64_t HeaderSplitAfter = 0x0010;
constexpr uint64_t RecordEncryption = 1;
constexpr uint64_t Type5Main = 1;
constexpr uint64_t Type5File = 2;
constexpr uint64_t Type5Encryption = 4;
constexpr uint64_t Type5End = 5;
constexpr uint64_t Archive5Volume = 0x0001;
constexpr uint64_t Archive5VolumeNumber = 0x0002;
constexpr uint64_t End5NextVolume = 0x0001;
constexpr uint64_t FileDirectory = 0x0001;
constexpr uint64_t FileTime = 0x0002;
constexpr uint64_t FileCrc = 0x0004;
constexpr uint64_t RecordTime = 3;
constexpr uint64_t TimeUnix = 0x0001;
constexpr uint64_t TimeModified = 0x0002;
constexpr int64_t FileTimeUnixEpochSeconds = 11644473600;

// A cursor over one header's bytes; any read past them or an integer that
// never ends leaves it failed.
class Fields {
public:
    explicit Fields(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t Vint() {
        uint64_t value = 0;
        for (size_t i = 0; i < VintMaxLength; ++i) {
            if (at_ >= bytes_.size()) {
                failed_ = true;
                return 0;
            }
            const uint8_t byte = bytes_[at_++];
            value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80)) return value;
        }
        failed_ = endless_ = true;
        return 0;
    }
    uint64_t Fixed(size_t count) {
        if (bytes_.size() - at_ < count) {
            failed_ = true;
            at_ = bytes_.size();
            return 0;
        }
        at_ += count;
        return count == 4 ? Le32(bytes_, at_ - 4) : Le64(bytes_, at_ - 8);
    }
    std::span<const uint8_t> Take(uint64_t count) {
        if (bytes_.size() - at_ < count) {
            failed_ = true;
            at_ = bytes_.size();
            return {};
        }
        at_ += static_cast<size_t>(count);
        return bytes_.subspan(at_ - static_cast<size_t>(count), static_cast<size_t>(count));
    }
    size_t Offset() const { return at_; }
    bool Failed() const { return failed_; }
    bool Endless() const { return endless_; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool failed_ = false;
    bool endless_ = false;
};

// The modification time of a file header's time record, if it has one.
bool RecordModifiedTime(std::span<const uint8_t> extra, int64_t& unixTime) {
    Fields records(extra);
    while (!records.Failed() && records.Offset() < extra.size()) {
        const uint64_t size = records.Vint();
        Fields record(records.Take(size));
        if (records.Failed() || record.Vint() != RecordTime) continue;
        const uint64_t flags = record.Vint();
        if (!(flags & TimeModified)) return false;
        if (flags & TimeUnix) {
            unixTime = static_cast<int64_t>(record.Fixed(4));
        } else {
            const uint64_t fileTime = record.Fixed(8);
            unixTime = static_cast<int64_t>(fileTime / 10000000) - FileTimeUnixEpochSeconds;
        }
        return !record.Failed();
    }
    return false;
}

// Whether the extra area holds an encryption record.
bool HasEncryptionRecord(std::span<const uint8_t> extra) {
    Fields records(extra);
    while (!records.Failed() && records.Offset() < extra.size()) {
        const uint64_t size = records.Vint();
        Fields record(records.Take(size));
        if (!records.Failed() && record.Vint() == RecordEncryption) return true;
    }
    return false;
}

// What the frame of a file header says about its member.
struct Frame {
    uint64_t flags = 0;
    uint64_t dataSize = 0;
    int64_t dataOffset = 0;
};

// Lists one file header's fields; false when they do not fit the header.
bool FileHeader(Walk& walk, Fields& fields, std::span<const uint8_t> extra, const Frame& frame) {
    const uint64_t fileFlags = fields.Vint();
    uint64_t original = fields.Vint();
    const uint64_t attributes = fields.Vint();
    int64_t unixTime = 0;
    bool timed = false;
    if (fileFlags & FileTime) {
        unixTime = static_cast<int64_t>(fields.Fixed(4));
        timed = true;
    }
    const uint64_t crc = (fileFlags & FileCrc) ? fields.Fixed(4) : 0;
    const uint64_t compression = fields.Vint();
    const uint64_t host = fields.Vint();
    const std::span<const uint8_t> name = fields.Take(fields.Vint());
    if (fields.Failed()) return false;
    if (!timed) timed = RecordModifiedTime(extra, unixTime);
    uint16_t date = 0;
    uint16_t time = 0;
    if (timed) UnixTimeToDos(unixTime, date, time);
    if (WantsMembers(walk.vn)) {
        ArchiveMember member;
        member.kind = "RAR";
        member.name.assign(name.begin(), name.end());
        member.nameIsUtf8 = true;
        member.size = original;
        member.packedSize = frame.dataSize;
        member.methodCode = static_cast<uint32_t>(compression >> 7 & 7);
        member.method = MethodName(member.methodCode);
        member.crc = static_cast<uint32_t>(crc);
        member.crcBits = (fileFlags & FileCrc) ? 32 : 0;
        member.dosDate = date;
        member.dosTime = time;
        if (timed) member.unixTime = unixTime;
        member.hostOs = static_cast<uint8_t>(host);
        member.attributes = static_cast<uint32_t>(attributes);
        member.flags = static_cast<uint32_t>(frame.flags);
        member.encrypted = HasEncryptionRecord(extra);
        member.isDirectory = (fileFlags & FileDirectory) != 0;
        member.volume = VolumeOf(frame.flags & HeaderSplitBefore, frame.flags & HeaderSplitAfter);
        member.dataOffset = frame.dataOffset;
        VisitMember(walk.vn, member);
    }
    if (frame.flags & (HeaderSplitBefore | HeaderSplitAfter)) ++walk.volume.continuedMembers;
    if (fileFlags & FileDirectory) original = 0;
    walk.Member(std::string(name.begin(), name.end()), original, date, time, true);
    return true;
}

void WalkRar5(Walk& walk, int64_t position) {
    Vncat& vn = walk.vn;
    const int handle = walk.archive.handle;
    const int64_t length = walk.archive.length;
    std::vector<uint8_t> bytes;
    for (bool first = true;; first = false) {
        if (first && position >= length) {
            NoteMissing(vn, "RAR main header", position);
            return;
        }
        if (position == length) return;  // no end header: the file's end ends the archive
        if (position > length) {
            NoteFault(vn, "header", position, "is cut short");
            return;
        }
        const auto startLength =
            static_cast<size_t>(std::min<int64_t>(length - position, CrcLength + VintMaxLength));
        if (!ReadAt(vn, handle, position, bytes, startLength)) {
            NoteCutShort(vn, "header", position);
            return;
        }
        Fields start(std::span<const uint8_t>(bytes).subspan(std::min(CrcLength, bytes.size())));
        const uint64_t headerSize = start.Vint();
        if (bytes.size() < CrcLength || start.Failed()) {
            NoteFault(vn, "header", position,
                      start.Endless() ? "has a size that never ends" : "is cut short");
            return;
        }
        const size_t sizeLength = start.Offset();
        if (headerSize == 0 || headerSize > MaxHeaderSize) {
            NoteFault(vn, "header", position,
                      "gives an impossible size (" + std::to_string(headerSize) + ")");
            return;
        }
        const int64_t headerEnd = position + static_cast<int64_t>(CrcLength + sizeLength + headerSize);
        if (headerEnd > length) {
            NoteFault(vn, "header", position, "is cut short");
            return;
        }
        if (!ReadAt(vn, handle, position, bytes, static_cast<size_t>(headerEnd - position))) {
            NoteCutShort(vn, "header", position);
            return;
        }
        const std::span<const uint8_t> all(bytes);
        if (Crc32(all.subspan(CrcLength)) != Le32(all, 0)) {
            NoteFault(vn, "header", position, "fails its header CRC");
            return;
        }
        const std::span<const uint8_t> header = all.subspan(CrcLength + sizeLength);
        Fields fields(header);
        const uint64_t type = fields.Vint();
        const uint64_t flags = fields.Vint();
        const uint64_t extraSize = (flags & HeaderExtra) ? fields.Vint() : 0;
        const uint64_t dataSize = (flags & HeaderData) ? fields.Vint() : 0;
        if (fields.Failed() || extraSize > header.size() - fields.Offset()) {
            NoteFault(vn, "header", position,
                      fields.Endless() ? "has a field that never ends" : "has fields past its own size");
            return;
        }
        if (first && type != Type5Main && type != Type5Encryption) {
            NoteMissing(vn, "RAR main header", position);
            return;
        }
        if (type == Type5Encryption) {
            walk.encrypted = true;
            return;
        }
        if (type == Type5Main) {
            Fields main(header.subspan(fields.Offset()));
            const uint64_t archiveFlags = main.Vint();
            if (!main.Failed() && (archiveFlags & Archive5Volume)) {
                walk.volume.isVolume = true;
                // The number is there from the second volume on.
                walk.volume.first = !(archiveFlags & Archive5VolumeNumber) || main.Vint() == 0;
            }
        }
        if (type == Type5End) {
            Fields end(header.subspan(fields.Offset()));
            const uint64_t endFlags = end.Vint();
            if (walk.volume.isVolume && !end.Failed()) walk.volume.last = (endFlags & End5NextVolume) == 0;
            return;
        }
        if (type == Type5File) {
            const std::span<const uint8_t> extra =
                header.subspan(header.size() - static_cast<size_t>(extraSize));
            Fields fileFields(
                header.first(header.size() - static_cast<size_t>(extraSize)).subspan(fields.Offset()));
            if (!FileHeader(walk, fileFields, extra, Frame{flags, dataSize, headerEnd})) {
                NoteFault(
                    vn, "header", position,
                    fileFields.Endless() ? "has a field that never ends" : "has fields past its own size");
                return;
            }
        }
        if (dataSize > static_cast<uint64_t>(length - headerEnd)) {
            NoteFault(vn, "header", position, "gives a size past the end of the file");
            return;
        }
        position = headerEnd + static_cast<int64_t>(dataSize);
    }
}

}  // namespace

bool RarProbe(std::span<const uint8_t> bytes) {
    const auto starts = [&](std::span<const uint8_t> marker) {
        return bytes.size() >= marker.size() && std::equal(marker.begin(), marker.end(), bytes.begin());
    };
    if (starts(Rar4Marker)) {
        // The main header, its CRC the low half of the CRC-32 from its type on.
        const std::span<const uint8_t> main = bytes.subspan(sizeof(Rar4Marker));
        return main.size() >= MainLength && main[BlockTypeOffset] == TypeMain &&
               (Crc32(main.subspan(BlockTypeOffset, MainLength - BlockTypeOffset)) & 0xFFFF) == Le16(main, 0);
    }
    if (!starts(Rar5Marker)) return false;
    // A main or encryption header: CRC-32, then its size and type, one
    // byte each at any sane size, the CRC over the size and what it counts.
    const std::span<const uint8_t> header = bytes.subspan(sizeof(Rar5Marker));
    if (header.size() < CrcLength + 2 || header[CrcLength] & 0x80 || header[CrcLength + 1] & 0x80)
        return false;
    const size_t size = header[CrcLength];
    if (header[CrcLength + 1] != Type5Main && header[CrcLength + 1] != Type5Encryption) return false;
    return header.size() >= CrcLength + 1 + size &&
           Crc32(header.subspan(CrcLength, 1 + size)) == Le32(header, 0);
}

void CatalogRar(Vncat& vn) { CatalogRarFrom(vn, 0); }

void CatalogRarFrom(Vncat& vn, int64_t start) {
    ArchiveCatalog archive;
    if (!BeginCatalog(vn, archive)) return;
    const int handle = archive.handle;

    Walk walk{vn, archive, 0, 0, 0, false, {}};
    // Only the bytes that arrive count: a file that ends inside the marker
    // holds none.
    std::array<uint8_t, sizeof(Rar5Marker)> marker{};
    const size_t markerBytes = ReadAt(vn, handle, start, marker);
    const bool markerRead = !vn.files.LastCallFailed();
    const auto starts = [&](std::span<const uint8_t> expected) {
        return markerBytes >= expected.size() && std::equal(expected.begin(), expected.end(), marker.begin());
    };
    if (!markerRead) {
        NoteDiskError(vn, "marker", start);
    } else if (starts(Rar5Marker)) {
        WalkRar5(walk, start + static_cast<int64_t>(sizeof(Rar5Marker)));
    } else if (starts(Rar4Marker)) {
        WalkRar4(walk, start + static_cast<int64_t>(sizeof(Rar4Marker)));
    } else {
        NoteMissing(vn, "RAR marker", start);
    }

    if (walk.encrypted) {
        vn.catalog.EntryCount = 0;
        StatusMessageAndWait(vn, "Headers of " + vn.ArchivePath + " are encrypted");
        vn.failureNotice = vn.ArchivePath + ": headers are encrypted; the archive cannot be listed";
        vn.files.FileClose(handle);
        return;
    }
    NoteVolume(vn, walk.volume);
    EndCatalog(vn, archive, walk.listed + 1, walk.total, walk.members);
}

}  // namespace vantrel
