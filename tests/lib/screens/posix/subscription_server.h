// A subscription service on 127.0.0.1 serving real bodies in the forms services use.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "lib/utils/base64.h"

namespace app::testing {

// Two servers of two protocols, as share links.
inline const std::string kServedLinks =
    "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@node1.quorvel.test:443?security=tls&type=tcp#Amsterdam\n"
    "trojan://fixture-pass@node2.quorvel.test:443?sni=node2.quorvel.test#Frankfurt\n";

class SubscriptionServer {
 public:
  SubscriptionServer() {
    server_.Get("/b64", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("profile-title", "base64:" + base64Encode("Base Service"));
      res.set_header("subscription-userinfo", "upload=1073741824; download=1073741824; total=10737418240; expire=0");
      res.set_content(base64Encode(kServedLinks), "text/plain");
    });
    server_.Get("/bom", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("\xEF\xBB\xBF" + kServedLinks, "text/plain; charset=utf-8");
    });
    server_.Get("/panel", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"response":{"user":{"username":"alex","shortUuid":"q7x2k","daysLeft":12,"trafficUsed":"9.00 GB",)"
                      R"("trafficLimit":"10.00 GB","lifetimeTrafficUsed":"0 B","trafficUsedBytes":9663676416,)"
                      R"("trafficLimitBytes":10737418240,"isActive":true,"userStatus":"ACTIVE",)"
                      R"("expiresAt":"2027-03-05T09:07:00Z"},"links":[)"
                      R"("trojan://fixture-pass@node2.quorvel.test:443#Frankfurt"],)"
                      R"("ssConfLinks":"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@node3.quorvel.test:8388#Warsaw"}})",
                      "application/json");
    });
    server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><div id=\"app\" data-panel=\"" + base64Encode(kServedLinks) + "\"></div></body></html>",
                      "text/html");
    });
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Answers only when released (or when the server stops).
    server_.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      ++heldRequests_;
      while (!released_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      res.set_content(base64Encode(kServedLinks), "text/plain");
    });
    // Never answers in time.
    server_.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      res.set_content("late", "text/plain");
    });
    server_.Get("/changing", [this](const httplib::Request&, httplib::Response& res) {
      const int served = ++changingServed_;
      std::string body = kServedLinks;
      if (served > 1) body += "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@node3.quorvel.test:8388#Warsaw\n";
      res.set_content(base64Encode(body), "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the server runs would be missed, and its thread never end.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SubscriptionServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  SubscriptionServer(const SubscriptionServer&) = delete;
  SubscriptionServer& operator=(const SubscriptionServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void release() { released_ = true; }
  int heldRequests() const { return heldRequests_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> released_{false};
  std::atomic<int> heldRequests_{0};
  std::atomic<int> changingServed_{0};
};

}  // namespace app::testing
