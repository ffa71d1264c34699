// Minimal absolute-URL handling for the HTTP client and the URL launcher: split an address into
// its parts and resolve a reference (a redirect's Location) against a base address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string userInfo;  // without "@"
  std::string host;      // IPv6 literals without brackets
  std::optional<int> port;
  std::string path;      // begins with "/" when an authority is present, may be empty
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The port, or 80/443 for http/https when none is given (0 for other schemes).
  int effectivePort() const;
  // Path and query as sent in a request line: "/" when the path is empty.
  std::string requestTarget() const;
  std::string toString() const;
  bool isHttp() const { return scheme == "http" || scheme == "https"; }
};

// Parses an absolute address ("scheme:..."); none when it has no scheme or a malformed
// authority (bad port, unclosed IPv6 bracket, blank or control characters).
std::optional<Url> parseUrl(std::string_view text);

// Resolves a reference against an absolute base address (RFC 3986 section 5.2); none when the
// reference cannot be parsed.
std::optional<Url> resolveUrl(const Url& base, std::string_view reference);

// An absolute http or https address with a host.
bool isHttpUrl(std::string_view text);

}  // namespace platform
