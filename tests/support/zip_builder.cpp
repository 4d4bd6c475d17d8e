// Hand-made ZIP pieces, little-endian as the format has them.
#include "support/zip_builder.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace vantrel::ziptest {

std::string FixtureBytes(const std::string& relativePath) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/" + relativePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Le16Bytes(uint16_t value) {
    // The low byte comes first: 0x1234 gives the bytes 0x34, 0x12. The wider fields are built from
    // this one, low half first.
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32Bytes(uint32_t value) {
    return Le16Bytes(static_cast<uint16_t>(value)) + Le16Bytes(static_cast<uint16_t>(value >> 16));
}

std::string Le64Bytes(uint64_t value) {
    return Le32Bytes(static_cast<uint32_t>(value)) + Le32Bytes(static_cast<uint32_t>(value >> 32));
}

// The fixed part is 46 bytes, followed by name, extra field and comment, whose lengths are taken
// from the strings themselves.
std::string CentralHeader(const Member& m) {
    std::string h = "PK\1\2";
    h += Le16Bytes(0x031E) + Le16Bytes(20) + Le16Bytes(0) + Le16Bytes(0);
    h += Le16Bytes(m.time) + Le16Bytes(m.date);
    // The checksum is left zero, and one value serves as both compressed and original size.
    h += Le32Bytes(0) + Le32Bytes(m.sizeBytes) + Le32Bytes(m.sizeBytes);
    h += Le16Bytes(static_cast<uint16_t>(m.name.size())) + Le16Bytes(static_cast<uint16_t>(m.extra.size())) +
         Le16Bytes(static_cast<uint16_t>(m.comment.size()));
    h += Le16Bytes(0) + Le16Bytes(0) + Le32Bytes(0) + Le32Bytes(0);
    return h + m.name + m.extra + m.comment;
}

// These are 22 bytes with the directory size left zero. Only the length of the comment is written,
// so the caller appends its text.
std::string EndRecord(uint16_t memberCount, uint32_t directoryOffset, uint16_t commentLength) {
    return "PK\5\6" + Le16Bytes(0) + Le16Bytes(0) + Le16Bytes(memberCount) + Le16Bytes(memberCount) +
           Le32Bytes(0) + Le32Bytes(directoryOffset) + Le16Bytes(commentLength);
}

std::string Zip64EndRecord(uint64_t memberCount, uint64_t directoryOffset) {
    // The record is 56 bytes long, but its size field leaves out the signature and itself: 56 - 12
    // = 44.
    return "PK\6\6" + Le64Bytes(44) + Le16Bytes(45) + Le16Bytes(45) + Le32Bytes(0) + Le32Bytes(0) +
           Le64Bytes(memberCount) + Le64Bytes(memberCount) + Le64Bytes(0) + Le64Bytes(directoryOffset);
}

// recordOffset is where the Zip64 end record starts, counted from the beginning of the archive.
std::string Zip64Locator(uint64_t recordOffset) {
    return "PK\6\7" + Le32Bytes(0) + Le64Bytes(recordOffset) + Le32Bytes(1);
}

std::string Zip64SizeExtra(uint64_t sizeBytes) { return Le16Bytes(1) + Le16Bytes(8) + Le64Bytes(sizeBytes); }

std::string Archive(const std::vector<Member>& members, const std::string& prefix, int announcedCount,
                    const std::string& comment) {
    std::string bytes = prefix;
    for (const Member& m : members) bytes += CentralHeader(m);
    // A negative announcedCount means the true number of members; another value is written as
    // given, so the end record can contradict the headers. The directory begins right after
    // prefix, hence its size as the offset.
    const auto count = static_cast<uint16_t>(announcedCount < 0 ? members.size() : announcedCount);
    return bytes +
           EndRecord(count, static_cast<uint32_t>(prefix.size()), static_cast<uint16_t>(comment.size())) +
           comment;
}

}  // namespace vantrel::ziptest
