// Text helpers of the native side (runner and plugin).
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Only ASCII A-Z change; every other byte stays.
std::string ToLowerAscii(std::string_view text);
// Without blanks, tabs, CR and LF at both ends.
std::string TrimWhitespace(std::string_view text);

}  // namespace quorvel
