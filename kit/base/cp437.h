// The PC's character set (code page 437) and Unicode. The door's text and
// the board's files are CP437; the sysop's terminal, and a caller's terminal
// set to UTF-8, are sent the Unicode forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point shown for a CP437 byte (control codes as the PC's
// glyphs, 0 as a blank).
char32_t cp437_to_unicode(std::uint8_t byte);

// Appends the UTF-8 form of a CP437 byte.
void cp437_append_utf8(std::string &out, std::uint8_t byte);

// The UTF-8 form of a CP437 byte's glyph: one to three bytes, from a table
// made once.
std::string_view cp437_utf8(std::uint8_t byte);

// The CP437 byte for a code point typed on the terminal, or -1 when the
// character set has none.
int unicode_to_cp437(char32_t code_point);
