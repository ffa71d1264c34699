// UTF-8 and UTF-16 conversions for Windows calls, through the system's converter.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// What a conversion does with a malformed sequence (bad UTF-8 bytes, an unpaired surrogate).
enum class MalformedText {
  kReplace,  // it becomes U+FFFD
  kReject,   // the whole conversion gives ""
};

// Every unit of the text is converted, NUL units included.
std::wstring WideFromUtf8(std::string_view utf8, MalformedText malformed = MalformedText::kReplace);
std::string Utf8FromWide(std::wstring_view wide, MalformedText malformed = MalformedText::kReplace);

// Up to the first NUL unit; a null pointer or a malformed text gives "".
std::string Utf8FromUtf16(const wchar_t* utf16);
// Up to the first NUL byte; malformed bytes become U+FFFD.
std::wstring Utf8ToWide(const std::string& utf8);

// Text in the ANSI code page (what the "A" calls take and give) as UTF-8; a text that cannot be
// converted is given back unchanged.
std::string Utf8FromAnsi(std::string_view ansi);

}  // namespace quorvel
