// Catalog line layouts for 37-character columns, and the DOS date and time
// texts of archive members.
#include "catalog/catalog_lines.h"

#include <algorithm>

#include "catalog/reader_support.h"
#include "catalog/utf8_text.h"

namespace vantrel {

namespace {
constexpr size_t NameFieldWidth = 13;
constexpr size_t SizeFieldWidth = 8;
constexpr size_t HeaderWidth = 27;
// Room an EntryLine needs beyond its name, with some to spare: the name
// field's pad, a size of 20 characters, the date and time with their blanks.
constexpr size_t EntryLineExtraBytes = NameFieldWidth + 24 + 1 + 12 + 1 + 8;
}  // namespace

namespace {

// Appends the decimal digits of value.
char* PutDigits(char* out, uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// Two characters for 0 to 99 (padding before a single digit), written
// directly: every entry line has five such fields.
char* PutTwoDigits(char* out, int value, char padding) {
    if (value >= 100) return PutDigits(out, static_cast<uint64_t>(value));
    *out++ = value < 10 ? padding : static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// The date and time texts are built in place: a catalog of thousands of
// members makes one of each per member.
char* PutDosDate(char* out, uint16_t date) {
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int year = (date >> 9) & 0x7F;
    if (month >= 1 && month <= 12) {
        out = PutTwoDigits(out, month, '0');
        *out++ = '-';
    }
    out = PutTwoDigits(out, day, '0');
    *out++ = '-';
    return PutDigits(out, uint64_t{80} + static_cast<uint64_t>(year));
}

char* PutDosTime(char* out, uint16_t time) {
    int hours = (time >> 11) & 0x1F;
    const int minutes = (time >> 5) & 0x3F;
    // Noon and the hours after it are afternoon; midnight shows as 12 a.m.
    char suffix = 'a';
    if (hours >= 12) {
        suffix = 'p';
        if (hours > 12) hours -= 12;
    } else if (hours == 0) {
        hours = 12;
    }
    out = PutTwoDigits(out, hours, ' ');
    *out++ = ':';
    out = PutTwoDigits(out, minutes, '0');
    *out++ = suffix;
    return out;
}

char* PutEntryLine(char* out, std::string_view name, uint64_t sizeBytes, uint16_t date, uint16_t time) {
    out = std::copy(name.begin(), name.end(), out);
    if (name.size() < NameFieldWidth) out = std::fill_n(out, NameFieldWidth - name.size(), ' ');
    char number[24];
    char* end = PutDigits(number, sizeBytes);
    // The number text is a blank and the digits. Too wide for the field, it
    // gives up its leading blank first and widens the line after that; no
    // digit is ever dropped.
    const size_t digits = static_cast<size_t>(end - number);
    const size_t withBlank = digits + 1;
    const size_t width = std::max(SizeFieldWidth, withBlank > SizeFieldWidth ? digits : withBlank);
    out = std::fill_n(out, width - digits, ' ');
    out = std::copy(number, end, out);
    *out++ = ' ';
    out = PutDosDate(out, date);
    *out++ = ' ';
    return PutDosTime(out, time);
}

}  // namespace

std::string DosDate(uint16_t date) {
    char text[16];
    return std::string(text, PutDosDate(text, date));
}

std::string DosTime(uint16_t time) {
    char text[16];
    return std::string(text, PutDosTime(text, time));
}

std::string HeaderLine(const std::string& archiveName, uint64_t sizeBytes) {
    const std::string sizeText = NumberText(sizeBytes);
    const size_t used = sizeText.size() + archiveName.size();
    const size_t pad = used < HeaderWidth ? HeaderWidth - used : 0;
    return "Archive: " + archiveName + " " + sizeText + std::string(pad, ' ');
}

std::string EntryLine(const std::string& name, uint64_t sizeBytes, uint16_t date, uint16_t time) {
    std::string line(name.size() + EntryLineExtraBytes, ' ');
    line.resize(static_cast<size_t>(PutEntryLine(line.data(), name, sizeBytes, date, time) - line.data()));
    return line;
}

std::string TotalLine(uint64_t totalBytes, uint64_t memberCount) {
    return "Total:" + NumberText(totalBytes) + " bytes in " + TrimmedNumberText(memberCount) + " files.";
}

void CatalogModel::CreateCatalogLines() {
    // Line 0 stands for the catalog being created; the others are added
    // as they come (a line never written is empty).
    extents_.assign(1, Extent{});
    utf8Extents_.clear();
    text_.clear();
    // Room for a small catalog; a bigger one doubles the buffer a few
    // times, never once per line.
    text_.reserve(static_cast<size_t>(64) * 40);
}

CatalogModel::Extent& CatalogModel::ExtentOf(int i) {
    const auto index = static_cast<size_t>(i);
    if (index >= extents_.size()) extents_.resize(index + 1);
    return extents_[index];
}

CatalogModel::Extent* CatalogModel::NextLine(int& lineCount) {
    ++lineCount;
    if (lineCount < 1 || lineCount > MaxCatalogLines || !Created()) return nullptr;
    return &ExtentOf(lineCount);
}

void CatalogModel::AddLine(std::string_view text, int& lineCount) {
    Extent* line = NextLine(lineCount);
    if (line == nullptr) return;
    *line = {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())};
    text_.append(text);
}

void CatalogModel::AddEntryLine(std::string_view name, uint64_t sizeBytes, uint16_t date, uint16_t time,
                                int& lineCount) {
    Extent* line = NextLine(lineCount);
    if (line == nullptr) return;
    const size_t start = text_.size();
    char buffer[128];
    if (name.size() + EntryLineExtraBytes <= sizeof buffer) {
        // The usual line is formatted on the stack and copied over once.
        text_.append(buffer, PutEntryLine(buffer, name, sizeBytes, date, time));
    } else {
        text_.resize(start + name.size() + EntryLineExtraBytes);
        char* const first = text_.data() + start;
        text_.resize(start + static_cast<size_t>(PutEntryLine(first, name, sizeBytes, date, time) - first));
    }
    *line = {static_cast<uint32_t>(start), static_cast<uint32_t>(text_.size() - start)};
}

void CatalogModel::AddUnicodeEntryLine(std::string_view utf8Name, uint64_t sizeBytes, uint16_t date,
                                       uint16_t time, int& lineCount) {
    AddEntryLine(Cp437FromUtf8(utf8Name, NameFieldWidth - 1), sizeBytes, date, time, lineCount);
    if (lineCount < 1 || lineCount > MaxCatalogLines || !Created()) return;
    size_t columns = 0;
    std::string name = ShownUtf8Name(utf8Name, NameFieldWidth - 1, columns);
    // Padded to the field's width in columns, the name takes no more pad.
    name.append(NameFieldWidth - columns, ' ');
    const auto index = static_cast<size_t>(lineCount);
    if (index >= utf8Extents_.size()) utf8Extents_.resize(index + 1);
    const size_t start = text_.size();
    text_.resize(start + name.size() + EntryLineExtraBytes);
    char* const first = text_.data() + start;
    text_.resize(start + static_cast<size_t>(PutEntryLine(first, name, sizeBytes, date, time) - first));
    utf8Extents_[index] = {static_cast<uint32_t>(start), static_cast<uint32_t>(text_.size() - start)};
}

std::string_view CatalogModel::Utf8Line(int i) const {
    if (i < 1 || static_cast<size_t>(i) >= utf8Extents_.size()) return {};
    const Extent& line = utf8Extents_[static_cast<size_t>(i)];
    return std::string_view(text_).substr(line.start, line.length);
}

std::string_view CatalogModel::Line(int i) const {
    if (i < 1 || static_cast<size_t>(i) >= extents_.size()) return {};
    const Extent& line = extents_[static_cast<size_t>(i)];
    return std::string_view(text_).substr(line.start, line.length);
}

void CatalogModel::SetLine(int i, std::string_view text) {
    if (i < 1 || i > MaxCatalogLines || !Created()) return;
    // The old text stays where it is, unused; the new one goes at the end.
    // It is copied first: it may be a line of this catalog, and the append
    // may move the buffer.
    const std::string copy(text);
    if (static_cast<size_t>(i) < utf8Extents_.size()) utf8Extents_[static_cast<size_t>(i)] = {};
    ExtentOf(i) = {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(copy.size())};
    text_.append(copy);
}

void CatalogModel::Release() {
    extents_.clear();
    extents_.shrink_to_fit();
    utf8Extents_.clear();
    utf8Extents_.shrink_to_fit();
    text_.clear();
    text_.shrink_to_fit();
}

}  // namespace vantrel
