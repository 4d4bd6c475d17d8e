// The kinds of file the catalog program reads, told by extension: one row a
// kind, with the reader that builds its catalog and the name its fuzz target
// goes by. The program's dispatch and the fuzz targets both read this table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "catalog/vncat.h"

namespace vantrel {

struct ReaderKind {
    std::string_view extension;  // upper case, as the extension is compared
    void (*catalog)(Vncat& vn);  // builds vn.catalog; nullptr for a picture
    std::string_view fuzzName;   // fuzz_<fuzzName>
};

// Every kind, archives first, the picture last.
std::span<const ReaderKind> ReaderKinds();
// The row for an extension, or nullptr when it names no kind.
const ReaderKind* FindReaderKind(std::string_view extension);
// The extensions in table order, for messages: "ZIP, ARC, ..., PCX".
std::string ReaderKindList();

}  // namespace vantrel
