/*
 * Builds up an HttpResponse from raw header lines given one at a time, in the order received. A
 * status line resets what earlier lines left, so after several heads in a row only the last one
 * remains.
 */
#include "platform/http_header_parse.h"

#include <cctype>
#include <string>

namespace platform {
namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}
}  // namespace

void parseHeaderLine(std::string_view line, HttpResponse& response) {
  line = trim(line);
  if (line.empty()) return;
  if (line.substr(0, 5) == "HTTP/") {
    auto space = line.find(' ');
    int status = 0;
    // In "HTTP/1.1 200 OK" the space is at index 8, so the digits from index 9 give 2, 20, 200.
    // Without digits there the status is 0.
    if (space != std::string_view::npos) {
      for (size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        status = status * 10 + (line[i] - '0');
    }
    response.statusCode = status;
    response.headers.clear();
    response.contentType.clear();
    return;
  }
  auto colon = line.find(':');
  // Lines with no colon or no name are ignored.
  if (colon == std::string_view::npos || colon == 0) return;
  std::string name(trim(line.substr(0, colon)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string value(trim(line.substr(colon + 1)));
  // The first content-type wins here, while repeated headers are all kept in the list.
  if (name == "content-type" && response.contentType.empty()) response.contentType = value;
  response.headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace platform
