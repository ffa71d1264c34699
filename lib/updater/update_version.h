// The version text of an update goes into file names and into the update script, so only plain
// version texts are taken from the backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::size_t kMaxUpdateVersionLength = 64;

// True for 1 to kMaxUpdateVersionLength ASCII letters, digits, ".", "-", "+" and "_" without "..".
bool isPlainVersionText(std::string_view version);

// A version as whole numbers: the text before the first "+" (a build suffix), trimmed, split at
// "."; a part that is not a whole number counts as 0; an empty text is the single number 0.
std::vector<int64_t> parseVersionNumbers(std::string_view version);
// -1, 0 or 1 as `a` is older than, equal to or newer than `b`; a missing position counts as 0,
// so 1.0, 1.0.0 and 1.0.0+9 are equal.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace app
