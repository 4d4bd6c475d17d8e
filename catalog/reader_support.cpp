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
    vn.catalog.AddLine(HeaderLine(vn.ArchiveName, archive.length), archive.lineCount);
    vn.catalog.AddLine("", archive.lineCount);
    return true;
}

void AddTotalLines(Vncat& vn, ArchiveCatalog& archive, int64_t totalBytes, int64_t memberCount) {
    vn.catalog.AddLine(" ", archive.lineCount);
    vn.catalog.AddLine(TotalLine(totalBytes, memberCount), archive.lineCount);
}

}  // namespace vantrel
