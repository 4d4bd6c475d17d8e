// Catalog pager: 40 catalog lines a page in two columns inside the window,
// then the offer to save the catalog to ARCLIST.TXT or append it there.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalog/reader_support.h"
#include "catalog/utf8_text.h"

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

// A blank left-column line as its page leaves it.
constexpr std::string_view BlankLeftLine{"                                     "};
static_assert(BlankLeftLine.size() == ColumnWidth);

enum class SaveKind { Fresh, Append };

bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

// Shows page p (from 1); the right column is line i + 20 beside line i.
void ShowPage(Vncat& vn, int page, int shownLines, int pageTotal) {
    CatalogModel& catalog = vn.catalog;
    const int firstLine = LinesPerPage * (page - 1) + 1;
    // A page nobody sees is not composed (the screen would store none of
    // it anyway); its lines change as if it were.
    const bool seen = vn.pc.screenSeen;
    std::string row;
    row.reserve(2 * ColumnWidth + 8);
    for (int i = firstLine;; ++i) {
        // A blank left line keeps its width so the right column stays put.
        if (IsBlank(catalog.Line(i))) catalog.SetLine(i, std::string(ColumnWidth, ' '));
        if (seen) {
            row.assign(1, ' ');
            row += catalog.Line(i);
            row += "  ";
            row += catalog.Line(i + RowsPerPage);
            row += ' ';
            vn.screen.PrintAt(row, FirstCatalogRow - 1 + (i - firstLine + 1), 2, vn.ScreenColor);
        }
        if (i >= firstLine + RowsPerPage - 1 || i >= shownLines) break;
    }
    if (!seen) return;
    vn.screen.PrintAt(std::string(78, ' '), 25, 2, ColorStatus);
    vn.screen.PrintAt("Press any key", 25, 33, ColorStatus);
    vn.screen.PrintAt("Page" + NumberText(page) + " of" + NumberText(pageTotal), 25, 66, ColorStatus);
}

bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

constexpr uint64_t Ones = 0x0101010101010101u;
constexpr uint64_t Highs = 0x8080808080808080u;

// Whether the line holds a control byte, looked for eight bytes at a time:
// a byte below 20h, or one equal to 7Fh, sets bit 7 of its place.
bool HoldsControlByte(std::string_view line) {
    size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, line.data() + i, sizeof word);
        const uint64_t delete7F = word ^ (0x7F * Ones);
        if ((((word - 0x20 * Ones) & ~word) | ((delete7F - Ones) & ~delete7F)) & Highs) return true;
    }
    return std::any_of(line.begin() + static_cast<std::ptrdiff_t>(i), line.end(), IsControlByte);
}

// A catalog line as it goes into ARCLIST.TXT or the listing, behind one
// blank: control bytes that came from an archive or a file name are written
// as "?", so that viewing the list later cannot clear or retitle the user's
// terminal. The screen still shows their code page 437 glyphs.
void AppendPrintableLine(std::string& text, std::string_view line) {
    text += ' ';
    const size_t start = text.size();
    text += line;
    if (!HoldsControlByte(line)) return;
    std::replace_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), IsControlByte, '?');
}

// Line j of the standard-output listing: as AppendPrintableLine has it,
// or, in UTF-8, its own UTF-8 form when it has one and the rest turned from
// code page 437 into the glyphs the screen shows. A blank left-column line
// keeps its page's width.
void AppendListingLine(std::string& text, const CatalogModel& catalog, int j, bool leftColumn, bool utf8) {
    std::string_view line = catalog.Line(j);
    if (leftColumn && IsBlank(line)) line = BlankLeftLine;
    if (!utf8) {
        AppendPrintableLine(text, line);
        return;
    }
    const std::string_view own = catalog.Utf8Line(j);
    if (!own.empty()) {
        text += ' ';
        text += own;
        return;
    }
    const size_t start = text.size();
    AppendPrintableLine(text, line);
    const auto high = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high == text.end()) return;
    const std::string rest(high, text.end());
    text.erase(high, text.end());
    AppendUtf8FromCp437(text, rest);
}

void AppendListFileLine(std::string& text, std::string_view line) {
    AppendPrintableLine(text, line);
    text += "\r\n";
}

// Room for the text of a catalog of so many lines, or for one chunk of a
// bigger one: a small catalog touches no more memory than it needs.
size_t TextBytesFor(int shownLines) {
    const size_t needed = (static_cast<size_t>(shownLines) + 2) * (ColumnWidth + 4);
    return std::min(needed, WriteChunkBytes) + 1024;
}

// Writes the catalog to ARCLIST.TXT; false when it could not be written,
// and then the list is as it was.
bool SaveCatalog(Vncat& vn, SaveKind kind, int shownLines) {
    FileRoutines& files = vn.files;
    // The list is held for this run alone from open to close: catalogs of
    // runs in parallel land whole, one after the other. A fresh list is a
    // new file that takes the name at the close; an append starts a
    // missing list, and goes out in one write.
    int handle = NoHandle;
    files.FileOpenExclusive(ListFileName, kind == SaveKind::Fresh ? WriteStart::Empty : WriteStart::AtEnd,
                            handle);
    if (handle == NoHandle) return false;
    std::string text = "\r\n";
    text.reserve((static_cast<size_t>(shownLines) + 2) * (ColumnWidth + 4));
    for (int j = 1; j <= shownLines + 1; ++j) AppendListFileLine(text, vn.catalog.Line(j));
    const bool written = files.FileWriteString(handle, text);
    // The close finishes the save, or takes it back when a write failed.
    const bool closed = files.FileClose(handle);
    return written && closed;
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

void AppendCatalogText(const CatalogModel& catalog, std::string_view lineEnd, std::string& text, bool utf8) {
    if (catalog.EntryCount < 1) return;
    const int shownLines = catalog.EntryCount + 4;
    text += lineEnd;
    for (int j = 1; j <= shownLines + 1; ++j) {
        const bool leftColumn = j <= shownLines && (j - 1) % LinesPerPage < RowsPerPage;
        AppendListingLine(text, catalog, j, leftColumn, utf8);
        text += lineEnd;
    }
}

bool ListCatalog(Vncat& vn) {
    const CatalogModel& catalog = vn.catalog;
    if (catalog.EntryCount < 1 || vn.pc.standardOutputDiscarded) return true;
    StandardOutput& out = vn.pc.standardOutput;
    // A catalog with no Unicode name goes out in code page 437, which the
    // host turns into the locale's characters itself.
    const bool utf8 = catalog.HoldsUtf8Lines() && out.TakesUtf8();
    const auto write = [&](std::string_view text) { return utf8 ? out.WriteUtf8(text) : out.Write(text); };
    const int shownLines = catalog.EntryCount + 4;
    std::string text = "\n";
    text.reserve(TextBytesFor(shownLines));
    for (int j = 1; j <= shownLines + 1; ++j) {
        // Every left-column line as its page would have left it.
        const bool leftColumn = j <= shownLines && (j - 1) % LinesPerPage < RowsPerPage;
        AppendListingLine(text, catalog, j, leftColumn, utf8);
        text += '\n';
        if (text.size() >= WriteChunkBytes) {
            if (!write(text)) return false;
            text.clear();
        }
    }
    return write(text);
}

}  // namespace vantrel
