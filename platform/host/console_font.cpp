// Loading a PSF console font (versions 1 and 2) as the BIOS's 8x14 font.
#include "platform/host/console_font.h"

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace vantrel {

namespace {

// Code page 437 bytes 00h-1Fh and 7Fh-FFh; 20h-7Eh are ASCII.
constexpr std::array<char16_t, 32> LowGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr std::array<char16_t, 129> HighGlyphs = {
    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF,
    0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1,
    0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593,
    0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5,
    0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264,
    0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// zlib reads the compressed font. It is opened only when a picture is shown,
// so the catalog neither links nor loads it.
struct Zlib {
    using Open = void* (*)(const char*, const char*);
    using Read = int (*)(void*, void*, unsigned);
    using Close = int (*)(void*);
    Open gzopen = nullptr;
    Read gzread = nullptr;
    Close gzclose = nullptr;
};

const Zlib* LoadZlib() {
    static const Zlib zlib = [] {
        Zlib z;
        void* library = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library == nullptr) return z;
        z.gzopen = reinterpret_cast<Zlib::Open>(::dlsym(library, "gzopen"));
        z.gzread = reinterpret_cast<Zlib::Read>(::dlsym(library, "gzread"));
        z.gzclose = reinterpret_cast<Zlib::Close>(::dlsym(library, "gzclose"));
        if (!z.gzopen || !z.gzread || !z.gzclose) z = Zlib{};
        return z;
    }();
    return zlib.gzopen ? &zlib : nullptr;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    const Zlib* zlib = LoadZlib();
    if (zlib == nullptr) return std::nullopt;
    void* file = zlib->gzopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 8192> chunk;
    int got = 0;
    while ((got = zlib->gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    const bool failed = got < 0;
    zlib->gzclose(file);
    if (failed || bytes.size() > (1u << 22)) return std::nullopt;
    return bytes;
}

uint32_t Le32At(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

struct PsfLayout {
    size_t glyphsOffset = 0;
    size_t glyphCount = 0;
    size_t glyphBytes = 0;
    size_t tableOffset = 0;  // 0: no Unicode table
    bool utf8Table = false;
};

std::optional<PsfLayout> ReadLayout(std::span<const uint8_t> bytes) {
    PsfLayout layout;
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        layout.glyphsOffset = 4;
        layout.glyphCount = (bytes[2] & 0x01) ? 512 : 256;
        layout.glyphBytes = bytes[3];
        if (layout.glyphBytes != GlyphHeight) return std::nullopt;
        if (bytes[2] & 0x06) layout.tableOffset = 4 + layout.glyphCount * layout.glyphBytes;
    } else if (bytes.size() >= 32 && Le32At(bytes, 0) == 0x864AB572) {
        layout.glyphsOffset = Le32At(bytes, 8);
        layout.glyphCount = Le32At(bytes, 16);
        layout.glyphBytes = Le32At(bytes, 20);
        if (Le32At(bytes, 24) != GlyphHeight || Le32At(bytes, 28) != 8 || layout.glyphBytes != GlyphHeight ||
            layout.glyphCount > 65536) {
            return std::nullopt;
        }
        if (Le32At(bytes, 12) & 0x01)
            layout.tableOffset = layout.glyphsOffset + layout.glyphCount * layout.glyphBytes;
        layout.utf8Table = true;
    } else {
        return std::nullopt;
    }
    if (layout.glyphsOffset + layout.glyphCount * layout.glyphBytes > bytes.size()) return std::nullopt;
    return layout;
}

// Unicode character -> glyph index, from the font's table (single
// characters only; sequences are skipped).
std::map<char32_t, size_t> ReadUnicodeTable(std::span<const uint8_t> bytes, const PsfLayout& layout) {
    std::map<char32_t, size_t> glyphOf;
    size_t at = layout.tableOffset;
    for (size_t glyph = 0; glyph < layout.glyphCount && at < bytes.size(); ++glyph) {
        bool inSequence = false;
        while (at < bytes.size()) {
            char32_t code = 0;
            if (layout.utf8Table) {
                const uint8_t lead = bytes[at];
                if (lead == 0xFF) {
                    ++at;
                    break;
                }
                if (lead == 0xFE) {
                    inSequence = true;
                    ++at;
                    continue;
                }
                const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                if (at + length > bytes.size()) return glyphOf;
                code = length == 1 ? lead : lead & (0x7F >> length);
                for (int k = 1; k < length; ++k) code = code << 6 | (bytes[at + k] & 0x3F);
                at += length;
            } else {
                if (at + 2 > bytes.size()) return glyphOf;
                const auto unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
                at += 2;
                if (unit == 0xFFFF) break;
                if (unit == 0xFFFE) {
                    inSequence = true;
                    continue;
                }
                code = unit;
            }
            if (!inSequence) glyphOf.emplace(code, glyph);
        }
    }
    return glyphOf;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t character) {
    if (character < 0x20) return LowGlyphs[character];
    if (character < 0x7F) return character;
    return HighGlyphs[character - 0x7F];
}

std::optional<Font8x14> LoadConsoleFont(const std::string& path) {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    const auto layout = ReadLayout(*bytes);
    if (!layout) return std::nullopt;
    std::map<char32_t, size_t> glyphOf;
    if (layout->tableOffset != 0) glyphOf = ReadUnicodeTable(*bytes, *layout);
    Font8x14 font;
    for (int c = 0; c < 256; ++c) {
        size_t glyph = static_cast<size_t>(c);
        if (layout->tableOffset != 0) {
            const auto found = glyphOf.find(Cp437ToUnicode(static_cast<uint8_t>(c)));
            if (found == glyphOf.end() || c == 0 || c == 0xFF) continue;
            glyph = found->second;
        }
        const uint8_t* rows = bytes->data() + layout->glyphsOffset + glyph * layout->glyphBytes;
        std::copy(rows, rows + GlyphHeight, font.rows.begin() + c * GlyphHeight);
    }
    return font;
}

std::optional<Font8x14> LoadBiosFont() {
    for (const char* path : ConsoleFontPaths) {
        if (auto font = LoadConsoleFont(path)) return font;
    }
    return std::nullopt;
}

}  // namespace vantrel
