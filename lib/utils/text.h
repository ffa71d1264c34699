// Text helpers of the application side: trimming, line splitting, number reading, log escaping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The White_Space property, and the byte-order mark.
bool isUnicodeWhiteSpace(char32_t c);
// Space, tab, CR, LF, vertical tab, form feed.
bool isAsciiSpace(char c);
// Without Unicode white space (the White_Space property) and byte-order marks at both ends.
std::string trimUnicode(std::string_view text);
// The same, as a view of the text.
std::string_view trimmedUnicode(std::string_view text);
// Without ASCII white space (space, tab, CR, LF, vertical tab, form feed) at both ends.
std::string trimAscii(std::string_view text);
// Splits at CR LF, LF or a lone CR. A final line break gives no empty last line.
std::vector<std::string> splitLines(std::string_view text);
// The same lines as views of the text.
std::vector<std::string_view> splitLineViews(std::string_view text);
std::vector<std::string> split(std::string_view text, char separator);
// Lower case of the Latin, Greek and Cyrillic capitals; every other code point unchanged.
char32_t toLowerCodePoint(char32_t c);
std::string toLowerUnicode(std::string_view text);
// The text's UTF-16 code units: names are ordered by them, as the screens compare texts.
std::u16string utf16Units(std::string_view text);
// Lower case for the letters of the scripts the interface speaks: ASCII, Latin-1, Greek and basic
// Cyrillic (Ё and the like included); every other character is kept, malformed bytes as U+FFFD.
std::string toLowerLetters(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);

// A whole decimal number with an optional sign, surrounding white space allowed; none when the
// text holds anything else or the value does not fit.
std::optional<int64_t> parseWholeNumber(std::string_view text);

// Control characters (line breaks, tabs, ...) written as escapes, so a logged text stays one line.
std::string escapeForLog(std::string_view text);

}  // namespace app
