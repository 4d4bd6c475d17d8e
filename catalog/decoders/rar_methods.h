// RAR 2.9-4 and RAR 5 members are tested through libarchive, which walks a
// whole archive, decodes each entry (filters, PPMd and solid streams
// included) and checks its CRC-32 or BLAKE2 itself. Its unit is the
// archive, not one member: TestRarArchive reads the archive file and gives
// one verdict per entry, in archive order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "catalog/decoders/decoder.h"

namespace vantrel {

constexpr const char* LibarchiveSoname = "libarchive.so.13";
constexpr const char* LibarchivePackage = "libarchive13";

// The whole archive file, read at any position.
class ArchiveFileReader {
public:
    virtual ~ArchiveFileReader() = default;
    virtual uint64_t Size() = 0;
    // Up to into.size() bytes from position; 0 at the end; -1 on a disk
    // error.
    virtual ptrdiff_t ReadAt(uint64_t position, std::span<uint8_t> into) = 0;
};

enum class RarResult {
    Ok,           // entry: decoded and its check value matched; archive: walked to its end
    CrcError,     // the decoded data does not match the stored CRC-32 or BLAKE2
    BadData,      // libarchive's own error (in detail); for the archive, a header it cannot read
    CutShort,     // the file ended inside the entry or before the end of the archive
    Encrypted,    // the entry's data (or, for the archive, its headers) is encrypted
    Unsupported,  // a method or filter libarchive does not decode
    DiskError,    // the file could not be read
    NoLibrary,    // libarchive cannot be opened (archive only)
    Stopped,      // the data sink asked to stop
    OverLimit,    // decoding would take more memory than the test allows (in detail)
};

struct RarEntryVerdict {
    uint64_t index = 0;           // 0 for the first entry libarchive gives, in archive order
    std::string name;             // libarchive's path name, UTF-8, "/" between its parts
    int64_t headerPosition = -1;  // where libarchive read the entry's header in the file
    bool isDirectory = false;     // directories (and links) have no data to test: Ok
    RarResult result = RarResult::Ok;
    uint64_t written = 0;  // decoded bytes
    std::string detail;    // libarchive's words for an error
};

struct RarArchiveOutcome {
    RarResult result = RarResult::Ok;
    uint64_t entries = 0;  // verdicts given
    std::string detail;    // the library problem, or libarchive's words
};

// The most of libarchive's window a RAR 5 member may fill: the largest
// window RAR 3 states (libarchive's RAR 3 window never passes it).
constexpr uint64_t RarWindowLimit = uint64_t{4} << 20;

// Tests every entry of a RAR archive: onEntry is called once per entry,
// in order; a damaged entry does not stop the test of those after it
// (libarchive is opened again past it). The decoded bytes of every entry
// go to data when one is given (its false stops the test). Nothing is
// held but fixed buffers and libarchive's own window. A RAR 5 member whose
// decoding would fill more than RarWindowLimit of the window its header
// states (the window or the data decoded into it, in a solid archive the
// data of every member before it too) is OverLimit and not decoded; in a
// solid archive so is every member after it, which cannot be reached
// without it.
RarArchiveOutcome TestRarArchive(ArchiveFileReader& file, Libraries* libraries,
                                 const std::function<void(const RarEntryVerdict&)>& onEntry,
                                 UnpackedSink* data = nullptr);

// Whether libarchive decodes a RAR member stored with this unpack version
// and method byte (RAR 1.5-4 headers): it decodes stored members (30h) of
// any version and packed ones from version 29 (RAR 2.9) on, so a RAR 1.5
// or 2.0 member is "not tested" instead of being taken for bad data. RAR
// 5 members are always decoded.
bool RarMethodDecoded(unsigned unpackVersion, unsigned method);

}  // namespace vantrel
