/*
 * Looks up response headers without regard to case, and reads the announced body length on top of
 * that lookup.
 */
#include "platform/http_types.h"

#include <cctype>

namespace platform {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return value;
  }
  return std::nullopt;
}

std::optional<int64_t> HttpResponse::contentLength() const {
  auto value = header("content-length");
  if (!value || value->empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : *value) {
    // The bound leaves room for one more digit, so the next step cannot overflow. Signs, spaces
    // and lists such as "5, 5" give none.
    if (!std::isdigit(static_cast<unsigned char>(c)) || n > (INT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace platform
