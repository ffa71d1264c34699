/*
 * Checks how URL text is split into pieces, how schemes are recognised and how bracketed IPv6
 * hosts are parsed. A recurring point is that a piece which is absent differs from one which is
 * present but empty.
 */
#include "base/url_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

TEST(UrlText, SplitsThePiecesAfterTheScheme) {
  // The first "#" starts the fragment, so the "?" and "#" after it are plain fragment text.
  const UrlPieces full = SplitUrlPieces("//user@host:1/a/b?x=1#frag?#");
  EXPECT_EQ(full.authority, "user@host:1");
  EXPECT_EQ(full.path, "/a/b");
  EXPECT_EQ(full.query, "x=1");
  EXPECT_EQ(full.fragment, "frag?#");
  const UrlPieces relative = SplitUrlPieces("a/b");
  EXPECT_FALSE(relative.authority);
  EXPECT_EQ(relative.path, "a/b");
  EXPECT_FALSE(relative.query);
  EXPECT_FALSE(relative.fragment);
  // The "?" with nothing behind it gives an empty query, whereas "a/b" above has none at all.
  const UrlPieces bare = SplitUrlPieces("//host?");
  EXPECT_EQ(bare.authority, "host");
  EXPECT_EQ(bare.path, "");
  EXPECT_EQ(bare.query, "");
}

TEST(UrlText, SchemesAndBracketedHosts) {
  EXPECT_TRUE(IsUrlScheme("vless"));
  EXPECT_TRUE(IsUrlScheme("a+b-c.9"));
  EXPECT_FALSE(IsUrlScheme(""));
  EXPECT_FALSE(IsUrlScheme("9a"));
  EXPECT_FALSE(IsUrlScheme("a_b"));

  struct Case {
    const char* text;
    BracketedHost::Error error;
    const char* literal;
    std::optional<std::string> port;
  };
  // "[::1]:" has an empty port and "[::1]" has none. Junk after the bracket still leaves the
  // literal readable; an unclosed bracket doesn't.
  const std::vector<Case> cases = {
      {"[::1]", BracketedHost::Error::kNone, "::1", std::nullopt},
      {"[::1]:443", BracketedHost::Error::kNone, "::1", "443"},
      {"[::1]:", BracketedHost::Error::kNone, "::1", ""},
      {"[::1]x", BracketedHost::Error::kJunkAfter, "::1", std::nullopt},
      {"[::1", BracketedHost::Error::kUnclosed, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const BracketedHost split = SplitBracketedHost(c.text);
    EXPECT_EQ(split.error, c.error) << c.text;
    EXPECT_EQ(split.literal, c.literal) << c.text;
    // The port is copied into a string so that both sides of the comparison have one type.
    EXPECT_EQ(split.port ? std::optional<std::string>(std::string(*split.port)) : std::nullopt, c.port) << c.text;
  }

  EXPECT_EQ(HostForAuthority("::1"), "[::1]");
  // A host already in brackets isn't wrapped a second time.
  EXPECT_EQ(HostForAuthority("[::1]"), "[::1]");
  EXPECT_EQ(HostForAuthority("example.com"), "example.com");
}

}  // namespace
}  // namespace quorvel
