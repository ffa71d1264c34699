// UTF-8 and UTF-16 conversions in portable code (the same results on every system).
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Appends the code point as UTF-8; a surrogate or a value above U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);
// Appends the code point as one UTF-16 unit or a surrogate pair.
void AppendUtf16(std::u16string& out, char32_t code_point);

// UTF-16 to UTF-8, up to the first NUL unit. A null pointer, an empty text or one that cannot be
// converted (an unpaired surrogate) gives "".
std::string Utf8FromUtf16(std::u16string_view utf16);
std::string Utf8FromUtf16(const char16_t* utf16);

// UTF-8 to UTF-16, up to the first NUL byte; a bad sequence (the lead byte and the continuation
// bytes read so far) becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace quorvel
