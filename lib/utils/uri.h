// The one URI reader of the application (share links, subscription addresses).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/utils/percent_encoding.h"

namespace app {

// The pieces of a URI as views of its text, read and checked as Uri::parse reads them; the scheme
// and the host as written (not lower-cased).
struct UriView {
  std::string_view scheme;
  bool hasAuthority = false;
  std::string_view userInfo;
  std::string_view host;
  std::optional<int> port;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;

  // Throws as Uri::parse does.
  static UriView parse(std::string_view text);
};

struct Uri {
  std::string scheme;                   // in lower case
  bool hasAuthority = false;            // "//" followed the scheme
  std::string userInfo;                 // as written, escapes not decoded
  std::string host;                     // in lower case; an IPv6 literal without its brackets
  std::optional<int> port;
  std::string path;                     // as written
  std::optional<std::string> query;     // as written, without '?'
  std::optional<std::string> fragment;  // as written, without '#'

  // Throws FormatError (without quoting the text) on a missing or bad scheme, a bad port or
  // a malformed IPv6 literal.
  static Uri parse(std::string_view text);

  // The query's pairs in order, decoded ("+" as a space); a key without "=" has an empty value.
  QueryPairs queryPairs() const;
  // The same as a map; when a key repeats, its last value counts.
  std::map<std::string, std::string> queryParameters() const;
  // The fragment with every character that may not stand in a fragment percent-encoded as
  // UTF-8, and a '%' that begins no valid escape written as "%25". Empty when there is none.
  std::string normalizedFragment() const;
};

// What Uri::normalizedFragment writes for a fragment as written.
std::string normalizeFragment(std::string_view fragment);

// The pairs of a query as written ("a=1&b=2"), read over views of its text. A value comes out
// as Uri::queryPairs decodes it; one without '%', '+' or malformed UTF-8 is taken as it stands.
class QueryReader {
 public:
  explicit QueryReader(std::string_view query);
  // The value of `key` (its last one when the key repeats), none when missing.
  std::optional<std::string> value(std::string_view key) const;

 private:
  struct Pair {
    std::string_view key;
    std::string_view value;
    bool plainKey;  // ASCII without '%' or '+': it decodes to itself
  };
  std::vector<Pair> pairs_;
};

// An address as it stands in a link's authority: an IPv6 literal in brackets.
std::string hostForAuthority(std::string_view address);

}  // namespace app
