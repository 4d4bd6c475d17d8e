// Catalog pager: 40 catalog lines a page in two columns inside the window,
// then the offer to save the catalog to ARCLIST.TXT or append it there.
#include <algorithm>

#include "catalog/reader_support.h"

namespace vantrel {

namespace {

constexpr int LinesPerPage = 40;
constexpr int RowsPerPage = 20;
constexpr int FirstCatalogRow = 4;
constexpr int LastCatalogRow = 23;
constexpr size_t ColumnWidth = 37;
constexpr int16_t KeyCodeEsc = 27;
constexpr int16_t KeyCodeF3 = -61;
constexpr int16_t KeyCodeF8 = -66;
constexpr const char* ListFileName = "ARCLIST.TXT";
constexpr size_t WriteChunkBytes = 32768;

enum class SaveKind { Fresh, Append };

bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

// Shows page p (from 1); the right column is line i + 20 beside line i.
void ShowPage(Vncat& vn, int page, int shownLines, int pageTotal) {
    CatalogModel& catalog = vn.catalog;
    const int firstLine = LinesPerPage * (page - 1) + 1;
    std::string row;
    row.reserve(2 * ColumnWidth + 8);
    for (int i = firstLine;; ++i) {
        // A blank left line keeps its width so the right column stays put.
        if (IsBlank(catalog.Line(i))) catalog.SetLine(i, std::string(ColumnWidth, ' '));
        row.assign(1, ' ');
        row += catalog.Line(i);
        row += "  ";
        row += catalog.Line(i + RowsPerPage);
        row += ' ';
        vn.screen.PrintAt(row, FirstCatalogRow - 1 + (i - firstLine + 1), 2, vn.ScreenColor);
        if (i >= firstLine + RowsPerPage - 1 || i >= shownLines) break;
    }
    vn.screen.PrintAt(std::string(78, ' '), 25, 2, ColorStatus);
    vn.screen.PrintAt("Press any key", 25, 33, ColorStatus);
    vn.screen.PrintAt("Page" + NumberText(page) + " of" + NumberText(pageTotal), 25, 66, ColorStatus);
}

// A catalog line as it goes into ARCLIST.TXT: control bytes that came from
// an archive or a file name are written as "?", so that viewing the list
// later cannot clear or retitle the user's terminal. The screen still shows
// their code page 437 glyphs.
void AppendListFileLine(std::string& text, std::string_view line) {
    text += ' ';
    const size_t start = text.size();
    text += line;
    for (size_t i = start; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) text[i] = '?';
    }
    text += "\r\n";
}

// Writes the catalog to ARCLIST.TXT; false when any part of it could not
// be written.
bool SaveCatalog(Vncat& vn, SaveKind kind, int shownLines) {
    FileRoutines& files = vn.files;
    int handle = NoHandle;
    if (kind == SaveKind::Fresh) {
        files.FileCreate(ListFileName);
        files.FileOpen(ListFileName, handle);
        // A file that could not be emptied is not written over: its old
        // tail would stay behind the new catalog.
        if (handle != NoHandle && files.FileLength(handle) != 0) {
            files.FileClose(handle);
            return false;
        }
    } else {
        // Appending to a file that is not there yet starts it.
        if (files.FileSizeByName(ListFileName) < 0) files.FileCreate(ListFileName);
        files.FileOpen(ListFileName, handle);
        if (handle != NoHandle) files.FileSeek(handle, files.FileLength(handle));
    }
    if (handle == NoHandle) return false;
    // The catalog goes out in a few large writes rather than one per line.
    std::string text = "\r\n";
    text.reserve(WriteChunkBytes + 1024);
    bool written = true;
    for (int j = 1; j <= shownLines + 1 && written; ++j) {
        AppendListFileLine(text, vn.catalog.Line(j));
        if (text.size() >= WriteChunkBytes) {
            written = files.FileWriteString(handle, text);
            text.clear();
        }
    }
    if (written) written = files.FileWriteString(handle, text);
    files.FileClose(handle);
    return written;
}

}  // namespace

void ShowCatalog(Vncat& vn) {
    if (vn.catalog.EntryCount < 1) return;
    const int shownLines = vn.catalog.EntryCount + 4;
    const int pageTotal = (shownLines + LinesPerPage - 1) / LinesPerPage;

    for (int page = 1;; ++page) {
        ShowPage(vn, page, shownLines, pageTotal);
        if (shownLines <= LinesPerPage * page) break;
        const int16_t key = vn.screen.WaitKey();
        vn.screen.FillBox(FirstCatalogRow, 2, LastCatalogRow, 78, vn.ScreenColor);
        if (key == KeyCodeEsc) break;
    }

    vn.screen.PrintAt("Press F3 to save or F8 to append the catalog to ARCLIST.TXT" + std::string(6, ' ') +
                          "Esc to Cancel ",
                      25, 2, ColorStatus);
    for (;;) {
        const int16_t key = vn.screen.WaitKey();
        if (key == KeyCodeEsc) return;
        if (key == KeyCodeF3 || key == KeyCodeF8) {
            if (!SaveCatalog(vn, key == KeyCodeF3 ? SaveKind::Fresh : SaveKind::Append, shownLines)) {
                StatusMessageAndWait(vn, "ARCLIST.TXT could not be written");
                vn.failureNotice = "ARCLIST.TXT could not be written";
            }
            return;
        }
    }
}

}  // namespace vantrel
