// The walk over ARC-style member headers that the ARC and PAK readers share.
#include "catalog/arc_header.h"

#include <array>

#include "catalog/reader_support.h"

namespace vantrel {

namespace {

// Reads the header at the current position. False when it cannot be read
// whole or is no member header: a wrong marker byte, or the end marker.
bool ReadArcHeader(Vncat& vn, int handle, std::array<uint8_t, ArcHeaderLength>& header) {
    if (vn.files.FileRead(handle, header) < header.size()) return false;
    return header[ArcMarkerOffset] == ArcMarker && header[ArcMethodOffset] != ArcEndMethod;
}

}  // namespace

void CatalogArcHeaders(Vncat& vn, ArcNameRule memberName) {
    ArchiveCatalog archive;
    if (!BeginCatalog(vn, archive)) return;
    int& lineCount = archive.lineCount;
    const int handle = archive.handle;
    const int64_t length = archive.length;

    int64_t total = 0;
    int listed = 0;
    int64_t position = 0;  // where the header being read starts
    std::array<uint8_t, ArcHeaderLength> header{};
    while (listed < MaxListedMembers) {
        if (!ReadArcHeader(vn, handle, header)) break;

        const std::span<const uint8_t> bytes(header);
        const int64_t originalSize = Le32(bytes, ArcOriginalSizeOffset);
        total += originalSize;
        vn.catalog.AddEntryLine(memberName(bytes.subspan(ArcNameOffset, ArcNameLength)), originalSize,
                                Le16(bytes, ArcDateOffset), Le16(bytes, ArcTimeOffset), lineCount);
        ++listed;

        // The next header starts after this member's data; when no more
        // than the end marker's two bytes would be left there, the archive
        // is done.
        // A seek that does not arrive ends the walk, so that the data of a
        // member (an archive stored in the archive, say) is never taken for
        // headers.
        const int64_t next = position + static_cast<int64_t>(ArcHeaderLength) + Le32(bytes, ArcStoredSizeOffset);
        if (next + static_cast<int64_t>(ArcEndMarkerLength) >= length) break;
        if (vn.files.FileSeek(handle, next) != next) break;
        position = next;
    }

    // An archive that lists nothing still shows its catalog of 0 files.
    vn.catalog.EntryCount = static_cast<int16_t>(listed == 0 ? 1 : listed);
    AddTotalLines(vn, archive, total, listed);
    vn.files.FileClose(handle);
}

}  // namespace vantrel
