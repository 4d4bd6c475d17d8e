// What the archive readers share: the read-only open with its "Cannot open"
// path, the status-row message with bell and key wait, little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/vncat.h"

namespace vantrel {

// Opens ArchivePath for reading. When it cannot be opened the user is told
// ("Cannot open" and the path on the status row, the bell, a key wait),
// EntryCount is 0 and the run will end with its standard-error line; the
// result is then false and handle is -1.
bool OpenArchive(Vncat& vn, int& handle);

// The start every reader shares: CatalogLines made afresh, the archive
// opened for reading (or the "Cannot open" path), the header line with the
// archive's length and the empty line. False when the archive could not be
// opened.
struct ArchiveCatalog {
    int handle = NoHandle;
    int lineCount = 0;
    int64_t length = -1;
};
bool BeginCatalog(Vncat& vn, ArchiveCatalog& archive);
// The end every reader shares: the blank line and the total line.
void AddTotalLines(Vncat& vn, ArchiveCatalog& archive, uint64_t totalBytes, uint64_t memberCount);
// The end of a walk: EntryCount, the blank and total lines, the archive
// closed. When BeginCatalog meets a disk error reading the file's length,
// it ends the catalog so itself (no members) and gives false.
void EndCatalog(Vncat& vn, ArchiveCatalog& archive, int64_t entryCount, uint64_t totalBytes,
                uint64_t memberCount);
// Moves to the next header at offset next; when the seek fails, notes the
// header cut short and gives false.
bool SeekHeader(Vncat& vn, int handle, int64_t next);

// The words for damage, in one place: every reader says what ended its walk
// with these, and NoteDamage keeps the first. what names the part ("header",
// "entry", "central directory header"), offset where it starts.
//
// "disk error reading the header at offset 18342": a read or seek gave up
// on a disk error. Whatever the reader met, a disk error ends its walk with
// what was read before it, this line and status 3.
void NoteDiskError(Vncat& vn, std::string_view what, int64_t offset);
// "header at offset 18342 is cut short": the part could not be read whole;
// the disk error instead when the last file routine gave up on one.
void NoteCutShort(Vncat& vn, std::string_view what, int64_t offset);
// "header at offset 40 does not start with 1Ah".
void NoteWrongStart(Vncat& vn, std::string_view what, int64_t offset, std::string_view start);
// "no RAR main header at offset 7": the part is not where it must be.
void NoteMissing(Vncat& vn, std::string_view what, int64_t offset);
// "header at offset 40 fails its header CRC": any other fault of the part.
void NoteFault(Vncat& vn, std::string_view what, int64_t offset, std::string_view fault);
// Notes a size or pointer that leads past the end of the file: "stored size
// 2147483647 of the member at offset 58 points past the end of the file".
void NotePastEnd(Vncat& vn, std::string_view field, uint64_t value, std::string_view what, int64_t offset);
// The text " at offset N".
std::string AtOffset(int64_t offset);

// What a volume of a multi-volume set tells of its place in the set.
struct VolumeFacts {
    bool isVolume = false;          // the format marks the archive as a volume
    std::optional<bool> first;      // the first of its set, where the format says
    std::optional<bool> last;       // no volume follows, where the format says
    uint64_t continuedMembers = 0;  // members that start or go on in another volume
};
// Words vn.volumeNotice when the archive is a volume: "the first volume of a
// set; members may continue in the other volumes (1 member continues in
// another volume)". A volume that is not the first (its own members are
// incomplete) makes the run end with status 3.
void NoteVolume(Vncat& vn, const VolumeFacts& facts);
// Counts a member's volume mark into facts.
void CountVolume(VolumeFacts& facts, MemberVolume volume);

// Moves to offset and reads bytes.size() bytes into bytes; gives how many
// arrived (0 when the seek did not arrive). A disk error on either shows in
// vn.files.LastCallFailed().
size_t ReadAt(Vncat& vn, int handle, int64_t offset, std::span<uint8_t> bytes);

// Whether the run wants every member handed to it whole (vn.memberVisitor):
// the readers then read what the catalog lines alone do not need (comments,
// local headers, extended headers) and walk on past the 500 listed members.
inline bool WantsMembers(const Vncat& vn) { return static_cast<bool>(vn.memberVisitor); }
// Hands one member to the run's member visitor, when it has one.
inline void VisitMember(const Vncat& vn, const ArchiveMember& member) {
    if (vn.memberVisitor) vn.memberVisitor(member);
}

// Writes text centred on the status row in the status colour, sounds the
// bell and waits for any key.
void StatusMessageAndWait(Vncat& vn, const std::string& text);

// Column that centres a text of the given length on 80 columns, never left
// of column 1.
int CentredColumn(size_t length);

inline uint16_t Le16(std::span<const uint8_t> bytes, size_t offset) {
    if (offset + 2 > bytes.size()) return 0;
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline uint32_t Le32(std::span<const uint8_t> bytes, size_t offset) {
    if (offset + 4 > bytes.size()) return 0;
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// A name that its format marks as Unicode, given in UTF-8, as the catalog
// lists it: its first maxCharacters characters, each one that code page 437
// has as its byte, any other (or an invalid sequence) as "?".
std::string Cp437FromUtf8(std::string_view utf8, size_t maxCharacters);
// The character of a code page 437 byte: itself below 80h, the code page's
// own character from 80h on (FFh: the no-break space).
char32_t Cp437HighCharacter(uint8_t code);
// The Unicode name RAR 3 and 4 pack after the NUL of a file header's name
// (name: the bytes in front of the NUL), in UTF-8; empty when it does not
// decode.
std::string Utf8FromRarPackedName(std::span<const uint8_t> name, std::span<const uint8_t> packed);

// CRC-32 (reflected polynomial EDB88320h), as ARJ and RAR headers carry it.
uint32_t Crc32(std::span<const uint8_t> bytes);

// Unix time to DOS date and time words in local time; times outside the
// years DOS can hold are pinned to its first or last second. The time zone
// is read at the first conversion only: localtime_r does not look at it
// again for every member, as localtime does.
void UnixTimeToDos(int64_t unixTime, uint16_t& date, uint16_t& time);

inline uint64_t Le64(std::span<const uint8_t> bytes, size_t offset) {
    if (offset + 8 > bytes.size()) return 0;
    return static_cast<uint64_t>(Le32(bytes, offset)) | static_cast<uint64_t>(Le32(bytes, offset + 4)) << 32;
}

}  // namespace vantrel
