/*
 * Parses short URIs and checks the parts that come out, then the views built on them: ordered
 * query pairs, a decoded map, a reader over the raw query, and a fragment brought into encoded
 * form. Parsing leaves user info, query and fragment percent-encoded; decoding happens when a
 * query value is asked for. Malformed input is expected to throw a FormatError.
 */
#include <gtest/gtest.h>

#include "lib/utils/format_error.h"
#include "lib/utils/uri.h"

namespace app {
namespace {

TEST(Uri, SplitsEveryPart) {
  const Uri uri = Uri::parse("VLESS://us%40er@Example.COM:8443/p/a?x=1&y=a+b%2F#frag%20x");
  EXPECT_EQ(uri.scheme, "vless");
  EXPECT_EQ(uri.userInfo, "us%40er");
  EXPECT_EQ(uri.host, "example.com");
  EXPECT_EQ(uri.port, 8443);
  EXPECT_EQ(uri.path, "/p/a");
  EXPECT_EQ(uri.query, "x=1&y=a+b%2F");
  EXPECT_EQ(uri.fragment, "frag%20x");
  // The raw "a+b%2F" becomes "a b/" here: plus turns into a space and %2F into a slash.
  EXPECT_EQ(uri.queryParameters().at("y"), "a b/");
}

// The brackets of an IPv6 literal are not part of the host, and a colon with nothing after it
// counts as no port.
TEST(Uri, ReadsIpv6LiteralsAndMissingPorts) {
  struct Case {
    const char* text;
    const char* host;
    std::optional<int> port;
  } cases[] = {
      {"trojan://p@[2001:DB8::1]:443", "2001:db8::1", 443},
      {"trojan://p@[::1]", "::1", std::nullopt},
      {"trojan://p@host", "host", std::nullopt},
      {"trojan://p@host:", "host", std::nullopt},
      {"trojan://host:1", "host", 1},
  };
  for (const auto& c : cases) {
    const Uri uri = Uri::parse(c.text);
    EXPECT_EQ(uri.host, c.host) << c.text;
    EXPECT_EQ(uri.port, c.port) << c.text;
  }
}

TEST(Uri, UserInfoEndsAtTheLastAt) {
  // Splitting at the first "@" would give "b@host" as the host.
  EXPECT_EQ(Uri::parse("vless://a@b@host:1").userInfo, "a@b");
}

TEST(Uri, RejectsBadPortsSchemesAndLiterals) {
  for (const char* bad : {"x://h:12a", "x://h:1:2", "://h", "1x://h", "x://[::1", "x://[zz::1]:1", "x://[::1]x",
                          "nocolon", "x://h:99999999999"}) {
    EXPECT_THROW(Uri::parse(bad), FormatError) << bad;
  }
}

TEST(Uri, QueryKeepsOrderAndTheLastRepeatCounts) {
  const Uri uri = Uri::parse("x://h?a=1&flag&a=2&&b=%zz");
  // The empty piece in "&&" yields no pair, a key without "=" gets an empty value, and the
  // malformed escape %zz stays as written.
  const QueryPairs expected{{"a", "1"}, {"flag", ""}, {"a", "2"}, {"b", "%zz"}};
  EXPECT_EQ(uri.queryPairs(), expected);
  EXPECT_EQ(uri.queryParameters().at("a"), "2");
  EXPECT_EQ(uri.queryParameters().at("flag"), "");
}

// The reader over views answers every key as the decoded map does.
TEST(Uri, QueryReaderAnswersAsTheDecodedMap) {
  const char* queries[] = {"",
                           "a=1&b=2&a=3",
                           "&&flag&=v&k=",
                           "sni=x%2Ey&path=%2Fws%3Fed%3D2048&host=a+b",
                           "%73ni=escaped-key&sni=later&type=%zz",
                           "fp=chrome&fp",
                           "name=\xD0\x9C\xD0\xBE&bad=\xFF&cut=%F0%9F",
                           "k=v=w&security=reality&mode=multi"};
  const char* keys[] = {"a", "b", "flag", "", "k", "sni", "path", "host", "type", "fp", "name", "bad", "cut", "security", "mode", "none"};
  for (const char* text : queries) {
    const Uri uri = Uri::parse(std::string("vless://u@h:1?") + text);
    const auto expected = uri.queryParameters();
    const QueryReader reader(*uri.query);
    for (const char* key : keys) {
      const auto it = expected.find(key);
      // A missing key must give nullopt, while a key with an empty value gives an empty string, so
      // the two cases stay apart.
      EXPECT_EQ(reader.value(key), it == expected.end() ? std::nullopt : std::optional(it->second)) << text << " / " << key;
    }
  }
}

// Valid escapes such as %41 pass unchanged; a "%" that starts no escape becomes %25, so "50%"
// gives "50%25".
TEST(Uri, NormalizedFragmentEncodesWhatMayNotStandThere) {
  const std::pair<const char*, const char*> cases[] = {
      {"x://h#a b", "a%20b"},
      {"x://h#50%", "50%25"},
      {"x://h#%41%zz", "%41%25zz"},
      {"x://h#\\u0031", "%5Cu0031"},
      {"x://h#\xD0\xBF", "%D0%BF"},
      {"x://h#a/b?c:d@e!$&'()*+,;=", "a/b?c:d@e!$&'()*+,;="},
      {"x://h#a#b", "a%23b"},
      {"x://h", ""},
  };
  for (const auto& [text, fragment] : cases) EXPECT_EQ(Uri::parse(text).normalizedFragment(), fragment) << text;
}

TEST(Uri, HostForAuthorityBracketsIpv6) {
  EXPECT_EQ(hostForAuthority("::1"), "[::1]");
  // A host that already has brackets must not get a second pair.
  EXPECT_EQ(hostForAuthority("[::1]"), "[::1]");
  EXPECT_EQ(hostForAuthority("1.2.3.4"), "1.2.3.4");
  EXPECT_EQ(hostForAuthority("example.com"), "example.com");
}

}  // namespace
}  // namespace app
