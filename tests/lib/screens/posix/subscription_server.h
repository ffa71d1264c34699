// A subscription service on 127.0.0.1 serving real bodies in the forms services use.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "lib/utils/base64.h"
#include "tests/support/loopback_http_server.h"

namespace app::testing {

// Two servers of two protocols, as share links.
inline const std::string kServedLinks =
    "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@node1.quorvel.test:443?security=tls&type=tcp#Amsterdam\n"
    "trojan://fixture-pass@node2.quorvel.test:443?sni=node2.quorvel.test#Frankfurt\n";

// The handlers share three atomics with the test: it reads the count of held requests and sets the
// release flag, while the server's handlers wait on or update them. Replies are otherwise fixed
// per path, except for the one that grows after its first request.
class SubscriptionServer {
 public:
  SubscriptionServer() {
    using test_support::ServedRequest;
    using test_support::ServedResponse;
    // The usage header adds up to 2 GiB used of 10 GiB: upload and download are 1073741824 bytes
    // (2^30) each.
    server_.route("/b64", [](const ServedRequest&) {
      return ServedResponse::content(base64Encode(kServedLinks), "text/plain")
          .header("profile-title", "base64:" + base64Encode("Base Service"))
          .header("subscription-userinfo", "upload=1073741824; download=1073741824; total=10737418240; expire=0");
    });
    // The links go out unencoded behind the three bytes of a UTF-8 byte order mark, so a reader
    // has to drop the mark before the first scheme matches.
    server_.route("/bom", [](const ServedRequest&) {
      return ServedResponse::content("\xEF\xBB\xBF" + kServedLinks, "text/plain; charset=utf-8");
    });
    // The adjacent raw strings join into one JSON object. Its texts and byte counts must agree:
    // 9663676416 is 9 × 2^30, shown as "9.00 GB". One server is in an array, the other in a plain
    // string.
    server_.route("/panel", [](const ServedRequest&) {
      return ServedResponse::content(
          R"({"response":{"user":{"username":"alex","shortUuid":"q7x2k","daysLeft":12,"trafficUsed":"9.00 GB",)"
          R"("trafficLimit":"10.00 GB","lifetimeTrafficUsed":"0 B","trafficUsedBytes":9663676416,)"
          R"("trafficLimitBytes":10737418240,"isActive":true,"userStatus":"ACTIVE",)"
          R"("expiresAt":"2027-03-05T09:07:00Z"},"links":[)"
          R"("trojan://fixture-pass@node2.quorvel.test:443#Frankfurt"],)"
          R"("ssConfLinks":"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@node3.quorvel.test:8388#Warsaw"}})",
          "application/json");
    });
    // Base64 has no quotes or angle brackets, so the list needs no escaping inside the attribute.
    server_.route("/page", [](const ServedRequest&) {
      return ServedResponse::content(
          "<html><body><div id=\"app\" data-panel=\"" + base64Encode(kServedLinks) + "\"></div></body></html>",
          "text/html");
    });
    server_.route("/empty", [](const ServedRequest&) { return ServedResponse::content("", "text/plain"); });
    server_.route("/missing", [](const ServedRequest&) { return ServedResponse::withStatus(404); });
    // Answers only when released (or when the server stops).
    server_.route("/held", [this](const ServedRequest&) {
      // Counted before the wait, so a test that sees the count rise knows the request has arrived.
      ++heldRequests_;
      server_.waitUntil([this] { return released_.load(); }, std::chrono::hours(1));
      return ServedResponse::content(base64Encode(kServedLinks), "text/plain");
    });
    // Never answers in time.
    server_.route("/silent", [this](const ServedRequest&) {
      server_.waitUntilStopped();
      return ServedResponse::content("late", "text/plain");
    });
    server_.route("/changing", [this](const ServedRequest&) {
      // The increment and read are one atomic step, so simultaneous requests get different
      // numbers. Number 1 gets two servers, number 2 and later get three.
      const int served = ++changingServed_;
      std::string body = kServedLinks;
      if (served > 1) body += "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@node3.quorvel.test:8388#Warsaw\n";
      return ServedResponse::content(base64Encode(body), "text/plain");
    });
  }
  // The handlers keep a pointer to this object, which a copy's handlers would not follow.
  SubscriptionServer(const SubscriptionServer&) = delete;
  SubscriptionServer& operator=(const SubscriptionServer&) = delete;

  std::string url(const std::string& path) const { return server_.url(path); }
  // The flag is set before the wake, so a woken handler finds it true. It is not reset: later held
  // requests are answered at once.
  void release() {
    released_ = true;
    server_.wake();
  }
  int heldRequests() const { return heldRequests_; }

 private:
  std::atomic<bool> released_{false};
  std::atomic<int> heldRequests_{0};
  std::atomic<int> changingServed_{0};
  // Last: stopped first, while what its handlers use is still there.
  test_support::LoopbackHttpServer server_;
};

}  // namespace app::testing
