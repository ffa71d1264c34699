/*
 * Splits address text into a Url, writes one back as text and resolves references against a base.
 * parseUrl checks the scheme and characters, has the rest cut into pieces and passes the authority
 * to parseAuthority; resolveUrl works alike but fills what the reference omits from the base.
 * Malformed text gives an empty optional, and the partly filled Url is dropped. Dot segments are
 * removed only while resolving, so parseUrl leaves a path as written.
 */
#include "platform/url.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/url_text.h"

namespace platform {
namespace {

bool hasBlankOrControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up (UTF-8 text) would be negative and pass for
    // controls without this cast.
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool parseAuthority(std::string_view a, Url& url) {
  // The last '@' counts, so "a@b@host" gives user info "a@b". This is cut off first because user
  // info may itself hold a ':'.
  if (auto at = a.rfind('@'); at != std::string_view::npos) {
    url.userInfo = std::string(a.substr(0, at));
    a = a.substr(at + 1);
  }
  std::string_view portText;
  if (!a.empty() && a[0] == '[') {
    const quorvel::BracketedHost bracketed = quorvel::SplitBracketedHost(a);
    if (bracketed.error != quorvel::BracketedHost::Error::kNone) return false;
    url.host = std::string(bracketed.literal);
    if (bracketed.port) portText = *bracketed.port;
  } else {
    auto colon = a.rfind(':');
    url.host = lower(a.substr(0, colon));
    if (colon != std::string_view::npos) portText = a.substr(colon + 1);
  }
  // Five digits at most keep std::stoi within int: "99999" converts and then fails the range test,
  // "123456" is refused before. An empty port, as in "host:", leaves url.port unset.
  if (!portText.empty()) {
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        }))
      return false;
    int port = std::stoi(std::string(portText));
    if (port > 65535) return false;
    url.port = port;
  }
  return true;
}

// Keeps a stack of segments that ".." pops: "/a/b/../c" leaves "a", "c" and joins to "/a/c". A
// ".." on an empty stack is dropped, so "/../x" gives "/x".
std::string removeDotSegments(std::string_view path) {
  std::vector<std::string> out;
  bool absolute = !path.empty() && path[0] == '/';
  size_t pos = absolute ? 1 : 0;
  bool trailingSlash = false;
  // With <=, a path ending in '/' yields a last empty segment, which restores that slash in the
  // join.
  while (pos <= path.size()) {
    auto next = path.find('/', pos);
    std::string_view seg = path.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    // Stays set only when the last segment is "." or "..", so that "/a/b/.." ends as "/a/".
    trailingSlash = false;
    if (seg == ".") {
      trailingSlash = true;
    } else if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailingSlash = true;
    } else {
      out.emplace_back(seg);
    }
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
  return result;
}

}  // namespace

int Url::effectivePort() const {
  if (port) return *port;
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

std::string Url::requestTarget() const {
  std::string target = path.empty() ? "/" : path;
  // A query that is present but empty still writes its "?".
  if (query) target += "?" + *query;
  return target;
}

std::string Url::toString() const {
  std::string out = scheme + ":";
  if (!host.empty() || port || !userInfo.empty()) {
    out += "//";
    if (!userInfo.empty()) out += userInfo + "@";
    out += quorvel::HostForAuthority(host);
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Url> parseUrl(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || !quorvel::IsUrlScheme(text.substr(0, colon))) return std::nullopt;
  if (hasBlankOrControl(text)) return std::nullopt;
  Url url;
  url.scheme = lower(text.substr(0, colon));
  const quorvel::UrlPieces p = quorvel::SplitUrlPieces(text.substr(colon + 1));
  if (p.authority && !parseAuthority(*p.authority, url)) return std::nullopt;
  url.path = p.path;
  url.query = p.query;
  url.fragment = p.fragment;
  return url;
}

std::optional<Url> resolveUrl(const Url& base, std::string_view reference) {
  if (hasBlankOrControl(reference)) return std::nullopt;
  auto colon = reference.find(':');
  auto firstDelimiter = reference.find_first_of("/?#");
  // A colon ends a scheme only before any '/', '?' or '#': "a/b:c" is a relative path.
  if (colon != std::string_view::npos && (firstDelimiter == std::string_view::npos || colon < firstDelimiter)) {
    auto absolute = parseUrl(reference);
    if (absolute) absolute->path = removeDotSegments(absolute->path);
    return absolute;
  }
  const quorvel::UrlPieces p = quorvel::SplitUrlPieces(reference);
  Url target;
  target.scheme = base.scheme;
  if (p.authority) {
    if (!parseAuthority(*p.authority, target)) return std::nullopt;
    target.path = removeDotSegments(p.path);
    target.query = p.query;
  } else {
    target.userInfo = base.userInfo;
    target.host = base.host;
    target.port = base.port;
    // The reference "#top" keeps the base's path and query; "?q=1" keeps the path only.
    if (p.path.empty()) {
      target.path = base.path;
      target.query = p.query ? p.query : base.query;
    } else {
      if (p.path[0] == '/') {
        target.path = removeDotSegments(p.path);
      } else {
        std::string merged;
        if (base.path.empty() && !base.host.empty()) {
          merged = "/" + p.path;
        } else {
          // Drops what follows the base's last '/': "/a/b/c" with "../d" merges to "/a/b/../d",
          // then resolves to "/a/d".
          auto slash = base.path.rfind('/');
          merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + p.path;
        }
        target.path = removeDotSegments(merged);
      }
      target.query = p.query;
    }
  }
  // The base's fragment is never inherited.
  target.fragment = p.fragment;
  return target;
}

bool isHttpUrl(std::string_view text) {
  auto url = parseUrl(text);
  // lower() keeps the length, so the scheme's size is also the offset of ':' in the text.
  return url && url->isHttp() && !url->host.empty() && text.substr(url->scheme.size(), 3) == "://";
}

}  // namespace platform
