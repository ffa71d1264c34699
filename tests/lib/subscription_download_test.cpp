#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/subscriptions/subscription_download.h"
#include "lib/utils/base64.h"
#include "lib/utils/format_error.h"
#include "tests/lib/mixed_subscription.h"
#include "tests/lib/small_stack_thread.h"

namespace app {
namespace {

using namespace subscription_download;

TEST(SubscriptionDownload, ShareLinksPassThrough) {
  EXPECT_TRUE(isShareLink("vless://u@h:1"));
  EXPECT_TRUE(isShareLink("ss://x"));
  EXPECT_FALSE(isShareLink("VLESS://u@h:1"));
  EXPECT_FALSE(isShareLink("https://example.com/sub"));
}

TEST(SubscriptionDownload, BodyDecodingByContentType) {
  const std::string utf8 = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";  // "Москва"
  struct Case {
    std::string body;
    const char* contentType;
    std::string text;
  } cases[] = {
      {" " + utf8 + "\n", "text/plain", utf8},
      {"caf\xE9", "text/plain", "caf\xC3\xA9"},
      {"caf\xE9", "", "caf\xC3\xA9"},
      {"caf\xE9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
      {utf8, "text/plain; charset=latin1", "\xC3\x90\xC2\x9C\xC3\x90\xC2\xBE\xC3\x91\xC2\x81\xC3\x90\xC2\xBA\xC3\x90\xC2\xB2\xC3\x90\xC2\xB0"},
      {utf8, "text/html; Charset=\"utf-8\"", utf8},
      {utf8, "application/json", utf8},
      {"caf\xE9", "text/plain; charset=unknown-set", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeBody(c.body, c.contentType), c.text) << c.contentType;
  EXPECT_THROW(decodeBody("caf\xE9", "text/plain; charset=utf-8"), FormatError);
  EXPECT_THROW(decodeBody("caf\xE9", "application/json"), FormatError);
}

TEST(SubscriptionDownload, BodyUnwrapping) {
  const std::string links = "vless://u@h:1#A\ntrojan://p@h:2#B";
  std::string urlSafe = base64Encode("???" + links);
  ASSERT_TRUE(urlSafe.find('+') != std::string::npos || urlSafe.find('/') != std::string::npos);
  for (char& c : urlSafe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  std::string unpadded = base64Encode(links + "xy");
  unpadded.erase(unpadded.find('='));
  std::string wrapped = base64Encode(links);
  wrapped.insert(20, "\r\n");
  wrapped.insert(8, " \t");
  struct Case {
    const char* name;
    std::string body;
    std::string content;
  } cases[] = {
      {"padded", base64Encode(links), links},
      {"unpadded", unpadded, links + "xy"},
      {"with line breaks", wrapped, links},
      {"url-safe", urlSafe, "???" + links},
      {"plain links", links, links},
      {"json", R"({"links":[]})", R"({"links":[]})"},
      {"html with Base64 panel",
       "<html><div id=app DATA-PANEL = '" + base64Encode(links) + "'></div></html>", links},
      {"html with plain panel", R"(<div data-panel="not base64!">)", "not base64!"},
      {"html without panel", "<html><body>none</body></html>", "<html><body>none</body></html>"},
      {"equals inside", "ab=cd", "ab=cd"},
      {"not utf-8 after decoding", base64Encode("\xFF\xFE"), base64Encode("\xFF\xFE")},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unwrapBody(c.body), c.content) << c.name;
}

// The Base64 forms servers send, read in one pass: each body either decodes or is read as it stands.
TEST(SubscriptionDownload, Base64BodyForms) {
  const std::string nbsp = "\xC2\xA0", bom = "\xEF\xBB\xBF", lineSeparator = "\xE2\x80\xA8";
  struct Case {
    const char* name;
    std::string body;
    std::string content;
  } cases[] = {
      {"two digits, padded", "Zm8=", "fo"},
      {"two digits, one of two pads", "Zg=", "f"},
      {"two digits, unpadded", "Zg", "f"},
      {"three digits, unpadded", "Zm8", "fo"},
      {"three digits, two pads", "Zm8==", "Zm8=="},
      {"whole group, a pad too many", "Zm9v=", "Zm9v="},
      {"one digit left", "Zm9vY", "Zm9vY"},
      {"three pads", "Zg===", "Zg==="},
      {"pad inside", "Zg==Zm9v", "Zg==Zm9v"},
      {"url-safe alphabet", "PDw_Pz4-", "<<??>>"},
      {"both alphabets", "PDw/Pz4-", "<<??>>"},
      {"crlf between groups", "Zm9v\r\nYmFy\r\n", "foobar"},
      {"blanks inside a group", " Zm\t9v Y\vm\fFy ", "foobar"},
      {"blanks between the pads", "Zg= =\n", "f"},
      {"unicode white space", nbsp + "Zm9v" + bom + "YmFy" + lineSeparator, "foobar"},
      {"a character of no alphabet", "Zm9v.YmFy", "Zm9v.YmFy"},
      {"a letter of another script", "Zm9v\xD0\x96", "Zm9v\xD0\x96"},
      {"malformed UTF-8", "Zm9v\xC2", "Zm9v\xC2"},
      {"a control character", "Zm9v\x1F", "Zm9v\x1F"},
      {"only white space", " \r\n", " \r\n"},
      {"only pads", "==", "=="},
      {"decodes to Cyrillic", base64Encode("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"),
       "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {"decodes to a cut UTF-8 sequence", base64Encode("ab\xD0"), base64Encode("ab\xD0")},
  };
  for (const auto& c : cases) EXPECT_EQ(unwrapBody(c.body), c.content) << c.name;
}

// Real subscriptions are megabytes; unwrapping them must fit the stack of a Windows thread.
TEST(SubscriptionDownload, LargeBodiesUnwrapOnASmallStack) {
  const std::string links = testing::mixedShareLinks(10'000);
  const std::string encoded = base64Encode(links);
  ASSERT_GT(encoded.size(), 2'000'000u);
  std::string wrapped;
  for (size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
  const std::string panelValue(1'000'000, 'x');
  const std::string page = "<html><body>" + std::string(100'000, ' ') + "<div data-panel=\"" + panelValue + "\"></div></body></html>";
  const std::string notBase64 = encoded + "!";
  std::string decoded, decodedWrapped, panel, unwrappedPage, rejected;
  testing::runOnSmallStack([&] {
    decoded = unwrapBody(encoded);
    decodedWrapped = unwrapBody(wrapped);
    panel = extractDataPanelPayload(page).value_or("");
    unwrappedPage = unwrapBody(page);
    rejected = unwrapBody(notBase64);
  });
  EXPECT_TRUE(decoded == links);
  EXPECT_TRUE(decodedWrapped == links);
  EXPECT_TRUE(panel == panelValue);
  EXPECT_TRUE(unwrappedPage == panelValue);
  EXPECT_TRUE(rejected == notBase64);
}

TEST(SubscriptionDownload, DataPanelAttributeForms) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"(<div data-panel="abc">)", "abc"},
      {"<div Data-Panel \t=\n 'abc'>", "abc"},
      {R"(<div data-panel="a'b">)", std::nullopt},
      {R"(<div data-panel="">)", std::nullopt},
      {R"(<div data-panel='abc">)", std::nullopt},
      {R"(<div data-panel="abc)", std::nullopt},
      {R"(<a data-panel=abc data-panel="second">)", "second"},
      {R"(<a data-panel="x' data-panel='y'>)", "y"},
      {"data-pane", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [page, value] : cases) EXPECT_EQ(extractDataPanelPayload(page), value) << page;
}

TEST(SubscriptionDownload, ProfileTitle) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"  ", std::nullopt},
      {"\"\"", std::nullopt},
      {"base64:" + base64Encode("My VPN"), "My VPN"},
      {"\"BASE64, " + base64Encode("My VPN") + "\"", "My VPN"},
      {"base64:", std::nullopt},
      {"My VPN", "My VPN"},
      {"\"Quoted Title\"", "Quoted Title"},
      {"Test", "Test"},  // Base64 characters, but the bytes are not UTF-8
      {"QUJD", "ABC"},   // a plain word of Base64 characters that reads as Base64
  };
  for (const auto& [header, title] : cases) EXPECT_EQ(decodeBase64HeaderValue(header), title) << header.value_or("none");
}

TEST(SubscriptionDownload, UserinfoHeader) {
  const DateTime now = DateTime::utc(2026, 6, 1, 12);
  const int64_t nowSeconds = 1'780'315'200;  // 2026-06-01 12:00:00 UTC
  ASSERT_EQ(DateTime::fromSecondsSinceEpochUtc(nowSeconds), now);

  const auto unlimited = parseSubscriptionUserinfo("upload=100; download=200; total=0; expire=0", now);
  ASSERT_TRUE(unlimited);
  EXPECT_EQ(unlimited->toJson().dump(),
            R"({"username":"","shortUuid":"","daysLeft":0,"trafficUsed":"300 B","trafficLimit":"Unlimited","lifetimeTrafficUsed":"300 B","trafficUsedBytes":300,"trafficLimitBytes":null,"isActive":true,"userStatus":"UNLIMITED","expiresAt":"9999-12-31T23:59:59.000Z"})");

  const auto active = parseSubscriptionUserinfo(
      " UPLOAD = 1024 ;download=x; Total=1073741824;expire=" + std::to_string(nowSeconds + 10 * 86400 + 3600) + ";other=5;=3;;noequals",
      now);
  ASSERT_TRUE(active);
  EXPECT_EQ(active->daysLeft, 10);
  EXPECT_EQ(active->trafficUsed, "1.00 KB");
  EXPECT_EQ(active->trafficLimit, "1.00 GB");
  EXPECT_EQ(active->trafficLimitBytes, 1073741824);
  EXPECT_EQ(active->userStatus, "ACTIVE");
  EXPECT_TRUE(active->isActive);
  EXPECT_TRUE(active->expiresAt.isUtc());

  const auto past = parseSubscriptionUserinfo("expire=" + std::to_string(nowSeconds - 60), now);
  ASSERT_TRUE(past);
  EXPECT_EQ(past->userStatus, "INACTIVE");
  EXPECT_FALSE(past->isActive);
  EXPECT_EQ(past->daysLeft, 0);
  EXPECT_EQ(past->trafficUsed, "0 B");

  const auto later = parseSubscriptionUserinfo("expire=1; expire=" + std::to_string(nowSeconds + 86400), now);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->daysLeft, 1);

  for (const char* none : {"upload=1; download=2; total=3", "", "   ", "expire=soon", "expire=8640000000001",
                           "expire=-8640000000001"}) {
    EXPECT_FALSE(parseSubscriptionUserinfo(std::string(none), now)) << none;
  }
  EXPECT_FALSE(parseSubscriptionUserinfo(std::nullopt, now));
  EXPECT_TRUE(parseSubscriptionUserinfo("expire=8640000000000", now));
}

TEST(SubscriptionDownload, FormatBytesBoundaries) {
  const std::pair<int64_t, const char*> cases[] = {
      {-5, "0 B"},
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1024 * 1024 - 1, "1024.00 KB"},
      {1024LL * 1024 * 1024, "1.00 GB"},
      {1024LL * 1024 * 1024 * 1024, "1.00 TB"},
      {1024LL * 1024 * 1024 * 1024 * 1024, "1024.00 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), text) << bytes;
}

TEST(SubscriptionDownload, HeaderValuesAreSanitized) {
  EXPECT_EQ(sanitizeHeaderValue("  PC-\xC3\xA9t\xC3\xA9 1  "), "PC-t 1");
  EXPECT_EQ(sanitizeHeaderValue("Model \xC3\xA9"), "Model ");
  EXPECT_EQ(sanitizeHeaderValue("\xD0\x9F\xD0\x9A"), std::nullopt);
  EXPECT_EQ(sanitizeHeaderValue("a\r\nb"), "ab");
  EXPECT_EQ(sanitizeHeaderValue(" "), std::nullopt);
}

TEST(SubscriptionDownload, HeadersInOrder) {
  const auto all = buildSubscriptionHeaders({.hwid = [] { return std::string("abc"); },
                                             .osVersion = [] { return std::string("24H2"); },
                                             .deviceModel = [] { return std::string("\xD0\x9F\xD0\x9A"); }});
  const HeaderList expected{{"User-Agent", "Quorvel Client/1.0"},
                            {"x-hwid", "abc"},
                            {"x-device-os", "Windows"},
                            {"x-ver-os", "24H2"},
                            {"Accept", "text/plain;q=1.0,text/html,application/json;q=0.9,*/*;q=0.8"}};
  EXPECT_EQ(all, expected);

  const auto failing = buildSubscriptionHeaders({.hwid = [] { return std::string("abc"); },
                                                 .osVersion = []() -> std::string { throw std::runtime_error("no"); },
                                                 .deviceModel = [] { return std::string("PC"); }});
  const HeaderList partial{{"User-Agent", "Quorvel Client/1.0"},
                           {"x-hwid", "abc"},
                           {"x-device-os", "Windows"},
                           {"Accept", "text/plain;q=1.0,text/html,application/json;q=0.9,*/*;q=0.8"}};
  EXPECT_EQ(failing, partial);
}

TEST(SubscriptionDownload, FailedStatusText) {
  EXPECT_EQ(failedStatusMessage(404), "Exception: Failed to load subscription: 404");
}

}  // namespace
}  // namespace app
