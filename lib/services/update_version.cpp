/*
 * Checks version text against a fixed character list, independent of the locale, before it is used
 * elsewhere.
 */
#include "lib/services/update_version.h"

namespace app {

bool isPlainVersionText(std::string_view version) {
  if (version.empty() || version.size() > kMaxUpdateVersionLength) return false;
  // Single dots pass, as in "1.2.3", but ".." could name a parent folder in a path.
  if (version.find("..") != std::string_view::npos) return false;
  for (const char c : version) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                       c == '-' || c == '+' || c == '_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace app
