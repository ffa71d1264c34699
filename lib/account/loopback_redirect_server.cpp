#include "lib/account/loopback_redirect_server.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "lib/utils/uri.h"
#include "platform/socket.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxRequestHead = 16 * 1024;
// A connection gets this long for its whole request head, however it trickles in, and this long
// again for the answer.
constexpr auto kRequestLimit = 5s;
constexpr auto kAnswerLimit = 5s;
// Connections served at once; more are closed at once.
constexpr size_t kMaxConnections = 16;

std::string page(int status, const char* reason, const char* text) {
  const std::string body = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quorvel</title>") +
                           "</head><body><p>" + text + "</p></body></html>";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::chrono::milliseconds leftUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left > 0ms ? left : 0ms;
}

// The request target of a GET, or none; the whole head must arrive before the deadline.
std::optional<std::string> readTarget(platform::BlockingSocket& socket, Clock::time_point deadline) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    const auto left = leftUntil(deadline);
    if (left == 0ms) return std::nullopt;
    std::string chunk = socket.readSome(4096, left);
    if (chunk.empty() || head.size() + chunk.size() > kMaxRequestHead) return std::nullopt;
    head += chunk;
  }
  const auto lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  if (line.rfind("GET ", 0) != 0) return std::nullopt;
  const auto targetEnd = line.find(' ', 4);
  if (targetEnd == std::string::npos) return std::nullopt;
  return line.substr(4, targetEnd - 4);
}

}  // namespace

// Each connection is served on a thread of its own, so that none waits for another. close()
// closes the listener and every open connection, which ends every wait of these threads at
// once; it then only joins threads that have nothing left to wait for.
struct LoopbackRedirectServer::State {
  struct Connection {
    std::unique_ptr<platform::BlockingSocket> socket;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  std::unique_ptr<platform::BlockingListener> listener;
  std::thread acceptor;
  std::string expectedState;
  std::shared_ptr<toolkit::LoopLink> link;
  toolkit::Completer<std::optional<std::string>> result;
  std::mutex mutex;  // guards the fields below
  std::list<Connection> connections;
  bool taken = false;
  bool closed = false;

  void serve(platform::BlockingSocket& socket) {
    const auto deadline = Clock::now() + kRequestLimit;
    auto target = readTarget(socket, deadline);
    QueryPairs pairs;
    if (target) {
      try {
        pairs = Uri::parse("http://127.0.0.1" + *target).queryPairs();
      } catch (const std::exception&) {
        target.reset();
      }
    }
    // The state must be given once: a repeated one could be read either way.
    const auto states = std::count_if(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.first == "state"; });
    const auto state = std::find_if(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.first == "state"; });
    if (!target || expectedState.empty() || states != 1 || state->second != expectedState) {
      socket.writeAll(page(400, "Bad Request", "This sign-in link is not valid."), kAnswerLimit);
      return;
    }
    bool first = false;
    {
      std::lock_guard lock(mutex);
      first = !taken;
      taken = true;
    }
    if (!first) {
      // The same sign-in again (a reload, a second tab): answered, but its code is not taken.
      socket.writeAll(page(200, "OK", "You can close this window and return to Quorvel."), kAnswerLimit);
      return;
    }
    std::map<std::string, std::string> query;
    for (const auto& [key, value] : pairs) query[key] = value;
    std::optional<std::string> code;
    if (query.count("code") && !query.count("error")) code = query["code"];
    try {
      socket.writeAll(page(200, "OK", "You can close this window and return to Quorvel."), kAnswerLimit);
    } catch (const std::exception&) {
      // The code counts even when the browser did not wait for the page.
    }
    link->post([result = this->result, code]() mutable { result.complete(code); });
  }

  // The listener stays open until close(), so that every connection made meanwhile is answered.
  void runConnection(Connection& connection) {
    try {
      serve(*connection.socket);
    } catch (const std::exception&) {
    }
    connection.socket->close();
    connection.done = true;
  }

  // Joins the threads of connections that have ended; with `all`, every thread.
  void reap(bool all) {
    std::list<Connection> finished;
    {
      std::lock_guard lock(mutex);
      for (auto it = connections.begin(); it != connections.end();) {
        auto next = std::next(it);
        if (all || it->done) finished.splice(finished.end(), connections, it);
        it = next;
      }
    }
    for (auto& connection : finished) connection.thread.join();
  }

  void acceptLoop() {
    while (!listener->isClosed()) {
      std::unique_ptr<platform::BlockingSocket> socket;
      try {
        socket = listener->accept(1s);
      } catch (const platform::SocketException& e) {
        if (e.kind() == platform::SocketException::Kind::Timeout) {
          reap(false);
          continue;
        }
        return;
      }
      reap(false);
      std::lock_guard lock(mutex);
      if (closed || connections.size() >= kMaxConnections) {
        socket->close();
        continue;
      }
      Connection& connection = connections.emplace_back();
      connection.socket = std::move(socket);
      connection.thread = std::thread([this, &connection] { runConnection(connection); });
    }
  }
};

std::shared_ptr<LoopbackRedirectServer> LoopbackRedirectServer::start(int port, std::string expectedState) {
  auto state = std::make_shared<State>();
  state->expectedState = std::move(expectedState);
  state->link = toolkit::currentLoopLink();
  if (!state->link) throw std::logic_error("No current event loop");
  try {
    state->listener = platform::BlockingListener::listenLoopback(static_cast<uint16_t>(port));
  } catch (const std::exception&) {
    throw std::runtime_error("The loopback port for the sign-in redirect is not available");
  }
  state->acceptor = std::thread([s = state.get()] { s->acceptLoop(); });
  return std::shared_ptr<LoopbackRedirectServer>(new LoopbackRedirectServer(state));
}

LoopbackRedirectServer::~LoopbackRedirectServer() { close(); }

int LoopbackRedirectServer::port() const { return state_->listener->port(); }

toolkit::Future<std::optional<std::string>> LoopbackRedirectServer::code() const { return state_->result.future(); }

void LoopbackRedirectServer::close() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->closed = true;
    for (auto& connection : state_->connections) connection.socket->close();
  }
  state_->listener->close();
  if (state_->acceptor.joinable()) state_->acceptor.join();
  state_->reap(true);
}

}  // namespace app
