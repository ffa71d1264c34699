// Text helpers of the native side (runner and plugin).
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Without blanks, tabs, CR and LF at both ends.
std::string TrimWhitespace(std::string_view text);

}  // namespace quorvel
