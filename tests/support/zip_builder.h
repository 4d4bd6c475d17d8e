// Hand-made ZIP pieces for the edge cases no archiver writes: central
// directory headers, end records and ZIP64 records, joined by the test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::ziptest {

// The bytes of a fixture file under FIXTURES_DIR.
std::string FixtureBytes(const std::string& relativePath);

struct Member {
    // Dated 1 January 1992, 12:00.
    Member(std::string memberName, uint32_t size, uint16_t dosDate = 0x1821, uint16_t dosTime = 0x6000,
           std::string extraField = {}, std::string fileComment = {})
        : name(std::move(memberName)),
          sizeBytes(size),
          date(dosDate),
          time(dosTime),
          extra(std::move(extraField)),
          comment(std::move(fileComment)) {}
    std::string name;
    uint32_t sizeBytes;
    uint16_t date;
    uint16_t time;
    std::string extra;
    std::string comment;
};

std::string CentralHeader(const Member& member);
std::string EndRecord(uint16_t memberCount, uint32_t directoryOffset, uint16_t commentLength = 0);
std::string Zip64EndRecord(uint64_t memberCount, uint64_t directoryOffset);
std::string Zip64Locator(uint64_t recordOffset);
// A ZIP64 extra field block holding the uncompressed size.
std::string Zip64SizeExtra(uint64_t sizeBytes);

// prefix, then the members' central directory, then the end record
// announcing them (or announcedCount) and the comment.
std::string Archive(const std::vector<Member>& members, const std::string& prefix = "PK\3\4 local data",
                    int announcedCount = -1, const std::string& comment = "");

std::string Le16Bytes(uint16_t value);
std::string Le32Bytes(uint32_t value);
std::string Le64Bytes(uint64_t value);

}  // namespace vantrel::ziptest
