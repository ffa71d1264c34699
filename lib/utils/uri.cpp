/*
 * Splits a URI into checked pieces and reads its query and fragment. UriView::parse takes the
 * scheme up to the first colon and leaves user info, host and port to parseAuthority. Uri::parse
 * copies those views into strings of its own, lower-casing scheme and host. Query text stays as
 * written until a reader asks for it. QueryReader holds views of the query, which must outlive it,
 * and decodes only what a lookup needs.
 */
#include "lib/utils/uri.h"

#include <utility>

#include "base/ascii.h"
#include "base/url_text.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

using quorvel::IsAsciiDigit;
using quorvel::IsAsciiHexDigit;
using quorvel::IsAsciiLetter;

bool isFragmentCharacter(unsigned char c) {
  if (IsAsciiLetter(static_cast<char>(c)) || IsAsciiDigit(static_cast<char>(c))) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':                                   // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*':    // sub-delims
    case '+': case ',': case ';': case '=':
    case ':': case '@': case '/': case '?':
      return true;
    default:
      return false;
  }
}

int parsePort(std::string_view text) {
  // Nine digits, at most 999999999, fit an int, so the sum below cannot overflow. Leading zeros
  // pass: "000000080" is port 80.
  if (text.size() > 9) throw FormatError("Invalid port");
  int port = 0;
  for (char c : text) {
    if (!IsAsciiDigit(c)) throw FormatError("Invalid port");
    port = port * 10 + (c - '0');
  }
  if (port > 65535) throw FormatError("Invalid port");
  return port;
}

void parseAuthority(std::string_view authority, UriView& uri) {
  // The last '@' ends the user info: "a@b@host" gives user info "a@b" and host "host".
  const size_t at = authority.rfind('@');
  std::string_view hostPort = authority;
  if (at != std::string_view::npos) {
    uri.userInfo = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
  }
  std::string_view portText;
  bool hasPort = false;
  // The bracket is tested first, since the colons inside an IPv6 literal would otherwise be taken
  // for the start of the port.
  if (!hostPort.empty() && hostPort.front() == '[') {
    const quorvel::BracketedHost bracketed = quorvel::SplitBracketedHost(hostPort);
    if (bracketed.error == quorvel::BracketedHost::Error::kUnclosed) {
      throw FormatError("Missing end ']' of an IPv6 address");
    }
    const std::string_view literal = bracketed.literal;
    if (literal.find(':') == std::string_view::npos) throw FormatError("Invalid IPv6 address");
    for (char c : literal) {
      if (!IsAsciiHexDigit(c) && c != ':' && c != '.') throw FormatError("Invalid IPv6 address");
    }
    uri.host = literal;
    if (bracketed.error == quorvel::BracketedHost::Error::kJunkAfter) {
      throw FormatError("Invalid character after an IPv6 address");
    }
    if (bracketed.port) {
      hasPort = true;
      portText = *bracketed.port;
    }
  } else {
    const size_t colon = hostPort.find(':');
    // Without a colon the count is npos and the whole rest is the host. In "host:1:2" the port
    // text is "1:2", which parsePort refuses.
    uri.host = hostPort.substr(0, colon);
    if (colon != std::string_view::npos) {
      hasPort = true;
      portText = hostPort.substr(colon + 1);
    }
  }
  // "host:" with nothing after the colon leaves the port unset, just like "host".
  if (hasPort && !portText.empty()) uri.port = parsePort(portText);
}

}  // namespace

UriView UriView::parse(std::string_view text) {
  UriView uri;
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) throw FormatError("Missing scheme");
  uri.scheme = text.substr(0, colon);
  if (!quorvel::IsUrlScheme(uri.scheme)) throw FormatError("Invalid scheme");
  const quorvel::UrlPieceViews pieces = quorvel::SplitUrlPieceViews(text.substr(colon + 1));
  uri.fragment = pieces.fragment;
  uri.query = pieces.query;
  // Without an authority, the user info, host and port keep their empty defaults.
  if (pieces.authority) {
    uri.hasAuthority = true;
    parseAuthority(*pieces.authority, uri);
  }
  uri.path = pieces.path;
  return uri;
}

Uri Uri::parse(std::string_view text) {
  const UriView view = UriView::parse(text);
  // Keeps a missing piece apart from an empty one.
  const auto copy = [](std::optional<std::string_view> piece) {
    return piece ? std::optional<std::string>(*piece) : std::nullopt;
  };
  return Uri{
      .scheme = quorvel::ToLowerAscii(view.scheme),
      .hasAuthority = view.hasAuthority,
      .userInfo = std::string(view.userInfo),
      .host = quorvel::ToLowerAscii(view.host),
      .port = view.port,
      .path = std::string(view.path),
      .query = copy(view.query),
      .fragment = copy(view.fragment),
  };
}

QueryPairs Uri::queryPairs() const {
  QueryPairs pairs;
  if (!query) return pairs;
  for (const std::string& piece : split(*query, '&')) {
    // Empty pieces are skipped, so "a=1&&b=2" gives two pairs.
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    const std::string_view key = std::string_view(piece).substr(0, eq);
    // Only the first '=' separates: "k=a=b" gives the value "a=b".
    const std::string_view value = eq == std::string::npos ? std::string_view() : std::string_view(piece).substr(eq + 1);
    pairs.emplace_back(percentDecodeLenient(key, true), percentDecodeLenient(value, true));
  }
  return pairs;
}

std::map<std::string, std::string> Uri::queryParameters() const {
  std::map<std::string, std::string> parameters;
  for (auto& [key, value] : queryPairs()) parameters[key] = value;
  return parameters;
}

std::string Uri::normalizedFragment() const { return fragment ? normalizeFragment(*fragment) : std::string(); }

std::string normalizeFragment(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A valid escape is copied whole, so it is not escaped twice. A '%' without two hex digits
    // after it falls to the last branch: "a%2Gb c" becomes "a%252Gb%20c".
    if (c == '%' && i + 2 < text.size() && IsAsciiHexDigit(text[i + 1]) && IsAsciiHexDigit(text[i + 2])) {
      out += text.substr(i, 3);
      i += 2;
    } else if (c != '%' && isFragmentCharacter(c)) {
      out += static_cast<char>(c);
    } else {
      // Works byte by byte, so a character of several bytes gets one escape for each: C3 A9
      // becomes "%C3%A9".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

namespace {

// A plain loop: find_first_of with a set looks each character up in the set.
bool holdsPercentOrPlus(std::string_view text) {
  for (const char c : text) {
    if (c == '%' || c == '+') return true;
  }
  return false;
}

// True when decoding would give the same bytes back. Validity counts too, because malformed bytes
// are replaced on decoding.
bool decodesAsItStands(std::string_view text) { return !holdsPercentOrPlus(text) && isValidUtf8(text); }

std::string decodedQueryPart(std::string_view text) {
  return decodesAsItStands(text) ? std::string(text) : percentDecodeLenient(text, true);
}

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether a key as written decodes to `key`, decoding only what may differ from its bytes.
bool keyMatches(std::string_view written, std::string_view key) {
  if (holdsPercentOrPlus(written)) return percentDecodeLenient(written, true) == key;
  // Equal bytes match only when they are valid, since malformed ones would decode to something
  // other than `key`.
  if (written == key) return isValidUtf8(written);
  // A malformed key can still match a `key` that holds U+FFFD. An ASCII one decodes to itself and
  // has already failed the comparison.
  return !isAscii(written) && decodeUtf8Lossy(written) == key;
}

}  // namespace

QueryReader::QueryReader(std::string_view query) {
  pairs_.reserve(16);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    // After a trailing '&' the rest is empty, which ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    const std::string_view key = piece.substr(0, eq);
    // plainKey is worked out once here, so that value() can compare most ordinary keys byte for
    // byte without decoding them.
    pairs_.push_back({key, eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1),
                      !holdsPercentOrPlus(key) && isAscii(key)});
  }
}

std::optional<std::string> QueryReader::value(std::string_view key) const {
  // Walking backwards meets the last of the repeated keys first: "a=1&a=2" gives "2", as
  // queryParameters does.
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
    if (it->plainKey ? it->key != key : !keyMatches(it->key, key)) continue;
    // Only the value of the matching pair is decoded.
    return decodedQueryPart(it->value);
  }
  return std::nullopt;
}

std::string hostForAuthority(std::string_view address) { return quorvel::HostForAuthority(address); }

}  // namespace app
