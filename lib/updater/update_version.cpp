/*
 * Checks version texts and compares them by number. A comparison turns both texts into lists of
 * whole numbers and lets the first differing position decide, so "1.10" is newer than "1.9"
 * although it sorts before it as text.
 */
#include "lib/updater/update_version.h"

#include <algorithm>
#include <string>

#include "lib/utils/text.h"

namespace app {

bool isPlainVersionText(std::string_view version) {
  if (version.empty() || version.size() > kMaxUpdateVersionLength) return false;
  if (version.find("..") != std::string_view::npos) return false;
  for (const char c : version) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                       c == '-' || c == '+' || c == '_';
    if (!plain) return false;
  }
  return true;
}

std::vector<int64_t> parseVersionNumbers(std::string_view version) {
  // Without a "+" find gives npos, and substr then takes the whole text.
  const std::string core = trimUnicode(version.substr(0, version.find('+')));
  if (core.empty()) return {0};
  std::vector<int64_t> numbers;
  for (const std::string& part : split(core, '.')) numbers.push_back(parseWholeNumber(trimUnicode(part)).value_or(0));
  return numbers;
}

int compareVersions(std::string_view a, std::string_view b) {
  const std::vector<int64_t> left = parseVersionNumbers(a);
  const std::vector<int64_t> right = parseVersionNumbers(b);
  for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    // The shorter list is filled up with zeros: 1.2 against 1.2.1 compares 0 with 1 at the third
    // position and gives -1.
    const int64_t x = i < left.size() ? left[i] : 0;
    const int64_t y = i < right.size() ? right[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

}  // namespace app
