// Code page 437, the PC's character set: the glyph each of its 256 codes
// shows, in Unicode, and the way back for keys typed as UTF-8.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <cstdint>
#include <optional>
#include <string>

#include "platform/utf8.h"

namespace vantrel {

// The Unicode character the PC shows for the code: line drawing, symbols
// for the control codes, the house for 7Fh. Codes 00h and FFh show blank
// (U+0020), so every result is a printable character.
char32_t Cp437Glyph(uint8_t code);

// The code page 437 code of a Unicode character, when it has one. FFh is
// the no-break space; 00h has no character.
std::optional<uint8_t> Cp437FromUnicode(char32_t character);

// A printable ASCII character standing for the code, for terminals that
// do not take UTF-8: lines become - | + =, shades and blocks #, letters
// with accents their letter where easy, anything else ?.
char AsciiStandIn(uint8_t code);

}  // namespace vantrel
