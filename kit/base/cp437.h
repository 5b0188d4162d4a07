// The PC's character set (code page 437) and Unicode, for the local console:
// the caller's line carries CP437 bytes; only the sysop's terminal sees
// Unicode.
#pragma once

#include <cstdint>
#include <string>

// Unicode code point shown for a CP437 byte (control codes as the PC's
// glyphs, 0 as a blank).
char32_t cp437_to_unicode(std::uint8_t byte);

// Appends the UTF-8 form of a CP437 byte.
void cp437_append_utf8(std::string &out, std::uint8_t byte);

// The CP437 byte for a code point typed on the terminal, or -1 when the
// character set has none.
int unicode_to_cp437(char32_t code_point);
