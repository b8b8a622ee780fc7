// Code page 437, the OEM code page of the archives' stored names and of the information file.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode code point of a code-page-437 byte. Bytes 1 to 31 and 127 give the glyphs the
// code page draws for them (smileys, arrows, the house), byte 0 gives U+0000.
char32_t Cp437ToUnicode(uint8_t Byte);
// Converts code-page-437 text to UTF-8, the Linux "ANSI" code page. Bytes below 128 are kept
// as they are (control characters included), so ASCII text keeps its length.
std::string OemToAnsi(const std::string& Text);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& Out, char32_t CodePoint);

} // namespace platform
