// Base64 of share links and subscription bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// Standard alphabet with '=' padding.
std::string base64Encode(std::string_view bytes);
// Accepts the standard and the URL-safe alphabet. The text must
// be padded to a multiple of four; white space or any other character fails (FormatError).
std::string base64Decode(std::string_view text);
// The same decode, none when base64Decode would fail: for texts that may or may not be Base64.
std::optional<std::string> tryBase64Decode(std::string_view text);
// What base64Decode(normalizeBase64(text)) gives, none where it fails, in one pass: either
// alphabet, padding optional (at most what the last group lacks, only at the end).
std::optional<std::string> tryBase64DecodeUnpadded(std::string_view text);
// The same with white space anywhere (the White_Space property and the byte-order mark)
// skipped, as bodies are sent.
std::optional<std::string> tryBase64DecodeSpaced(std::string_view text);
// '-' to '+', '_' to '/', then '=' up to the next multiple of four characters.
std::string normalizeBase64(std::string_view text);

}  // namespace app
