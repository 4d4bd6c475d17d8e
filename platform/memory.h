// The PC's real-mode address space: 1 MiB addressed as segment:offset, holding
// the interrupt vector table, the BIOS data area and the text video buffers.
#pragma once

#include <cstdint>
#include <cstdlib>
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

    // calloc hands out zeroed pages that are only touched when used.
    RealModeMemory() : bytes_(static_cast<uint8_t*>(std::calloc(Size, 1))) {
        if (!bytes_) throw std::bad_alloc();
    }

    static uint32_t Linear(uint16_t segment, uint16_t offset) {
        return ((uint32_t{segment} << 4) + offset) & (Size - 1);
    }

    uint8_t ReadByte(uint16_t segment, uint16_t offset) const { return bytes_[Linear(segment, offset)]; }
    uint16_t ReadWord(uint16_t segment, uint16_t offset) const {
        const uint32_t address = Linear(segment, offset);
        if (offset != 0xFFFF && address + 1 < Size) {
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
        if (observer_ || offset == 0xFFFF) {
            WriteByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
            WriteByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
            return;
        }
        uint8_t* at = bytes_.get() + Linear(segment, offset);
        if (at + 1 == bytes_.get() + Size) {
            at[0] = static_cast<uint8_t>(value & 0xFF);
            bytes_[0] = static_cast<uint8_t>(value >> 8);
            return;
        }
        at[0] = static_cast<uint8_t>(value & 0xFF);
        at[1] = static_cast<uint8_t>(value >> 8);
    }
    // Runs of cell words, as the screen routines move whole rows: one word
    // at a time where the run wraps or a video observer is set, else copied.
    void ReadWords(uint16_t segment, uint16_t offset, int16_t* words, size_t count) const {
        const uint32_t address = Linear(segment, offset);
        if (uint32_t{offset} + 2 * count <= 0x10000 && address + 2 * count <= Size) {
            for (size_t i = 0; i < count; ++i) {
                words[i] = static_cast<int16_t>(bytes_[address + 2 * i] | bytes_[address + 2 * i + 1] << 8);
            }
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            words[i] = static_cast<int16_t>(ReadWord(segment, static_cast<uint16_t>(offset + 2 * i)));
        }
    }
    void WriteWords(uint16_t segment, uint16_t offset, const int16_t* words, size_t count) {
        const uint32_t address = Linear(segment, offset);
        if (!observer_ && uint32_t{offset} + 2 * count <= 0x10000 && address + 2 * count <= Size) {
            for (size_t i = 0; i < count; ++i) {
                bytes_[address + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
                bytes_[address + 2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(words[i]) >> 8);
            }
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            WriteWord(segment, static_cast<uint16_t>(offset + 2 * i), static_cast<uint16_t>(words[i]));
        }
    }
    // Stores the low byte of each of count cells (character only) or the
    // whole word, starting at offset, cells two bytes apart.
    void FillCells(uint16_t segment, uint16_t offset, uint16_t word, bool characterOnly, size_t count) {
        const uint32_t address = Linear(segment, offset);
        if (!observer_ && uint32_t{offset} + 2 * count <= 0x10000 && address + 2 * count <= Size) {
            for (size_t i = 0; i < count; ++i) {
                bytes_[address + 2 * i] = static_cast<uint8_t>(word & 0xFF);
                if (!characterOnly) bytes_[address + 2 * i + 1] = static_cast<uint8_t>(word >> 8);
            }
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const auto at = static_cast<uint16_t>(offset + 2 * i);
            if (characterOnly) WriteByte(segment, at, static_cast<uint8_t>(word & 0xFF));
            else WriteWord(segment, at, word);
        }
    }

    // Stores the characters of text into consecutive cells with the
    // attribute, or the characters alone when the attribute is FFh.
    void WriteText(uint16_t segment, uint16_t offset, std::string_view text, uint8_t attribute) {
        const uint32_t address = Linear(segment, offset);
        const size_t count = text.size();
        if (!observer_ && uint32_t{offset} + 2 * count <= 0x10000 && address + 2 * count <= Size) {
            uint8_t* at = bytes_.get() + address;
            for (size_t i = 0; i < count; ++i) {
                at[2 * i] = static_cast<uint8_t>(text[i]);
                if (attribute != 0xFF) at[2 * i + 1] = attribute;
            }
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const auto at = static_cast<uint16_t>(offset + 2 * i);
            const auto character = static_cast<uint8_t>(text[i]);
            if (attribute == 0xFF) WriteByte(segment, at, character);
            else WriteWord(segment, at, static_cast<uint16_t>(character | attribute << 8));
        }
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

private:
    struct FreeBytes {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], FreeBytes> bytes_;
    VideoWriteObserver observer_;
};

}  // namespace vantrel
