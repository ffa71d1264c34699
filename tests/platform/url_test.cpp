/*
 * Checks the URL parser, the resolving of references and the web address check on fixed texts,
 * without any network. Malformed text makes parseUrl return an empty result and not throw, so the
 * tests make sure there is one before they look at the parts. Resolving takes a parsed base and a
 * reference as text, and its result is turned back into text for the comparison.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UrlTest, ParsesTheParts) {
  // The scheme and the host come out in lower case; the other parts are taken over as written.
  auto url = parseUrl("HTTPS://user@Example.COM:8443/a/b?x=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->userInfo, "user");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "frag");
  // The request target joins path and query and leaves out the fragment, which is not sent to a
  // server.
  EXPECT_EQ(url->requestTarget(), "/a/b?x=1");

  auto v6 = parseUrl("http://[::1]:81");
  ASSERT_TRUE(v6);
  // The brackets only mark off the address from the port, so they are not part of the host.
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->effectivePort(), 81);
  // An empty path becomes "/" in the request target.
  EXPECT_EQ(v6->requestTarget(), "/");
  EXPECT_EQ(parseUrl("http://h")->effectivePort(), 80);
  EXPECT_EQ(parseUrl("https://h")->effectivePort(), 443);
}

TEST(UrlTest, RejectsMalformedAddresses) {
  // Among these, 99999 is above the highest port 65535, `8a` is not a number, a scheme may not
  // begin with a digit, and the IPv6 bracket is never closed.
  for (const char* text : {"", "no-scheme", "/path", "1http://h", "http://h:99999/", "http://h:8a/", "http://[::1/",
                           "http://h/a b", "http://h/\n"})
    EXPECT_FALSE(parseUrl(text)) << text;
}

TEST(UrlTest, ResolvesReferences) {
  // The last segment `d;p` is dropped before a relative path is added. For "../g" that leaves
  // /b/c/, one step up gives /b/, and the result is /b/g. Steps above the root are ignored, so
  // "../../../g" ends at /g.
  auto base = *parseUrl("http://a/b/c/d;p?q");
  // RFC 3986 section 5.4 examples.
  const std::pair<const char*, const char*> cases[] = {
      {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},       {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},            {"//g", "http://g"},             {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},     {"#s", "http://a/b/c/d;p?q#s"},  {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},          {"..", "http://a/b/"},           {"../g", "http://a/b/g"},
      {"../../g", "http://a/g"},       {"../../../g", "http://a/g"},    {"/./g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"https://other/x", "https://other/x"},
  };
  for (const auto& [reference, expected] : cases) {
    auto resolved = resolveUrl(base, reference);
    ASSERT_TRUE(resolved) << reference;
    EXPECT_EQ(resolved->toString(), expected) << reference;
  }
  auto manifest = *parseUrl("https://cdn.example/releases/2.0/manifest.json");
  // A bare file name replaces the last segment, so a file named in the manifest is looked for next
  // to it.
  EXPECT_EQ(resolveUrl(manifest, "abcd.gz")->toString(), "https://cdn.example/releases/2.0/abcd.gz");
}

TEST(UrlTest, HttpUrlCheck) {
  for (const char* ok : {"http://example.com", "https://example.com/path?q", "HTTPS://x.y"}) EXPECT_TRUE(isHttpUrl(ok)) << ok;
  for (const char* bad : {"file:///etc/passwd", "ftp://host/", "javascript:alert(1)", "http:/relative", "https://",
                          "mailto:a@b", "example.com", "http://exa mple.com", "cmd.exe /c calc"})
    EXPECT_FALSE(isHttpUrl(bad)) << bad;
}

}  // namespace
}  // namespace platform
