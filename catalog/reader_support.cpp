// Shared reader pieces.
#include "catalog/reader_support.h"

namespace vantrel {

int CentredColumn(size_t length) {
    if (length >= 80) return 1;
    return static_cast<int>((80 - length) / 2 + 1);
}

void StatusMessageAndWait(Vncat& vn, const std::string& text) {
    vn.screen.PrintAt(std::string(80, ' '), 25, 1, ColorStatus);
    vn.screen.PrintAt(text.substr(0, 80), 25, CentredColumn(text.size()), ColorStatus);
    vn.pc.dos.DirectConsoleOutput(7);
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
    if (archive.length < 0) {
        NoteDamage(vn, "disk error reading the length of the file");
        archive.length = 0;
    }
    vn.catalog.AddLine(HeaderLine(vn.ArchiveName, static_cast<uint64_t>(archive.length)), archive.lineCount);
    vn.catalog.AddLine("", archive.lineCount);
    return true;
}

void AddTotalLines(Vncat& vn, ArchiveCatalog& archive, uint64_t totalBytes, uint64_t memberCount) {
    vn.catalog.AddLine(" ", archive.lineCount);
    vn.catalog.AddLine(TotalLine(totalBytes, memberCount), archive.lineCount);
}

void NoteCutShort(Vncat& vn, std::string_view what, int64_t offset) {
    const std::string at = " at offset " + TrimmedNumberText(offset);
    if (vn.files.LastCallFailed())
        NoteDamage(vn, "disk error reading the " + std::string(what) + at);
    else
        NoteDamage(vn, std::string(what) + at + " is cut short");
}

void NotePastEnd(Vncat& vn, std::string_view field, uint64_t value, std::string_view what, int64_t offset) {
    NoteDamage(vn, std::string(field) + " " + TrimmedNumberText(value) + " of the " + std::string(what) +
                       " at offset " + TrimmedNumberText(offset) + " points past the end of the file");
}

}  // namespace vantrel
