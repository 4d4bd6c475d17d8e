// Feeds the key parser bytes and pauses from the fuzz input. The first byte
// chooses what an unknown sequence stands for and which of a few terminal
// key strings are known; after it, FFh n is a pause of 4n ms, and every
// other byte is a byte from the terminal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/host/key_parser.h"

using namespace vantrel;

namespace {

struct KeyString {
    const char* bytes;
    uint16_t key;
};

// Strings of the sort a terminal description gives: some clash with the
// common forms, one is a prefix of another.
constexpr KeyString KeyStrings[] = {
    {"\x1bOP", 0x3B00}, {"\x1b[11~", 0x3B00}, {"\x1b[A", 0x4800},   {"\x1bOA", 0x4800},
    {"\x1b[2", 0x5200}, {"\x1b[2~", 0x5200},  {"\x1b\x1b", 0x011B}, {"\x1b[[A", 0x3B00},
};

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t setup = data[0];
    KeyParser parser((setup & 1) != 0 ? UnknownSequence::Dropped : UnknownSequence::EscapeThen);
    for (size_t i = 0; i < std::size(KeyStrings); ++i) {
        if ((setup >> 1) & (1u << (i % 7))) parser.AddKeyString(KeyStrings[i].bytes, KeyStrings[i].key);
    }

    size_t bytesAdded = 0;
    size_t keysTaken = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size) {
            parser.Timeout(4 * data[++i]);
        } else {
            parser.Add(data[i]);
            ++bytesAdded;
        }
        while (parser.HasKey()) {
            Check(parser.FrontKey() == parser.TakeKey());
            ++keysTaken;
        }
    }
    parser.Finish();
    Check(!parser.Holding());
    while (parser.HasKey()) {
        parser.TakeKey();
        ++keysTaken;
    }
    // Every key comes from at least one byte; an ESC held alone is one key.
    Check(keysTaken <= bytesAdded);
    return 0;
}
