#include "catalog/readers.h"

#include <array>

namespace vantrel {

namespace {

constexpr std::array Kinds{
    ReaderKind{"ZIP", CatalogZip, "zip"}, ReaderKind{"ARC", CatalogArc, "arc"},
    ReaderKind{"LZH", CatalogLzh, "lzh"}, ReaderKind{"PAK", CatalogPak, "pak"},
    ReaderKind{"ZOO", CatalogZoo, "zoo"}, ReaderKind{"ARJ", CatalogArj, "arj"},
    ReaderKind{"RAR", CatalogRar, "rar"}, ReaderKind{"EXE", CatalogExe, "exe"},
    ReaderKind{"PCX", nullptr, "pcx"},
};

}  // namespace

std::span<const ReaderKind> ReaderKinds() { return Kinds; }

const ReaderKind* FindReaderKind(std::string_view extension) {
    for (const ReaderKind& kind : Kinds)
        if (kind.extension == extension) return &kind;
    return nullptr;
}

std::string ReaderKindList() {
    std::string list;
    for (const ReaderKind& kind : Kinds) {
        if (!list.empty()) list += ", ";
        list += kind.extension;
    }
    return list;
}

}  // namespace vantrel
