// The walk over ARC-style member headers that the ARC and PAK readers share.
#include "catalog/arc_header.h"

#include <array>

#include "catalog/reader_support.h"

namespace vantrel {

void CatalogArcHeaders(Vncat& vn, ArcNameRule memberName) {
    ArchiveCatalog archive;
    if (!BeginCatalog(vn, archive)) return;
    int& lineCount = archive.lineCount;
    const int handle = archive.handle;
    const int64_t length = archive.length;

    uint64_t total = 0;
    int listed = 0;
    int64_t position = 0;  // where the header being read starts
    std::array<uint8_t, ArcHeaderLength> header{};
    while (listed < MaxListedMembers) {
        const size_t got = vn.files.FileRead(handle, header);
        // The archive ends at its end marker, or where the file ends right
        // after a member.
        if (got == 0 && !vn.files.LastCallFailed() && position >= length) break;
        if (got > 0 && header[ArcMarkerOffset] != ArcMarker) {
            NoteDamage(vn, "header at offset " + TrimmedNumberText(position) + " does not start with 1Ah");
            break;
        }
        if (got > 0 && (got == 1 || header[ArcMethodOffset] == ArcEndMethod)) break;
        if (got < header.size()) {
            NoteCutShort(vn, "header", position);
            break;
        }

        const std::span<const uint8_t> bytes(header);
        const uint32_t originalSize = Le32(bytes, ArcOriginalSizeOffset);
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
        const uint32_t storedSize = Le32(bytes, ArcStoredSizeOffset);
        const int64_t next = position + static_cast<int64_t>(ArcHeaderLength) + storedSize;
        if (next + static_cast<int64_t>(ArcEndMarkerLength) >= length) {
            if (next > length) NotePastEnd(vn, "stored size", storedSize, "member", position);
            break;
        }
        if (!SeekHeader(vn, handle, next)) break;
        position = next;
    }

    // An archive that lists nothing still shows its catalog of 0 files.
    EndCatalog(vn, archive, listed == 0 ? 1 : listed, total, listed);
}

}  // namespace vantrel
