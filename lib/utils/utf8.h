// UTF-8 checking and decoding (strict and with replacement characters).
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace app {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at `pos` and the number of bytes it takes; a malformed sequence gives
// U+FFFD and length 1. Overlong forms, surrogates and values above U+10FFFF are malformed.
std::pair<char32_t, size_t> decodeUtf8At(std::string_view text, size_t pos);

bool isValidUtf8(std::string_view text);
// Every malformed sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

}  // namespace app
