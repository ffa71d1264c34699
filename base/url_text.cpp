/*
 * Cuts URL text into pieces without decoding or validating them. The splitting works on views of
 * the caller's text, which must outlive them; SplitUrlPieces runs the same split and copies the
 * result into strings. The host functions deal with the brackets that keep an IPv6 literal's
 * colons apart from the port's.
 */
#include "base/url_text.h"

#include "base/ascii.h"

namespace quorvel {

UrlPieceViews SplitUrlPieceViews(std::string_view rest) {
  UrlPieceViews pieces;
  // The fragment goes first, since a "?" after "#" belongs to it: "//h:1/p?q#f?x" gives fragment
  // "f?x", query "q", authority "h:1" and path "/p". A bare "?" or "#" gives an empty piece, not
  // an absent one.
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    pieces.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    pieces.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    pieces.authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  pieces.path = rest;
  return pieces;
}

UrlPieces SplitUrlPieces(std::string_view rest) {
  const UrlPieceViews views = SplitUrlPieceViews(rest);
  const auto copy = [](std::optional<std::string_view> piece) {
    return piece ? std::optional<std::string>(*piece) : std::nullopt;
  };
  return UrlPieces{copy(views.authority), std::string(views.path), copy(views.query), copy(views.fragment)};
}

bool IsUrlScheme(std::string_view text) {
  if (text.empty() || !IsAsciiLetter(text.front())) return false;
  for (char c : text) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

BracketedHost SplitBracketedHost(std::string_view host_and_port) {
  BracketedHost result;
  const size_t close = host_and_port.find(']');
  if (close == std::string_view::npos) {
    result.error = BracketedHost::Error::kUnclosed;
    return result;
  }
  // The text must begin with "[", so close is at least 1. In "[::1]:80" close is 4, the literal is
  // "::1" and the port "80".
  result.literal = host_and_port.substr(1, close - 1);
  const std::string_view after = host_and_port.substr(close + 1);
  if (!after.empty()) {
    if (after.front() != ':') {
      result.error = BracketedHost::Error::kJunkAfter;
      return result;
    }
    result.port = after.substr(1);
  }
  return result;
}

std::string HostForAuthority(std::string_view host) {
  if (host.find(':') != std::string_view::npos && (host.empty() || host.front() != '[')) {
    return "[" + std::string(host) + "]";
  }
  return std::string(host);
}

}  // namespace quorvel
