// Catalog line layouts for 37-character columns, and the DOS date and time
// texts of archive members.
#include "catalog/catalog_lines.h"

#include <algorithm>

namespace vantrel {

namespace {
constexpr size_t NameFieldWidth = 13;
constexpr size_t SizeFieldWidth = 8;
constexpr size_t HeaderWidth = 27;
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

char* PutTwoDigits(char* out, int value, char padding) {
    if (value < 10) *out++ = padding;
    return PutDigits(out, static_cast<uint64_t>(value));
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
    return PutDigits(out, static_cast<uint64_t>(80 + year));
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
    std::string line;
    line.reserve(std::max(name.size(), NameFieldWidth) + 32);
    line = name;
    if (line.size() < NameFieldWidth) line.append(NameFieldWidth - line.size(), ' ');
    char number[24];
    char* end = PutDigits(number, sizeBytes);
    // The number text is a blank and the digits. Too wide for the field, it
    // gives up its leading blank first and widens the line after that; no
    // digit is ever dropped.
    const size_t digits = static_cast<size_t>(end - number);
    const size_t withBlank = digits + 1;
    const size_t width = std::max(SizeFieldWidth, withBlank > SizeFieldWidth ? digits : withBlank);
    line.append(width - digits, ' ');
    line.append(number, digits);
    char tail[40];
    char* out = tail;
    *out++ = ' ';
    out = PutDosDate(out, date);
    *out++ = ' ';
    out = PutDosTime(out, time);
    line.append(tail, out);
    return line;
}

std::string TotalLine(uint64_t totalBytes, uint64_t memberCount) {
    return "Total:" + NumberText(totalBytes) + " bytes in " + TrimmedNumberText(memberCount) + " files.";
}

void CatalogModel::CreateCatalogLines() { lines_.assign(MaxCatalogLines + 1, std::string()); }

void CatalogModel::AddLine(std::string text, int& lineCount) {
    ++lineCount;
    if (lineCount >= 1 && lineCount <= MaxCatalogLines && Created()) lines_[lineCount] = std::move(text);
}

const std::string& CatalogModel::Line(int i) const {
    if (i < 1 || i > MaxCatalogLines || !Created()) return outside_;
    return lines_[i];
}

std::string& CatalogModel::MutableLine(int i) {
    if (i < 1 || i > MaxCatalogLines || !Created()) {
        outside_.clear();
        return outside_;
    }
    return lines_[i];
}

}  // namespace vantrel
