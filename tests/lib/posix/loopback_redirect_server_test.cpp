// The sign-in's loopback listener against clients that stay silent or send a byte at a time.
#include "lib/services/loopback_redirect_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

using namespace std::chrono_literals;

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// A client that sends its request one byte every 100 ms, for as long as it is let, and notes
// when the server ends the connection.
class TricklingClient {
 public:
  explicit TricklingClient(int port) : fd_(connectTo(port)) {
    thread_ = std::thread([this] {
      const std::string request = "GET /?code=slow&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: ";
      for (size_t i = 0; !stop_; ++i) {
        const char byte = i < request.size() ? request[i] : 'x';
        if (::send(fd_, &byte, 1, MSG_NOSIGNAL) != 1) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) break;  // an answer or the end of the connection
      }
      ended_ = !stop_;
    });
  }
  ~TricklingClient() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  // True when the server ended the connection within `bound`.
  bool endedByServerWithin(std::chrono::seconds bound) {
    for (auto until = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < until;) {
      if (ended_) return true;
      std::this_thread::sleep_for(20ms);
    }
    return ended_;
  }
  void stop() { stop_ = true; }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

class LoopbackRedirectServerTest : public ::testing::Test {
 protected:
  toolkit::VirtualTimeLoop loop;
  std::shared_ptr<LoopbackRedirectServer> server = LoopbackRedirectServer::start(0, "s");
};

TEST_F(LoopbackRedirectServerTest, SilentAndTricklingConnectionsDoNotHoldTheRedirect) {
  const int idle = connectTo(server->port());
  TricklingClient trickling(server->port());
  std::this_thread::sleep_for(200ms);  // both are taken in before the browser comes

  httplib::Client browser("127.0.0.1", server->port());
  browser.set_read_timeout(10, 0);
  auto page = browser.Get("/?code=the-code&state=s");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto code = server->code();
  ASSERT_TRUE(loop.runUntil([&] { return code.isCompleted(); }));
  EXPECT_EQ(code.get(), "the-code");
  ::close(idle);
}

TEST_F(LoopbackRedirectServerTest, ARequestIsBoundedAsAWholeNotByEachRead) {
  TricklingClient trickling(server->port());
  // Each byte comes long before any per-read limit; the request as a whole takes too long.
  EXPECT_TRUE(trickling.endedByServerWithin(30s));
}

TEST_F(LoopbackRedirectServerTest, CloseDoesNotWaitForAConnectionInService) {
  TricklingClient trickling(server->port());
  std::this_thread::sleep_for(300ms);
  auto closing = std::async(std::launch::async, [&] { server->close(); });
  const bool returned = closing.wait_for(5s) == std::future_status::ready;
  if (returned) {
    EXPECT_TRUE(trickling.endedByServerWithin(5s));
  }
  trickling.stop();  // lets a close that waits for the client end the test
  closing.wait();
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace app
