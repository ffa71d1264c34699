// The sign-in's loopback listener against clients that stay silent or send a byte at a time.
#include "lib/account/loopback_redirect_server.h"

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

// The head of the answer on `fd` to `request`, or what came before the server closed; waits at
// most `bound`.
std::string answerTo(int fd, const std::string& request, std::chrono::seconds bound) {
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string answer;
  const auto until = std::chrono::steady_clock::now() + bound;
  while (answer.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  return answer.substr(0, answer.find("\r\n"));
}

// The server takes connections in the order they came: once one made after them has been
// answered, every connection made before it is in service.
void waitUntilTakenIn(int port) {
  const int later = connectTo(port);
  EXPECT_EQ(answerTo(later, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 20s), "HTTP/1.1 400 Bad Request");
  ::close(later);
}

class LoopbackRedirectServerTest : public ::testing::Test {
 protected:
  toolkit::VirtualTimeLoop loop;
  std::shared_ptr<LoopbackRedirectServer> server = LoopbackRedirectServer::start(0, "s");
};

TEST_F(LoopbackRedirectServerTest, SilentAndTricklingConnectionsDoNotHoldTheRedirect) {
  const int idle = connectTo(server->port());
  TricklingClient trickling(server->port());
  waitUntilTakenIn(server->port());  // both are in service before the browser comes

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
  waitUntilTakenIn(server->port());
  auto closing = std::async(std::launch::async, [&] { server->close(); });
  const bool returned = closing.wait_for(5s) == std::future_status::ready;
  if (returned) {
    EXPECT_TRUE(trickling.endedByServerWithin(5s));
  }
  trickling.stop();  // lets a close that waits for the client end the test
  closing.wait();
  EXPECT_TRUE(returned);
}

// Every connection gets an answer, those after the code was taken too; only the first redirect
// gives the code, and a state given more than once is refused whichever value comes last.
TEST_F(LoopbackRedirectServerTest, EveryConnectionIsAnsweredAndARepeatedStateIsRefused) {
  const int early = connectTo(server->port());
  httplib::Client browser("127.0.0.1", server->port());
  browser.set_read_timeout(20, 0);
  for (const char* repeated : {"/?code=forged&state=other&state=s", "/?state=s&code=forged&state=s"}) {
    auto refused = browser.Get(repeated);
    ASSERT_TRUE(refused) << repeated;
    EXPECT_EQ(refused->status, 400) << repeated;
  }
  auto page = browser.Get("/?code=the-code&state=s");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto code = server->code();
  ASSERT_TRUE(loop.runUntil([&] { return code.isCompleted(); }));
  EXPECT_EQ(code.get(), "the-code");

  auto again = browser.Get("/?code=second&state=s");
  ASSERT_TRUE(again) << "a connection after the code is answered";
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(answerTo(early, "GET /?code=late&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 20s), "HTTP/1.1 200 OK");
  ::close(early);
}

}  // namespace
}  // namespace app
