// ZIP catalog reader: finds the end-of-central-directory record by a search
// backwards from the end of the file and lists the central directory.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "catalog/reader_support.h"
#include "catalog/readers.h"

namespace vantrel {

namespace {

// End-of-central-directory record, then the archive comment:
//
//   0      4      6      8      10     12          16          20     22
//   +------+------+------+------+------+-----------+-----------+------+---------
//   |PK 5 6| disk |cdDisk|onDisk|total | cd size   | cd offset |cmtLen| comment
//   +------+------+------+------+------+-----------+-----------+------+---------
constexpr size_t EndRecordSize = 22;
constexpr size_t EndMemberCountOffset = 10;
constexpr size_t EndDirectorySizeOffset = 12;
constexpr size_t EndDirectoryOffsetOffset = 16;
constexpr uint16_t SaturatedCount = 0xFFFF;
constexpr uint32_t Saturated32 = 0xFFFFFFFF;

// ZIP64 end-of-central-directory locator, just in front of the end record:
//
//   0      4          8                    16         20
//   +------+----------+--------------------+----------+
//   |PK 6 7| disk     | ZIP64 end offset   | disks    |
//   +------+----------+--------------------+----------+
constexpr size_t Zip64LocatorSize = 20;
constexpr size_t LocatorRecordOffset = 8;

// ZIP64 end-of-central-directory record (fixed part):
//
//   0      4          12   14   16     20     24        32        40        48        56
//   +------+----------+----+----+------+------+---------+---------+---------+---------+
//   |PK 6 6| rec size |made|need| disk |cdDisk| onDisk  | total   | cd size | cd offset|
//   +------+----------+----+----+------+------+---------+---------+---------+---------+
constexpr size_t Zip64RecordSize = 56;
constexpr size_t Zip64MemberCountOffset = 32;
constexpr size_t Zip64DirectoryOffsetOffset = 48;

// Central directory header, then name, extra field and file comment:
//
//   0      4    6    8    10   12   14   16    20    24     28   30   32   34   36   38      42      46
//   +------+----+----+----+----+----+----+-----+-----+------+----+----+----+----+----+-------+-------+-----
//   |PK 1 2|made|need|flag|meth|time|date| crc |csize|usize |nLen|xLen|cLen|disk|iatt| eattr | local | name
//   +------+----+----+----+----+----+----+-----+-----+------+----+----+----+----+----+-------+-------+-----
constexpr size_t HeaderFixedSize = 46;
constexpr size_t HeaderFlagOffset = 8;
constexpr size_t HeaderMethodOffset = 10;
constexpr size_t HeaderTimeOffset = 12;
constexpr size_t HeaderDateOffset = 14;
constexpr size_t HeaderCrcOffset = 16;
constexpr size_t HeaderPackedSizeOffset = 20;
constexpr size_t HeaderSizeOffset = 24;
constexpr size_t HeaderNameLengthOffset = 28;
constexpr size_t HeaderExtraLengthOffset = 30;
constexpr size_t HeaderCommentLengthOffset = 32;
constexpr size_t HeaderExternalOffset = 38;
constexpr size_t HeaderLocalOffset = 42;
constexpr size_t ShownNameLength = 12;
constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagUtf8Name = 0x0800;
constexpr uint32_t DosDirectory = 0x10;

// Local header, in front of each member's data:
//
//   0      4    6    8    10   12   14   18    22    26   28   30
//   +------+----+----+----+----+----+-----+-----+-----+----+----+------+-------+------
//   |PK 3 4|need|flag|meth|time|date| crc |csize|usize|nLen|xLen| name | extra | data
//   +------+----+----+----+----+----+-----+-----+-----+----+----+------+-------+------
constexpr size_t LocalFixedSize = 30;
constexpr size_t LocalNameLengthOffset = 26;
constexpr size_t LocalExtraLengthOffset = 28;

// Extra field blocks: 2-byte ID, 2-byte data length, data. The ZIP64 block
// holds, 8 bytes each and in this order, the uncompressed size, the
// compressed size and the local header offset, each only when the header's
// own field is saturated.
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t UnicodePathExtraId = 0x7075;

constexpr uint8_t EndSignature[] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint8_t HeaderSignature[] = {0x50, 0x4B, 0x01, 0x02};
constexpr uint8_t LocalSignature[] = {0x50, 0x4B, 0x03, 0x04};
// The first part of a split or spanned archive starts with one of these.
constexpr uint8_t SplitSignature[] = {0x50, 0x4B, 0x07, 0x08};
constexpr uint8_t SingleSegmentSignature[] = {0x50, 0x4B, 0x30, 0x30};
constexpr uint8_t LocatorSignature[] = {0x50, 0x4B, 0x06, 0x07};
constexpr uint8_t Zip64Signature[] = {0x50, 0x4B, 0x06, 0x06};

// Search windows at the end of the file; after the last one a single pass
// covers the longest comment an end record can carry.
constexpr int FirstWindow = 550;
constexpr int WindowStep = 150;
constexpr int LastWindow = 3400;
constexpr int64_t CommentReach = 65535 + static_cast<int64_t>(EndRecordSize);

// The most of the central directory read at once: one whole DOS read. A
// larger block would need no fewer reads and would fall out of the cache.
constexpr int64_t DirectoryBlockBytes = 65535;

bool HasSignature(std::span<const uint8_t> bytes, size_t offset, const uint8_t (&signature)[4]) {
    return offset + 4 <= bytes.size() && std::memcmp(bytes.data() + offset, signature, 4) == 0;
}

int64_t Clamped(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

struct EndRecord {
    uint64_t memberCount = 0;
    uint64_t directoryOffset = 0;  // where the directory is, the shift taken in
    // How far the archive lies behind where its offsets say: bytes put in
    // front of it (a program, "junk") without its offsets mended.
    int64_t shift = 0;
};

// The archive's last bytes, held in one piece that grows towards the start
// of the file as the search and the directory need more; each byte is read
// once. The few places a candidate end record points to are read apart.
class ZipTail {
public:
    // Reads the bytes every search window up to the last one covers; the
    // rest of the comment's reach is read only when the search gets there.
    ZipTail(FileRoutines& files, int handle, int64_t length)
        : files_(files), handle_(handle), length_(length), base_(length) {
        ReadFrom(length - LastWindow);
    }

    int64_t Length() const { return length_; }
    // The first end record met whose directory is nowhere, if any.
    std::optional<int64_t> PointsNowhere() const { return pointsNowhere_; }
    // The first end record met whose directory lies behind where it says,
    // kept in case no record whose offsets hold is found.
    std::optional<EndRecord> Shifted() const { return shifted_; }

    // What a read of the search or the directory gave up on with a disk
    // error, and where: the search then ends.
    bool DiskError() const { return !diskErrorPart_.empty(); }
    const std::string& DiskErrorPart() const { return diskErrorPart_; }
    int64_t DiskErrorOffset() const { return diskErrorOffset_; }
    int64_t Base() const { return base_; }

    // The tail's bytes from a file offset, or an empty span when they are not
    // all in it.
    std::span<const uint8_t> Held(int64_t offset, size_t count) const {
        if (offset < base_ || offset + static_cast<int64_t>(count) > base_ + static_cast<int64_t>(size_))
            return {};
        return std::span<const uint8_t>(bytes_.get() + (offset - base_), count);
    }

    // Extends the tail down to offset (never below 0) with one read of the
    // bytes in front of what it holds.
    void ReadFrom(int64_t offset) {
        offset = std::max<int64_t>(offset, 0);
        if (offset >= base_ || readFailed_) return;
        const auto front = static_cast<size_t>(base_ - offset);
        // Left uninitialised: only the bytes that arrive are looked at.
        auto bytes = std::make_unique_for_overwrite<uint8_t[]>(front + size_);
        if (files_.FileSeek(handle_, offset) != offset ||
            files_.FileRead(handle_, std::span<uint8_t>(bytes.get(), front)) != front) {
            // The tail keeps what it holds, with no gap in it; a disk error
            // ends the search.
            readFailed_ = true;
            if (files_.LastCallFailed()) NoteDiskError("end of the file", offset);
            return;
        }
        std::copy(bytes_.get(), bytes_.get() + size_, bytes.get() + front);
        bytes_ = std::move(bytes);
        base_ = offset;
        size_ += front;
    }

    // Grows the tail down to offset when offset lies within a block in front
    // of it (a directory of up to a block): those bytes are then read once.
    void TakeInNear(int64_t offset) {
        if (offset < base_ && base_ - offset <= DirectoryBlockBytes) ReadFrom(offset);
    }

    // The lowest plausible end record at an offset in [from, to).
    std::optional<EndRecord> FirstEndRecord(int64_t from, int64_t to) {
        ReadFrom(from);
        size_t at = static_cast<size_t>(std::max(from, base_) - base_);
        const size_t end =
            static_cast<size_t>(std::clamp(to - base_, int64_t{0}, static_cast<int64_t>(size_)));
        while (at < end && !DiskError()) {
            const void* found = std::memchr(bytes_.get() + at, EndSignature[0], end - at);
            if (found == nullptr) break;
            at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes_.get());
            if (auto record = EndRecordAt(base_ + static_cast<int64_t>(at))) {
                if (record->shift == 0) return record;
                if (!shifted_) shifted_ = record;
            }
            if (DiskError()) break;
            ++at;
        }
        return std::nullopt;
    }

private:
    // The plausible end record at this offset, if any: it leaves room for
    // its 22 bytes and announces no members or points at a directory header.
    std::optional<EndRecord> EndRecordAt(int64_t offset) {
        if (offset < base_ || offset + static_cast<int64_t>(EndRecordSize) > length_) return std::nullopt;
        const std::span<const uint8_t> record = Tail(offset, EndRecordSize);
        if (record.size() != EndRecordSize || !HasSignature(record, 0, EndSignature)) return std::nullopt;
        EndRecord end{Le16(record, EndMemberCountOffset), Le32(record, EndDirectoryOffsetOffset)};
        // Taken now: the reads below may grow the tail, and record with it.
        const uint32_t directorySize = Le32(record, EndDirectorySizeOffset);
        const bool zip64 = end.memberCount == SaturatedCount || end.directoryOffset == Saturated32;
        if (zip64) Zip64Fields(offset, end);
        if (end.memberCount == 0) return end;
        const int64_t stated = Clamped(end.directoryOffset);
        if (HeaderAt(stated)) return end;
        // Bytes in front of the archive that its offsets do not count: the
        // directory ends where the end record starts, as zipinfo takes it.
        const int64_t actual = offset - static_cast<int64_t>(directorySize);
        if (!zip64 && !DiskError() && actual > stated && HeaderAt(actual)) {
            end.shift = actual - stated;
            end.directoryOffset = static_cast<uint64_t>(actual);
            return end;
        }
        if (!pointsNowhere_) pointsNowhere_ = offset;
        return std::nullopt;
    }

    bool HeaderAt(int64_t offset) {
        uint8_t signature[4] = {};
        return ReadAt(offset, signature, "central directory header") == 4 &&
               HasSignature(signature, 0, HeaderSignature);
    }

    // Bytes of the tail from a file offset; shorter where the tail ends.
    std::span<const uint8_t> Tail(int64_t offset, size_t count) const {
        const auto start = static_cast<size_t>(offset - base_);
        if (start >= size_) return {};
        return std::span<const uint8_t>(bytes_.get() + start, std::min(count, size_ - start));
    }

    void NoteDiskError(std::string_view part, int64_t offset) {
        if (DiskError()) return;
        diskErrorPart_ = part;
        diskErrorOffset_ = offset;
    }

    size_t ReadAt(int64_t offset, std::span<uint8_t> out, std::string_view part) {
        if (offset < 0 || offset >= length_) return 0;
        // Near the tail, the tail takes it in: the walk then reads nothing more.
        TakeInNear(offset);
        if (offset >= base_) {
            const std::span<const uint8_t> in = Tail(offset, out.size());
            std::copy(in.begin(), in.end(), out.begin());
            return in.size();
        }
        size_t got = 0;
        if (files_.FileSeek(handle_, offset) == offset) got = files_.FileRead(handle_, out);
        if (files_.LastCallFailed()) {
            NoteDiskError(part, offset);
            return 0;
        }
        return got;
    }

    // Takes the real count and directory offset from the ZIP64 end record
    // when its locator stands just in front of the end record.
    void Zip64Fields(int64_t endOffset, EndRecord& end) {
        uint8_t locator[Zip64LocatorSize] = {};
        if (endOffset < static_cast<int64_t>(Zip64LocatorSize)) return;
        if (ReadAt(endOffset - static_cast<int64_t>(Zip64LocatorSize), locator, "ZIP64 end record locator") !=
            Zip64LocatorSize) {
            return;
        }
        if (!HasSignature(locator, 0, LocatorSignature)) return;
        uint8_t record[Zip64RecordSize] = {};
        const int64_t recordOffset = Clamped(Le64(locator, LocatorRecordOffset));
        if (ReadAt(recordOffset, record, "ZIP64 end record") != Zip64RecordSize) return;
        if (!HasSignature(record, 0, Zip64Signature)) return;
        end.memberCount = Le64(record, Zip64MemberCountOffset);
        end.directoryOffset = Le64(record, Zip64DirectoryOffsetOffset);
    }

    FileRoutines& files_;
    int handle_;
    int64_t length_;
    int64_t base_;  // file offset of bytes_[0]
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    bool readFailed_ = false;
    std::string diskErrorPart_;
    int64_t diskErrorOffset_ = 0;
    std::optional<int64_t> pointsNowhere_;
    std::optional<EndRecord> shifted_;
};

void ProgressMessage(Vncat& vn, ZipSearch search, int64_t window) {
    if (search == ZipSearch::Silent) return;
    const std::string number = NumberText(window);
    vn.screen.PrintAt("Please wait... Searching for ZIP signature at Offset" + number, 12,
                      static_cast<int>((28 - number.size()) / 2), vn.ScreenColor);
}

// The windows grow by 150 bytes from 550 to 3400, each examined from its low
// end upwards; only the part below the previous window can hold a new find.
std::optional<EndRecord> FindEndRecord(Vncat& vn, ZipSearch search, ZipTail& tail) {
    const int64_t length = tail.Length();
    int64_t examinedFrom = length;
    // A record whose offsets hold wins over one whose directory lies behind
    // where it says (the end record of an archive stored in the archive may
    // be such a one) within the window that met the latter.
    for (int window = FirstWindow;; window += WindowStep) {
        if (window != FirstWindow) ProgressMessage(vn, search, window);
        const int64_t first = length - window < 1 ? 0 : length - window + 1;
        if (auto end = tail.FirstEndRecord(first, examinedFrom)) return end;
        if (tail.DiskError()) return std::nullopt;
        if (tail.Shifted()) return tail.Shifted();
        examinedFrom = first;
        if (window >= length || window + WindowStep > LastWindow) break;
    }
    if (examinedFrom == 0) return std::nullopt;
    ProgressMessage(vn, search, CommentReach);
    if (auto end = tail.FirstEndRecord(std::max<int64_t>(0, length - CommentReach), examinedFrom)) return end;
    if (tail.DiskError()) return std::nullopt;
    return tail.Shifted();
}

// The central directory, read in blocks that end where the tail already
// read begins; its last block joins the tail, so a directory of up to a
// block is read in one go. Only a header that crosses a block's end is read
// again, from its start.
class DirectoryReader {
public:
    DirectoryReader(FileRoutines& files, int handle, ZipTail& tail)
        : files_(files), handle_(handle), tail_(tail) {}

    // Whether the last read of the directory gave up on a disk error.
    bool DiskError() const { return diskError_ || tail_.DiskError(); }

    // count bytes from position, or an empty span when they cannot all be read.
    std::span<const uint8_t> Bytes(int64_t position, size_t count) {
        diskError_ = false;
        if (const std::span<const uint8_t> held = tail_.Held(position, count); !held.empty()) return held;
        if (InBlock(position, count))
            return std::span<const uint8_t>(block_.get() + (position - start_), count);
        tail_.TakeInNear(position);
        if (const std::span<const uint8_t> held = tail_.Held(position, count); !held.empty()) return held;
        Fill(position, count);
        if (!InBlock(position, count)) return {};
        return std::span<const uint8_t>(block_.get() + (position - start_), count);
    }

private:
    bool InBlock(int64_t position, size_t count) const {
        return position >= start_ &&
               position + static_cast<int64_t>(count) <= start_ + static_cast<int64_t>(size_);
    }

    void Fill(int64_t position, size_t count) {
        const int64_t beforeTail = tail_.Base() - position;
        const size_t upToTail =
            beforeTail > 0 ? static_cast<size_t>(std::min<int64_t>(beforeTail, DirectoryBlockBytes)) : 0;
        const size_t wanted = std::max(count, upToTail);
        if (wanted > capacity_) {
            block_ = std::make_unique_for_overwrite<uint8_t[]>(wanted);
            capacity_ = wanted;
        }
        start_ = position;
        size_ = 0;
        if (files_.FileSeek(handle_, position) == position)
            size_ = files_.FileRead(handle_, std::span<uint8_t>(block_.get(), wanted));
        diskError_ = files_.LastCallFailed();
    }

    FileRoutines& files_;
    int handle_;
    ZipTail& tail_;
    std::unique_ptr<uint8_t[]> block_;
    size_t capacity_ = 0;
    int64_t start_ = 0;
    size_t size_ = 0;
    bool diskError_ = false;
};

// The sizes and offset of one central header, the saturated ones taken from
// its ZIP64 extra field.
struct MemberFields {
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint64_t localOffset = 0;
};

MemberFields FieldsOf(std::span<const uint8_t> header, std::span<const uint8_t> extra) {
    MemberFields fields{Le32(header, HeaderSizeOffset), Le32(header, HeaderPackedSizeOffset),
                        Le32(header, HeaderLocalOffset)};
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = Le16(extra, at);
        const size_t dataLength = Le16(extra, at + 2);
        if (id == Zip64ExtraId) {
            const std::span<const uint8_t> data =
                extra.subspan(at + 4, std::min(dataLength, extra.size() - at - 4));
            size_t taken = 0;
            for (uint64_t* field : {&fields.size, &fields.packedSize, &fields.localOffset}) {
                if (*field != Saturated32) continue;
                if (taken + 8 > data.size()) break;
                *field = Le64(data, taken);
                taken += 8;
            }
            break;
        }
        at += 4 + dataLength;
    }
    return fields;
}

// The name of a central header that the format marks as Unicode, in UTF-8:
// the name itself with flag bit 11, else the name of a Unicode path extra
// field (7075h: version 1, the CRC-32 of the header's name, the name) whose
// CRC matches the header's name.
std::optional<std::string> UnicodeName(std::span<const uint8_t> header, std::span<const uint8_t> extra,
                                       size_t nameLength) {
    const std::span<const uint8_t> name = header.subspan(HeaderFixedSize, nameLength);
    if (Le16(header, HeaderFlagOffset) & FlagUtf8Name) return std::string(name.begin(), name.end());
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = Le16(extra, at);
        const size_t dataLength = Le16(extra, at + 2);
        const std::span<const uint8_t> data =
            extra.subspan(at + 4, std::min(dataLength, extra.size() - at - 4));
        if (id == UnicodePathExtraId && data.size() >= 5 && data[0] == 1 && Le32(data, 1) == Crc32(name))
            return std::string(data.begin() + 5, data.end());
        at += 4 + dataLength;
    }
    return std::nullopt;
}

std::string MethodName(uint16_t method) {
    switch (method) {
        case 0: return "stored";
        case 1: return "shrunk";
        case 2:
        case 3:
        case 4:
        case 5: return "reduced" + std::to_string(method - 1);
        case 6: return "imploded";
        case 8: return "deflated";
        case 9: return "deflate64";
        case 10: return "terse (old)";
        case 12: return "bzip2";
        case 14: return "lzma";
        case 18: return "terse";
        case 19: return "lz77";
        case 93: return "zstd";
        case 95: return "xz";
        case 96: return "jpeg";
        case 97: return "wavpack";
        case 98: return "ppmd";
        case 99: return "aes";
        default: return "method " + std::to_string(method);
    }
}

// The member record of one central header (header holds its name, extra
// field and comment).
ArchiveMember MemberOf(std::span<const uint8_t> header, size_t nameLength, size_t extraLength,
                       size_t commentLength, const MemberFields& fields) {
    const auto text = [&](size_t offset, size_t count) {
        const std::span<const uint8_t> bytes = header.subspan(offset, count);
        return std::string(bytes.begin(), bytes.end());
    };
    ArchiveMember member;
    member.kind = "ZIP";
    member.name = text(HeaderFixedSize, nameLength);
    member.flags = Le16(header, HeaderFlagOffset);
    if (std::optional<std::string> unicode =
            UnicodeName(header, header.subspan(HeaderFixedSize + nameLength, extraLength), nameLength)) {
        member.nameIsUtf8 = true;
        if (*unicode != member.name) member.rawName = std::exchange(member.name, std::move(*unicode));
    }
    member.size = fields.size;
    member.packedSize = fields.packedSize;
    member.methodCode = Le16(header, HeaderMethodOffset);
    member.method = MethodName(static_cast<uint16_t>(member.methodCode));
    member.crc = Le32(header, HeaderCrcOffset);
    member.crcBits = 32;
    member.dosDate = Le16(header, HeaderDateOffset);
    member.dosTime = Le16(header, HeaderTimeOffset);
    member.attributes = Le32(header, HeaderExternalOffset);
    member.comment = text(HeaderFixedSize + nameLength + extraLength, commentLength);
    member.encrypted = (member.flags & FlagEncrypted) != 0;
    member.isDirectory =
        (!member.name.empty() && member.name.back() == '/') || (member.attributes & DosDirectory) != 0;
    return member;
}

// Where the data of the member whose local header is at offset starts, or
// -1 when no local header stands there. A disk error is noted.
int64_t DataOffset(Vncat& vn, int handle, int64_t length, int64_t offset) {
    std::array<uint8_t, LocalFixedSize> local{};
    if (offset < 0 || offset + static_cast<int64_t>(LocalFixedSize) > length) return -1;
    if (vn.files.FileSeek(handle, offset) != offset || vn.files.FileRead(handle, local) != local.size()) {
        if (vn.files.LastCallFailed()) NoteCutShort(vn, "local header", offset);
        return -1;
    }
    if (!HasSignature(local, 0, LocalSignature)) return -1;
    return offset + static_cast<int64_t>(LocalFixedSize) + Le16(local, LocalNameLengthOffset) +
           Le16(local, LocalExtraLengthOffset);
}

// Whether a ZIP without an end record is a part of a split archive other
// than the last: it starts with the split mark, or it is named as the parts
// are (.Z01, .001) and starts with a local header.
bool SplitPart(Vncat& vn, int handle, const ZipTail& tail) {
    std::array<uint8_t, 4> start{};
    if (const std::span<const uint8_t> held = tail.Held(0, start.size()); !held.empty())
        std::copy(held.begin(), held.end(), start.begin());
    else if (ReadAt(vn, handle, 0, start) != start.size())
        return false;
    if (HasSignature(start, 0, SplitSignature) || HasSignature(start, 0, SingleSegmentSignature)) return true;
    const std::string extension = ExtensionOf(vn.ArchivePath);
    const bool partName = extension.size() == 3 &&
                          (extension[0] == 'Z' || std::isdigit(static_cast<unsigned char>(extension[0]))) &&
                          std::isdigit(static_cast<unsigned char>(extension[1])) &&
                          std::isdigit(static_cast<unsigned char>(extension[2]));
    return partName && HasSignature(start, 0, LocalSignature);
}

void FailureScreen(Vncat& vn, int handle, std::optional<int64_t> pointsNowhere) {
    const std::string& path = vn.ArchivePath;
    const auto pathLength = static_cast<int>(path.size());
    auto onRow = [&](const std::string& text, int row, int column, int colour) {
        column = std::max(column, 1);
        vn.screen.PrintAt(text.substr(0, static_cast<size_t>(81 - column)), row, column, colour);
    };
    vn.screen.PrintAt(std::string(78, ' '), 12, 2, vn.ScreenColor);
    vn.screen.PrintAt("Run PKZIPFIX.EXE by PKWARE Inc.", 12, 25, ColorAdvice);
    onRow("the syntax is PKZIPFIX " + path, 13, (57 - pathLength) / 2, vn.ScreenColor);
    onRow("ZIP signature not found in " + path, 25, (53 - pathLength) / 2, ColorStatus);
    vn.pc.dos.DirectConsoleOutput(BellCharacter);
    vn.catalog.EntryCount = 0;
    vn.failureNotice = pointsNowhere
                           ? path + ": the end of central directory record at offset " +
                                 TrimmedNumberText(*pointsNowhere) + " points at no central directory"
                           : path + ": ZIP signature not found (no end of central directory record)";
    vn.screen.WaitKey();
    vn.screen.FillBox(4, 2, 23, 78, vn.ScreenColor);
    vn.files.FileClose(handle);
}

}  // namespace

bool ZipProbe(std::span<const uint8_t> bytes) {
    // A local header, the end record of an archive with no members, or the
    // mark of the first part of a split archive.
    return HasSignature(bytes, 0, LocalSignature) || HasSignature(bytes, 0, EndSignature) ||
           HasSignature(bytes, 0, SplitSignature) || HasSignature(bytes, 0, SingleSegmentSignature);
}

void CatalogZip(Vncat& vn) { CatalogZipSearched(vn, ZipSearch::Shown); }

bool CatalogZipSearched(Vncat& vn, ZipSearch search) {
    CatalogModel& catalog = vn.catalog;
    ArchiveCatalog archive;
    if (!BeginCatalog(vn, archive)) return false;
    int& lineCount = archive.lineCount;
    const int handle = archive.handle;
    const int64_t length = archive.length;

    ZipTail tail(vn.files, handle, std::max<int64_t>(length, 0));
    const std::optional<EndRecord> end = FindEndRecord(vn, search, tail);
    if (tail.DiskError()) {
        // Nothing was listed: the catalog of no members, and the disk error.
        NoteDiskError(vn, tail.DiskErrorPart(), tail.DiskErrorOffset());
        if (search == ZipSearch::Shown) vn.screen.PrintAt(std::string(78, ' '), 12, 2, vn.ScreenColor);
        EndCatalog(vn, archive, 1, 0, 0);
        return false;
    }
    if (!end && search == ZipSearch::Silent) {
        catalog.EntryCount = 0;
        vn.files.FileClose(handle);
        return false;
    }
    if (!end) {
        const bool split = SplitPart(vn, handle, tail);
        if (vn.files.LastCallFailed()) {
            NoteDiskError(vn, "start of the file", 0);
            EndCatalog(vn, archive, 1, 0, 0);
            return false;
        }
        FailureScreen(vn, handle, tail.PointsNowhere());
        if (split)
            vn.failureNotice = vn.ArchivePath + ": part of a split ZIP: its catalog is in the last part";
        return false;
    }

    // Members past the listed ones still count towards the total.
    DirectoryReader directory(vn.files, handle, tail);
    int64_t position = Clamped(end->directoryOffset);
    uint64_t total = 0;
    uint64_t reads = 0;
    bool complete = true;
    const bool wantsMembers = WantsMembers(vn);
    const auto noteDiskError = [&] {
        if (tail.DiskError())
            NoteDiskError(vn, tail.DiskErrorPart(), tail.DiskErrorOffset());
        else
            NoteDiskError(vn, "central directory header", position);
    };
    while (reads < end->memberCount) {
        ++reads;
        std::span<const uint8_t> header = directory.Bytes(position, HeaderFixedSize);
        // The end record, or any other record, where a header should be:
        // the directory ends early. A signature alone is enough to tell.
        const std::span<const uint8_t> signature =
            header.empty() && !directory.DiskError() ? directory.Bytes(position, 4) : header;
        if (directory.DiskError()) {
            noteDiskError();
            complete = false;
            break;
        }
        const bool foreign = !signature.empty() && !HasSignature(signature, 0, HeaderSignature);
        if (header.empty() && !foreign) {
            NoteCutShort(vn, "central directory header", position);
            complete = false;
            break;
        }
        if (foreign) {
            NoteDamage(vn, "central directory ends at offset " + TrimmedNumberText(position) + " after " +
                               TrimmedNumberText(reads - 1) + " of the " +
                               TrimmedNumberText(end->memberCount) + " members its end record announces");
            complete = false;
            break;
        }
        const uint16_t nameLength = Le16(header, HeaderNameLengthOffset);
        const uint16_t extraLength = Le16(header, HeaderExtraLengthOffset);
        const uint16_t commentLength = Le16(header, HeaderCommentLengthOffset);
        header = directory.Bytes(position, HeaderFixedSize + nameLength + extraLength +
                                               (wantsMembers ? commentLength : size_t{0}));
        if (directory.DiskError()) {
            noteDiskError();
            complete = false;
            break;
        }
        if (header.empty()) {
            NoteCutShort(vn, "central directory header", position);
            complete = false;
            break;
        }
        const MemberFields fields =
            FieldsOf(header, header.subspan(HeaderFixedSize + nameLength, extraLength));
        const uint64_t size = fields.size;
        if (reads <= static_cast<uint64_t>(MaxListedMembers)) {
            const std::optional<std::string> unicode =
                UnicodeName(header, header.subspan(HeaderFixedSize + nameLength, extraLength), nameLength);
            const std::span<const uint8_t> name =
                header.subspan(HeaderFixedSize, std::min<size_t>(nameLength, ShownNameLength));
            if (unicode) {
                catalog.AddUnicodeEntryLine(*unicode, size, Le16(header, HeaderDateOffset),
                                            Le16(header, HeaderTimeOffset), lineCount);
            } else {
                catalog.AddEntryLine(
                    std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), size,
                    Le16(header, HeaderDateOffset), Le16(header, HeaderTimeOffset), lineCount);
            }
        }
        total = size > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                    : total + size;
        if (wantsMembers) {
            ArchiveMember member = MemberOf(header, nameLength, extraLength, commentLength, fields);
            member.dataOffset =
                DataOffset(vn, handle, length, Clamped(fields.localOffset) + (end ? end->shift : 0));
            if (vn.files.LastCallFailed()) {
                complete = false;
                break;
            }
            VisitMember(vn, member);
        }
        position += static_cast<int64_t>(HeaderFixedSize) + nameLength + extraLength + commentLength;
    }
    // Left at the count of headers read, plus one after a complete walk,
    // never past one more than the listed members.
    const uint64_t entryCount = complete ? reads + 1 : reads;
    catalog.EntryCount = static_cast<int16_t>(std::min<uint64_t>(entryCount, MaxListedMembers + 1));

    AddTotalLines(vn, archive, total, end->memberCount);
    vn.screen.PrintAt(std::string(78, ' '), 12, 2, vn.ScreenColor);
    vn.files.FileClose(handle);
    return true;
}

}  // namespace vantrel
