// Names that an archive marks as Unicode, as the standard-output listing
// shows them in a UTF-8 locale, and code page 437 text turned into UTF-8
// the way the screen shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// The columns the character takes in a terminal: 0 for a combining mark
// and the other characters drawn with no width of their own, 2 for a wide
// or fullwidth East Asian character (and the emoji shown so), 1 for the
// rest.
int CharacterColumns(char32_t character);

// The UTF-8 name as the listing shows it: its characters as long as they
// fit in maxColumns (a wide character that would pass the last column is
// left off, with what follows it; a combining mark stays with the
// character it follows), and in place of each one that no terminal should
// get (an invalid sequence, a C0 or C1 control, DEL, a direction override,
// a line or paragraph separator) a "?". columns gets the width shown.
std::string ShownUtf8Name(std::string_view utf8, size_t maxColumns, size_t& columns);

// Appends code page 437 text as UTF-8, each code from 80h on as the glyph
// the screen shows for it (FFh a blank); ASCII stays as it is.
void AppendUtf8FromCp437(std::string& text, std::string_view cp437);

}  // namespace vantrel
