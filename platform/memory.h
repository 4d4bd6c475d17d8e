// The PC's real-mode address space: 1 MiB addressed as segment:offset, holding
// the interrupt vector table, the BIOS data area and the text video buffers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>

namespace vantrel {

struct FarPtr {
    uint16_t segment = 0;
    uint16_t offset = 0;
    friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// Well-known places in low memory.
constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t EquipmentWordOffset = 0x0010;
constexpr uint16_t VideoPageLengthOffset = 0x004C;
constexpr uint16_t CrtPortOffset = 0x0063;
constexpr uint16_t ColorTextSegment = 0xB800;
constexpr uint16_t MonoTextSegment = 0xB000;

class RealModeMemory final {
public:
    static constexpr uint32_t Size = 0x100000;

    // Called after every store into the text video range (A0000h-BFFFFh).
    using VideoWriteObserver = std::function<void(uint32_t linearAddress)>;
    // Called before every load from that range.
    using VideoReadObserver = std::function<void(uint32_t linearAddress)>;

    // calloc hands out zeroed pages that are only touched when used.
    RealModeMemory() : bytes_(static_cast<uint8_t*>(std::calloc(Size, 1))) {
        if (!bytes_) throw std::bad_alloc();
    }

    static uint32_t Linear(uint16_t segment, uint16_t offset) {
        return ((uint32_t{segment} << 4) + offset) & (Size - 1);
    }

    uint8_t ReadByte(uint16_t segment, uint16_t offset) const {
        const uint32_t address = Linear(segment, offset);
        if (readObserver_ && address >= 0xA0000 && address < 0xC0000) readObserver_(address);
        return bytes_[address];
    }
    uint16_t ReadWord(uint16_t segment, uint16_t offset) const {
        const uint32_t address = Linear(segment, offset);
        if (!readObserver_ && offset != 0xFFFF && address + 1 < Size) {
            return static_cast<uint16_t>(bytes_[address] | bytes_[address + 1] << 8);
        }
        return static_cast<uint16_t>(ReadByte(segment, offset) |
                                     ReadByte(segment, static_cast<uint16_t>(offset + 1)) << 8);
    }
    void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
        const uint32_t address = Linear(segment, offset);
        bytes_[address] = value;
        if (observer_ && address >= 0xA0000 && address < 0xC0000) observer_(address);
    }
    void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
        if (uint8_t* at = WritableRun(segment, offset, 2)) {
            at[0] = static_cast<uint8_t>(value & 0xFF);
            at[1] = static_cast<uint8_t>(value >> 8);
            return;
        }
        WriteByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
        WriteByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
    }

    // Runs of cells, as the screen routines move whole rows.
    void ReadWords(uint16_t segment, uint16_t offset, int16_t* words, size_t count) const {
        const uint32_t address = Linear(segment, offset);
        const bool contiguous =
            !readObserver_ && uint32_t{offset} + 2 * count <= 0x10000 && address + 2 * count <= Size;
        // Cells are stored low byte first, as a little-endian host keeps words.
        if (contiguous && std::endian::native == std::endian::little) {
            std::memcpy(words, bytes_.get() + address, 2 * count);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            words[i] =
                static_cast<int16_t>(contiguous ? bytes_[address + 2 * i] | bytes_[address + 2 * i + 1] << 8
                                                : ReadWord(segment, static_cast<uint16_t>(offset + 2 * i)));
        }
    }
    void WriteWords(uint16_t segment, uint16_t offset, const int16_t* words, size_t count) {
        if (uint8_t* at = WritableRun(segment, offset, 2 * count);
            at != nullptr && std::endian::native == std::endian::little) {
            std::memcpy(at, words, 2 * count);
            return;
        }
        StoreCells(
            segment, offset, count, [&](size_t i) { return static_cast<uint16_t>(words[i]); }, false);
    }
    // Stores word into count cells, or only its character byte.
    void FillCells(uint16_t segment, uint16_t offset, uint16_t word, bool characterOnly, size_t count) {
        StoreCells(
            segment, offset, count, [&](size_t) { return word; }, characterOnly);
    }
    // Stores the characters of text into consecutive cells with the
    // attribute, or the characters alone when the attribute is FFh.
    void WriteText(uint16_t segment, uint16_t offset, std::string_view text, uint8_t attribute) {
        StoreCells(
            segment, offset, text.size(),
            [&](size_t i) { return static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | attribute << 8); },
            attribute == 0xFF);
    }

    FarPtr ReadFarPtr(uint16_t segment, uint16_t offset) const {
        return {ReadWord(segment, static_cast<uint16_t>(offset + 2)), ReadWord(segment, offset)};
    }
    void WriteFarPtr(uint16_t segment, uint16_t offset, FarPtr value) {
        WriteWord(segment, offset, value.offset);
        WriteWord(segment, static_cast<uint16_t>(offset + 2), value.segment);
    }

    const uint8_t* Linear(uint32_t address) const { return bytes_.get() + (address & (Size - 1)); }

    void SetVideoWriteObserver(VideoWriteObserver observer) { observer_ = std::move(observer); }
    void SetVideoReadObserver(VideoReadObserver observer) { readObserver_ = std::move(observer); }

private:
    // The bytes of a run that neither wraps nor has its stores watched, to
    // be written in place; nullptr otherwise.
    uint8_t* WritableRun(uint16_t segment, uint16_t offset, size_t bytes) {
        const uint32_t address = Linear(segment, offset);
        if (observer_ || uint32_t{offset} + bytes > 0x10000 || address + bytes > Size) return nullptr;
        return bytes_.get() + address;
    }

    // Stores count cells from offset, the cell word of each from cellAt(i);
    // with characterOnly the attribute bytes are left as they are.
    template <typename CellAt>
    void StoreCells(uint16_t segment, uint16_t offset, size_t count, CellAt cellAt, bool characterOnly) {
        if (uint8_t* at = WritableRun(segment, offset, 2 * count)) {
            for (size_t i = 0; i < count; ++i) {
                const uint16_t word = cellAt(i);
                at[2 * i] = static_cast<uint8_t>(word & 0xFF);
                if (!characterOnly) at[2 * i + 1] = static_cast<uint8_t>(word >> 8);
            }
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const auto cell = static_cast<uint16_t>(offset + 2 * i);
            if (characterOnly)
                WriteByte(segment, cell, static_cast<uint8_t>(cellAt(i) & 0xFF));
            else
                WriteWord(segment, cell, cellAt(i));
        }
    }

    struct FreeBytes {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], FreeBytes> bytes_;
    VideoWriteObserver observer_;
    VideoReadObserver readObserver_;
};

}  // namespace vantrel
