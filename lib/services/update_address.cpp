/*
 * Decides which addresses updates may come from and derives related addresses from them. The
 * public functions all start with splitAddress, which accepts http and https only and rejects
 * malformed text, so a failed split gives false, no value or an empty string. Plain http is
 * accepted just for numeric loopback hosts, and only when the rules allow it.
 */
#include "lib/services/update_address.h"

#include "native/text.h"

namespace app {
namespace {

struct AddressParts {
  std::string scheme;     // lower case
  std::string authority;  // as written
  std::string rest;       // path, query and fragment
};

std::optional<AddressParts> splitAddress(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  AddressParts parts;
  parts.scheme = quorvel::ToLowerAscii(url.substr(0, schemeEnd));
  if (parts.scheme != "https" && parts.scheme != "http") return std::nullopt;
  const std::string_view afterScheme = url.substr(schemeEnd + 3);
  const size_t authorityEnd = afterScheme.find_first_of("/?#");
  parts.authority = std::string(afterScheme.substr(0, authorityEnd));
  if (parts.authority.empty()) return std::nullopt;
  if (authorityEnd != std::string_view::npos) parts.rest = std::string(afterScheme.substr(authorityEnd));
  // Control characters, spaces, DEL and backslashes are refused anywhere in the address. Without
  // the cast, bytes from 0x80 up would be negative where char is signed and would be refused too.
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') return std::nullopt;
  }
  return parts;
}

// The three-character limit keeps the value at 999 or less, so it cannot overflow before the range
// check.
bool isDecimalByte(std::string_view text) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

// "127.a.b.c" or "127.a.b.c:port", no user part.
bool isLoopbackAuthority(std::string_view authority) {
  const size_t colon = authority.find(':');
  std::string_view host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (const char c : port) {
      if (c < '0' || c > '9') return false;
    }
  }
  int parts = 0;
  while (true) {
    const size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (!isDecimalByte(part)) return false;
    if (parts == 0 && part != "127") return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

bool isAllowedUpdateAddress(std::string_view url, const UpdateAddressRules& rules) {
  const auto parts = splitAddress(url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return rules.allowLoopbackHttp && isLoopbackAuthority(parts->authority);
}

// Lower-casing the host lets two origins be compared as text. The port stays as written, so an
// explicit ":443" remains part of the origin.
std::optional<std::string> addressOrigin(std::string_view url) {
  const auto parts = splitAddress(url);
  if (!parts) return std::nullopt;
  return parts->scheme + "://" + quorvel::ToLowerAscii(parts->authority);
}

std::string addressBeside(std::string_view baseUrl, std::string_view fileName) {
  const auto parts = splitAddress(baseUrl);
  if (!parts) return {};
  std::string_view path = parts->rest;
  path = path.substr(0, path.find_first_of("?#"));
  const size_t lastSlash = path.rfind('/');
  const std::string folder = lastSlash == std::string_view::npos ? "/" : std::string(path.substr(0, lastSlash + 1));
  return parts->scheme + "://" + parts->authority + folder + std::string(fileName);
}

}  // namespace app
