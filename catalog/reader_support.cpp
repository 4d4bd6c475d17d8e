// Shared reader pieces.
#include "catalog/reader_support.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <string>

#include "catalog/decoders/decoder.h"
#include "platform/utf8.h"

namespace vantrel {

int CentredColumn(size_t length) {
    if (length >= 80) return 1;
    return static_cast<int>((80 - length) / 2 + 1);
}

void StatusMessageAndWait(Vncat& vn, const std::string& text) {
    vn.screen.PrintAt(std::string(80, ' '), 25, 1, ColorStatus);
    vn.screen.PrintAt(text.substr(0, 80), 25, CentredColumn(text.size()), ColorStatus);
    vn.pc.dos.DirectConsoleOutput(BellCharacter);
    vn.screen.WaitKey();
}

bool OpenArchive(Vncat& vn, int& handle) {
    vn.files.FileOpenReadOnly(vn.ArchivePath, handle);
    if (handle != NoHandle) return true;
    vn.catalog.EntryCount = 0;
    StatusMessageAndWait(vn, "Cannot open " + vn.ArchivePath);
    vn.failureNotice = vn.ArchivePath + ": cannot be opened for reading";
    return false;
}

bool BeginCatalog(Vncat& vn, ArchiveCatalog& archive) {
    vn.catalog.CreateCatalogLines();
    archive.lineCount = 0;
    if (!OpenArchive(vn, archive.handle)) return false;
    archive.length = vn.files.FileLength(archive.handle);
    const bool lengthRead = archive.length >= 0;
    if (!lengthRead) {
        NoteDamage(vn, "disk error reading the length of the file");
        archive.length = 0;
    }
    vn.catalog.AddLine(HeaderLine(vn.ArchiveName, static_cast<uint64_t>(archive.length)), archive.lineCount);
    vn.catalog.AddLine("", archive.lineCount);
    if (!lengthRead) EndCatalog(vn, archive, 1, 0, 0);
    return lengthRead;
}

void AddTotalLines(Vncat& vn, ArchiveCatalog& archive, uint64_t totalBytes, uint64_t memberCount) {
    vn.catalog.AddLine(" ", archive.lineCount);
    vn.catalog.AddLine(TotalLine(totalBytes, memberCount), archive.lineCount);
}

void EndCatalog(Vncat& vn, ArchiveCatalog& archive, int64_t entryCount, uint64_t totalBytes,
                uint64_t memberCount) {
    vn.catalog.EntryCount = static_cast<int16_t>(entryCount);
    AddTotalLines(vn, archive, totalBytes, memberCount);
    vn.files.FileClose(archive.handle);
}

bool SeekHeader(Vncat& vn, int handle, int64_t next) {
    if (vn.files.FileSeek(handle, next) == next) return true;
    NoteCutShort(vn, "header", next);
    return false;
}

std::string AtOffset(int64_t offset) { return " at offset " + TrimmedNumberText(offset); }

void NoteDiskError(Vncat& vn, std::string_view what, int64_t offset) {
    NoteDamage(vn, "disk error reading the " + std::string(what) + AtOffset(offset));
}

void NoteCutShort(Vncat& vn, std::string_view what, int64_t offset) {
    if (vn.files.LastCallFailed())
        NoteDiskError(vn, what, offset);
    else
        NoteDamage(vn, std::string(what) + AtOffset(offset) + " is cut short");
}

void NoteWrongStart(Vncat& vn, std::string_view what, int64_t offset, std::string_view start) {
    NoteDamage(vn, std::string(what) + AtOffset(offset) + " does not start with " + std::string(start));
}

void NoteMissing(Vncat& vn, std::string_view what, int64_t offset) {
    NoteDamage(vn, "no " + std::string(what) + AtOffset(offset));
}

void NoteFault(Vncat& vn, std::string_view what, int64_t offset, std::string_view fault) {
    NoteDamage(vn, std::string(what) + AtOffset(offset) + " " + std::string(fault));
}

void NotePastEnd(Vncat& vn, std::string_view field, uint64_t value, std::string_view what, int64_t offset) {
    NoteDamage(vn, std::string(field) + " " + TrimmedNumberText(value) + " of the " + std::string(what) +
                       AtOffset(offset) + " points past the end of the file");
}

void NoteVolume(Vncat& vn, const VolumeFacts& facts) {
    if (!facts.isVolume && facts.continuedMembers == 0) return;
    std::string which = "a volume";
    if (facts.first == true)
        which = "the first volume";
    else if (facts.last == true)
        which = "the last volume";
    else if (facts.first == false)
        which = "a continued volume";
    std::string text = which + " of a multi-volume set; members may continue in the other volumes";
    const uint64_t count = facts.continuedMembers;
    if (count != 0) {
        text += " (" + TrimmedNumberText(count) + (count == 1 ? " member continues" : " members continue") +
                " in another volume)";
    }
    vn.volumeNotice = std::move(text);
    vn.volumeContinues = facts.first != true;
}

void CountVolume(VolumeFacts& facts, MemberVolume volume) {
    if (volume != MemberVolume::Whole) ++facts.continuedMembers;
}

size_t ReadAt(Vncat& vn, int handle, int64_t offset, std::span<uint8_t> bytes) {
    if (vn.files.FileSeek(handle, offset) != offset) return 0;
    return vn.files.FileRead(handle, bytes);
}

namespace {

// The longest Unicode name a RAR header is taken to pack.
constexpr size_t MaxPackedNameCharacters = 1024;

// The characters of code page 437 bytes 80h to FFh.
constexpr std::array<uint16_t, 128> Cp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Decodes the UTF-8 sequence at text[at]: its code point, or none for an
// invalid sequence; at moves past it (one byte when invalid).
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& at) {
    const auto byte = static_cast<uint8_t>(text[at++]);
    if (byte < 0x80) return byte;
    size_t more = 0;
    char32_t point = 0;
    if ((byte & 0xE0) == 0xC0) {
        more = 1;
        point = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
        more = 2;
        point = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
        more = 3;
        point = byte & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < more) return std::nullopt;
    for (size_t i = 0; i < more; ++i) {
        const auto next = static_cast<uint8_t>(text[at]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        point = point << 6 | (next & 0x3F);
        ++at;
    }
    return point;
}

}  // namespace

std::string Cp437FromUtf8(std::string_view utf8, size_t maxCharacters) {
    std::string name;
    for (size_t at = 0; at < utf8.size() && name.size() < maxCharacters;) {
        const std::optional<char32_t> point = NextCodePoint(utf8, at);
        char byte = '?';
        if (point && *point >= 0x20 && *point < 0x7F) {
            byte = static_cast<char>(*point);
        } else if (point) {
            const auto* found = std::find(Cp437High.begin(), Cp437High.end(), static_cast<uint16_t>(*point));
            if (*point <= 0xFFFF && found != Cp437High.end())
                byte = static_cast<char>(0x80 + (found - Cp437High.begin()));
        }
        name += byte;
    }
    return name;
}

char32_t Cp437HighCharacter(uint8_t code) { return code < 0x80 ? char32_t{code} : Cp437High[code - 0x80]; }

std::string Utf8FromRarPackedName(std::span<const uint8_t> name, std::span<const uint8_t> packed) {
    // RAR 3 and 4 pack a Unicode name as: a high byte, then groups of four
    // two-bit codes (a flag byte each) for the characters: 0 a low byte
    // alone, 1 a low byte with the high byte, 2 both bytes, 3 a run copied
    // from the OEM name (with a correction added to its bytes and the high
    // byte when the run's length has bit 7).
    std::u16string decoded;
    size_t at = 0;
    const auto next = [&](uint8_t& byte) {
        if (at >= packed.size()) return false;
        byte = packed[at++];
        return true;
    };
    uint8_t high = 0;
    if (!next(high)) return {};
    uint8_t flags = 0;
    int flagBits = 0;
    while (at < packed.size() && decoded.size() < MaxPackedNameCharacters) {
        if (flagBits == 0) {
            if (!next(flags)) break;
            flagBits = 8;
        }
        uint8_t low = 0;
        uint8_t other = 0;
        switch (flags >> 6) {
            case 0:
                if (!next(low)) return {};
                decoded += static_cast<char16_t>(low);
                break;
            case 1:
                if (!next(low)) return {};
                decoded += static_cast<char16_t>(low | high << 8);
                break;
            case 2:
                if (!next(low) || !next(other)) return {};
                decoded += static_cast<char16_t>(low | other << 8);
                break;
            default: {
                uint8_t length = 0;
                if (!next(length)) return {};
                uint8_t correction = 0;
                const bool corrected = (length & 0x80) != 0;
                if (corrected && !next(correction)) return {};
                for (int count = (length & 0x7F) + 2; count > 0 && decoded.size() < MaxPackedNameCharacters;
                     --count) {
                    const size_t position = decoded.size();
                    if (position >= name.size()) return {};
                    decoded += corrected
                                   ? static_cast<char16_t>(((name[position] + correction) & 0xFF) | high << 8)
                                   : static_cast<char16_t>(name[position]);
                }
                break;
            }
        }
        flags = static_cast<uint8_t>(flags << 2);
        flagBits -= 2;
    }
    std::string utf8;
    for (size_t i = 0; i < decoded.size(); ++i) {
        char32_t point = decoded[i];
        if (point >= 0xD800 && point < 0xDC00 && i + 1 < decoded.size() && decoded[i + 1] >= 0xDC00 &&
            decoded[i + 1] < 0xE000) {
            point = 0x10000 + ((point - 0xD800) << 10) + (decoded[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(utf8, point);
    }
    return utf8;
}

uint32_t Crc32(std::span<const uint8_t> bytes) { return Crc32Update(0, bytes); }

void UnixTimeToDos(int64_t unixTime, uint16_t& date, uint16_t& time) {
    // localtime_r reads the time zone at its first call only: catalogs with
    // no Unix times never read it, the others read it once.
    const std::time_t seconds = static_cast<std::time_t>(unixTime);
    std::tm converted{};
    const std::tm* local = localtime_r(&seconds, &converted);
    const int year = local ? local->tm_year + 1900 : 1980;
    if (!local || year < 1980) {
        date = 1 << 5 | 1;
        time = 0;
        return;
    }
    if (year > 2107) {
        date = 127 << 9 | 12 << 5 | 31;
        time = 23 << 11 | 59 << 5 | 29;
        return;
    }
    date = static_cast<uint16_t>((year - 1980) << 9 | (local->tm_mon + 1) << 5 | local->tm_mday);
    time = static_cast<uint16_t>(local->tm_hour << 11 | local->tm_min << 5 | local->tm_sec / 2);
}

}  // namespace vantrel
