// The shared reading of URL text: the pieces after the scheme, the scheme's form, and IPv6
// literals in an authority. What each reader accepts beyond that (ports, hosts) stays its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// "//authority/path?query#fragment" (or a relative form without the authority) in pieces.
struct UrlPieces {
  std::optional<std::string> authority;  // what follows "//", up to the path
  std::string path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
};
UrlPieces SplitUrlPieces(std::string_view rest);
// The same pieces as views of `rest`.
struct UrlPieceViews {
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};
UrlPieceViews SplitUrlPieceViews(std::string_view rest);

// A letter, then letters, digits, "+", "-" or ".".
bool IsUrlScheme(std::string_view text);

// An authority's "[literal]" or "[literal]:port" (the text begins with "[").
struct BracketedHost {
  enum class Error { kNone, kUnclosed, kJunkAfter };
  Error error = Error::kNone;
  std::string_view literal;                // between the brackets
  std::optional<std::string_view> port;    // after "]:", possibly empty
};
BracketedHost SplitBracketedHost(std::string_view host_and_port);

// The host as written in an authority: an IPv6 literal (a host with a colon) in brackets, once.
std::string HostForAuthority(std::string_view host);

}  // namespace quorvel
