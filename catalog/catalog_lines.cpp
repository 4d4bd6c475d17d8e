// Catalog line layouts for 37-character columns, and the DOS date and time
// texts of archive members.
#include "catalog/catalog_lines.h"

namespace vantrel {

namespace {
constexpr size_t NameFieldWidth = 13;
constexpr size_t SizeFieldWidth = 8;
constexpr size_t HeaderWidth = 27;
}  // namespace

std::string NumberText(int64_t value) {
    if (value < 0) return "-" + std::to_string(uint64_t{0} - static_cast<uint64_t>(value));
    return " " + std::to_string(value);
}

std::string TrimmedNumberText(int64_t value) {
    const std::string text = NumberText(value);
    return value < 0 ? text : text.substr(1);
}

std::string DosDate(uint16_t date) {
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int year = (date >> 9) & 0x7F;
    std::string dayText = TrimmedNumberText(day);
    if (dayText.size() == 1) dayText = "0" + dayText;
    std::string monthText;
    if (month >= 1 && month <= 12) {
        monthText = (month < 10 ? "0" : "") + std::to_string(month) + "-";
    }
    return monthText + dayText + "-" + TrimmedNumberText(80 + year);
}

std::string DosTime(uint16_t time) {
    int hours = (time >> 11) & 0x1F;
    const int minutes = (time >> 5) & 0x3F;
    // Noon and the hours after it are afternoon; midnight shows as 12 a.m.
    std::string suffix = "a";
    if (hours >= 12) {
        suffix = "p";
        if (hours > 12) hours -= 12;
    } else if (hours == 0) {
        hours = 12;
    }
    std::string hourText = TrimmedNumberText(hours);
    if (hourText.size() == 1) hourText = " " + hourText;
    std::string minuteText = TrimmedNumberText(minutes);
    if (minuteText.size() == 1) minuteText = "0" + minuteText;
    return hourText + ":" + minuteText + suffix;
}

std::string HeaderLine(const std::string& archiveName, int64_t sizeBytes) {
    const std::string sizeText = NumberText(sizeBytes);
    const size_t used = sizeText.size() + archiveName.size();
    const size_t pad = used < HeaderWidth ? HeaderWidth - used : 0;
    return "Archive: " + archiveName + " " + sizeText + std::string(pad, ' ');
}

std::string EntryLine(const std::string& name, int64_t sizeBytes, uint16_t date, uint16_t time) {
    std::string line = name;
    if (line.size() < NameFieldWidth) line.append(NameFieldWidth - line.size(), ' ');
    std::string sizeText = NumberText(sizeBytes);
    // A number too wide for the field gives up its leading blank first and
    // widens the line after that; no digit is ever dropped.
    if (sizeText.size() > SizeFieldWidth && sizeText[0] == ' ') sizeText.erase(0, 1);
    if (sizeText.size() < SizeFieldWidth) sizeText.insert(0, SizeFieldWidth - sizeText.size(), ' ');
    return line + sizeText + " " + DosDate(date) + " " + DosTime(time);
}

std::string TotalLine(int64_t totalBytes, int64_t memberCount) {
    return "Total:" + NumberText(totalBytes) + " bytes in " + TrimmedNumberText(memberCount) + " files.";
}

void CatalogModel::CreateCatalogLines() { lines_.assign(MaxCatalogLines + 1, std::string()); }

void CatalogModel::AddLine(const std::string& text, int& lineCount) {
    ++lineCount;
    if (lineCount >= 1 && lineCount <= MaxCatalogLines && Created()) lines_[lineCount] = text;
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
