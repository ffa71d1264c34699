// The version text of an update goes into file names and into the update script, so only plain
// version texts are taken from the backend.
#pragma once

#include <cstddef>
#include <string_view>

namespace app {

inline constexpr std::size_t kMaxUpdateVersionLength = 64;

// True for 1 to kMaxUpdateVersionLength ASCII letters, digits, ".", "-", "+" and "_" without "..".
bool isPlainVersionText(std::string_view version);

}  // namespace app
