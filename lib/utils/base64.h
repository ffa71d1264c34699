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
// '-' to '+', '_' to '/', then '=' up to the next multiple of four characters.
std::string normalizeBase64(std::string_view text);

}  // namespace app
