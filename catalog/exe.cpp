// Self-extracting .EXE reader: finds the archive appended to the program
// and lists it with the reader of its kind, from where it starts.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "catalog/reader_support.h"

namespace vantrel {

namespace {

// The archive is looked for in the program's first 512 KiB: a ZIP end
// record first (the ZIP reader's own search, without a word on the
// screen), then, at the lowest offset, one of these starts:
//
//   RAR 1.5-4   52 61 72 21 1A 07 00, then a main header (type 73h) whose CRC holds
//   RAR 5       52 61 72 21 1A 07 01 00, then a main or encryption header whose CRC holds
//   ARJ         60 EA, then a main header (file type 2) whose CRC-32 holds
//   LZH         a level 0 or 1 header whose checksum holds, or a level 2 header
//               whose CRC-16 holds, with a method such as "-lh5-"
constexpr int64_t SearchBytes = int64_t{512} * 1024;
constexpr size_t LookAheadBytes = size_t{4} * 1024;

constexpr uint8_t Rar4Marker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t Rar5Marker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr size_t Rar4MainLength = 13;
constexpr uint8_t Rar4TypeMain = 0x73;
constexpr uint64_t Rar5TypeMain = 1;
constexpr uint64_t Rar5TypeEncryption = 4;

constexpr size_t ArjBasicOffset = 4;
constexpr size_t ArjMaxBasicSize = 2600;
constexpr size_t ArjFileTypeOffset = 6;
constexpr uint8_t ArjMainFileType = 2;

constexpr size_t LzhMethodOffset = 2;
constexpr size_t LzhLevelOffset = 20;
constexpr size_t Lzh2CrcOffset = 21;
constexpr size_t Lzh2MinimumLength = 26;

using Bytes = std::span<const uint8_t>;

bool Starts(Bytes bytes, size_t at, Bytes prefix) {
    return bytes.size() - at >= prefix.size() &&
           std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

bool Rar4At(Bytes bytes, size_t at) {
    if (!Starts(bytes, at, Rar4Marker)) return false;
    const Bytes main = bytes.subspan(at + sizeof(Rar4Marker));
    return main.size() >= Rar4MainLength && main[2] == Rar4TypeMain &&
           (Crc32(main.subspan(2, Rar4MainLength - 2)) & 0xFFFF) == Le16(main, 0);
}

bool Rar5At(Bytes bytes, size_t at) {
    if (!Starts(bytes, at, Rar5Marker)) return false;
    const Bytes header = bytes.subspan(at + sizeof(Rar5Marker));
    // CRC-32, then the header size and the type, one byte each in any
    // main or encryption header of a sane size.
    if (header.size() < 6 || header[4] & 0x80 || header[5] & 0x80) return false;
    const size_t size = header[4];
    if (header[5] != Rar5TypeMain && header[5] != Rar5TypeEncryption) return false;
    return header.size() >= 5 + size && Crc32(header.subspan(4, 1 + size)) == Le32(header, 0);
}

bool ArjAt(Bytes bytes, size_t at) {
    if (bytes.size() - at < ArjBasicOffset || bytes[at] != 0x60 || bytes[at + 1] != 0xEA) return false;
    const size_t size = Le16(bytes, at + 2);
    if (size <= ArjFileTypeOffset || size > ArjMaxBasicSize ||
        bytes.size() - at < ArjBasicOffset + size + 4) {
        return false;
    }
    const Bytes basic = bytes.subspan(at + ArjBasicOffset, size);
    return basic[ArjFileTypeOffset] == ArjMainFileType &&
           Crc32(basic) == Le32(bytes, at + ArjBasicOffset + size);
}

uint16_t Crc16(Bytes bytes) {
    uint16_t crc = 0;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1);
    }
    return crc;
}

bool LzhAt(Bytes bytes, size_t at) {
    if (bytes.size() - at <= LzhLevelOffset + 2) return false;
    const Bytes method = bytes.subspan(at + LzhMethodOffset, 5);
    if (method[0] != '-' || method[4] != '-' || !(method[1] == 'l' || method[1] == 'p')) return false;
    for (size_t i = 2; i < 4; ++i) {
        if (!std::isalnum(method[i])) return false;
    }
    const uint8_t level = bytes[at + LzhLevelOffset];
    if (level == 0 || level == 1) {
        const size_t size = bytes[at];
        if (size < LzhLevelOffset || bytes.size() - at < size + 2) return false;
        uint8_t sum = 0;
        for (const uint8_t byte : bytes.subspan(at + 2, size)) sum = static_cast<uint8_t>(sum + byte);
        return sum == bytes[at + 1];
    }
    if (level != 2) return false;
    const size_t size = Le16(bytes, at);
    if (size < Lzh2MinimumLength || bytes.size() - at < size) return false;
    std::vector<uint8_t> header(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    const uint16_t stored = Le16(header, Lzh2CrcOffset);
    header[Lzh2CrcOffset] = header[Lzh2CrcOffset + 1] = 0;
    return Crc16(header) == stored;
}

struct Found {
    int64_t offset = -1;
    void (*catalog)(Vncat& vn) = nullptr;
};

Found FindArchive(Bytes bytes, size_t searched) {
    for (size_t at = 0; at < searched; ++at) {
        if (Rar4At(bytes, at) || Rar5At(bytes, at)) return {static_cast<int64_t>(at), CatalogRar};
        if (ArjAt(bytes, at)) return {static_cast<int64_t>(at), CatalogArj};
        if (LzhAt(bytes, at)) return {static_cast<int64_t>(at), CatalogLzh};
    }
    return {};
}

}  // namespace

void CatalogExe(Vncat& vn) {
    vn.archiveStart = 0;
    vn.zipSearch = ZipSearch::Silent;
    CatalogZip(vn);
    vn.zipSearch = ZipSearch::Shown;
    if (vn.zipEndFound || !vn.failureNotice.empty()) return;

    int handle = NoHandle;
    if (!OpenArchive(vn, handle)) return;
    const int64_t length = vn.files.FileLength(handle);
    const auto wanted = static_cast<size_t>(std::clamp<int64_t>(length, 0, SearchBytes + LookAheadBytes));
    std::vector<uint8_t> bytes(wanted);
    vn.files.FileSeek(handle, 0);
    bytes.resize(vn.files.FileRead(handle, bytes));
    vn.files.FileClose(handle);

    const Found found = FindArchive(bytes, std::min<size_t>(bytes.size(), SearchBytes));
    if (found.catalog == nullptr) {
        vn.catalog.EntryCount = 0;
        vn.failureNotice = vn.ArchivePath + ": no ZIP, RAR, ARJ or LZH archive found in the program";
        return;
    }
    vn.archiveStart = found.offset;
    found.catalog(vn);
    vn.archiveStart = 0;
}

}  // namespace vantrel
