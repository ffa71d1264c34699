/*
 * Waits on a loopback port for the browser redirect that ends a sign-in, and hands its code to the
 * event loop that started the server. start opens the listener and a thread in State::run, which
 * accepts one connection at a time and gives it to serve. A request with the expected state
 * completes the result and ends the thread; others are turned down and the wait goes on. close
 * shuts the listener and joins the thread, and the destructor calls it.
 */
#include "lib/services/loopback_redirect_server.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "lib/utils/uri.h"
#include "platform/socket.h"

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxRequestHead = 16 * 1024;

std::string page(int status, const char* reason, const char* text) {
  const std::string body = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quorvel</title>") +
                           "</head><body><p>" + text + "</p></body></html>";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The request target of a GET, or none.
std::optional<std::string> readTarget(platform::BlockingSocket& socket) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    std::string chunk = socket.readSome(4096, 5s);
    // The size is checked before appending, so the head never grows past 16384 bytes.
    if (chunk.empty() || head.size() + chunk.size() > kMaxRequestHead) return std::nullopt;
    head += chunk;
  }
  const auto lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  if (line.rfind("GET ", 0) != 0) return std::nullopt;
  const auto targetEnd = line.find(' ', 4);
  if (targetEnd == std::string::npos) return std::nullopt;
  // "GET /cb?code=a HTTP/1.1" gives "/cb?code=a".
  return line.substr(4, targetEnd - 4);
}

}  // namespace

struct LoopbackRedirectServer::State {
  std::unique_ptr<platform::BlockingListener> listener;
  std::thread thread;
  std::string expectedState;
  std::shared_ptr<toolkit::LoopLink> link;
  toolkit::Completer<std::optional<std::string>> result;
  std::mutex closeMutex;
  bool closed = false;

  // True when this connection carried the redirect.
  bool serve(platform::BlockingSocket& socket) {
    auto target = readTarget(socket);
    std::map<std::string, std::string> query;
    if (target) {
      try {
        // The target is expected to be just a path and query, so a fixed origin is put in front to
        // make a whole address for the parser.
        query = Uri::parse("http://127.0.0.1" + *target).queryParameters();
      } catch (const std::exception&) {
        target.reset();
      }
    }
    const auto state = query.find("state");
    // An empty expectedState refuses every request, even one whose state is empty too.
    if (!target || expectedState.empty() || state == query.end() || state->second != expectedState) {
      socket.writeAll(page(400, "Bad Request", "This sign-in link is not valid."), 5s);
      return false;
    }
    std::optional<std::string> code;
    // A redirect that carries an error, or lacks a code, still ends the wait, but with an empty
    // result.
    if (query.count("code") && !query.count("error")) code = query["code"];
    socket.writeAll(page(200, "OK", "You can close this window and return to Quorvel."), 5s);
    // The result is completed on the event loop, not on this thread. The callback owns its copy of
    // the completer, so it does not touch State, which may be gone when it runs.
    link->post([result = this->result, code]() mutable { result.complete(code); });
    return true;
  }

  void run() {
    while (!listener->isClosed()) {
      std::unique_ptr<platform::BlockingSocket> socket;
      try {
        // The short timeout brings the loop back to its isClosed check even when nobody connects.
        socket = listener->accept(250ms);
      } catch (const platform::SocketException& e) {
        if (e.kind() == platform::SocketException::Kind::Timeout) continue;
        return;
      }
      bool taken = false;
      try {
        // A connection that throws counts as not taken, and the loop moves on to the next one.
        taken = serve(*socket);
      } catch (const std::exception&) {
      }
      socket->close();
      if (taken) {
        listener->close();
        return;
      }
    }
  }
};

std::shared_ptr<LoopbackRedirectServer> LoopbackRedirectServer::start(int port, std::string expectedState) {
  auto state = std::make_shared<State>();
  state->expectedState = std::move(expectedState);
  // start must run on a thread with a current event loop; this is checked before the port is
  // opened.
  state->link = toolkit::currentLoopLink();
  if (!state->link) throw std::logic_error("No current event loop");
  try {
    state->listener = platform::BlockingListener::listenLoopback(static_cast<uint16_t>(port));
  } catch (const std::exception&) {
    throw std::runtime_error("The loopback port for the sign-in redirect is not available");
  }
  // The thread holds only a raw pointer, so State must outlive it; the join in close sees to that.
  state->thread = std::thread([s = state.get()] { s->run(); });
  return std::shared_ptr<LoopbackRedirectServer>(new LoopbackRedirectServer(state));
}

LoopbackRedirectServer::~LoopbackRedirectServer() { close(); }

int LoopbackRedirectServer::port() const { return state_->listener->port(); }

toolkit::Future<std::optional<std::string>> LoopbackRedirectServer::code() const { return state_->result.future(); }

void LoopbackRedirectServer::close() {
  // A second caller waits here until the first has finished joining, then returns at once.
  std::lock_guard lock(state_->closeMutex);
  if (state_->closed) return;
  state_->closed = true;
  state_->listener->close();
  if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace app
