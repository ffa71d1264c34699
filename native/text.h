// Text conversions of the native side (runner and plugin).
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// UTF-16 (NUL-terminated) to UTF-8. A null pointer, an empty text or one that cannot be
// converted (an unpaired surrogate) gives "".
std::string Utf8FromUtf16(const char16_t* utf16);
std::string Utf8FromUtf16(std::u16string_view utf16);
#ifdef _WIN32
std::string Utf8FromUtf16(const wchar_t* utf16);
#endif

// UTF-8 to UTF-16; invalid bytes become U+FFFD; stops at the first NUL byte.
std::u16string Utf8ToUtf16(std::string_view utf8);
#ifdef _WIN32
std::wstring Utf8ToWide(const std::string& utf8);
#endif

// Only ASCII A-Z change; every other byte stays.
std::string ToLowerAscii(std::string_view text);
// Without blanks, tabs, CR and LF at both ends.
std::string TrimWhitespace(std::string_view text);

}  // namespace quorvel
