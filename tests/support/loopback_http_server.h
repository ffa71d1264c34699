// The HTTP/1.1 server of the tests, on 127.0.0.1 (a free port unless one is asked for), one
// request per connection. It runs the same on the host and under Wine. Answers come from routes
// by path, else from a fallback handler, else 404; it counts the requests of every path. A handler
// may send its body chunked, slowly, or wait (until the test lets it go or the server stops).
// Stopping wakes every waiting handler, so that a test's teardown never hangs.
#pragma once

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace test_support {

struct ServedRequest {
  std::string method, target, body;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string rawHead;

  // The value of the first header of this name (in any case), "" when none.
  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
      if (sameName(k, name)) return v;
    }
    return "";
  }
  std::string path() const { return target.substr(0, target.find('?')); }
  // After the '?', as sent ("" when none).
  std::string query() const {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
  }
  // The decoded query parameters, in order.
  std::vector<std::pair<std::string, std::string>> params() const {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string text = query();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('&', start);
      if (end == std::string::npos) end = text.size();
      const std::string pair = text.substr(start, end - start);
      const auto equals = pair.find('=');
      if (!pair.empty()) {
        out.emplace_back(decoded(pair.substr(0, equals)),
                         equals == std::string::npos ? std::string() : decoded(pair.substr(equals + 1)));
      }
      start = end + 1;
    }
    return out;
  }
  // The first decoded query parameter of this name, "" when none.
  std::string param(const std::string& name) const {
    for (const auto& [k, v] : params()) {
      if (k == name) return v;
    }
    return "";
  }

  static bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
  }
  static std::string decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  }
};

struct ServedResponse {
  using Write = std::function<bool(std::string_view)>;

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Above 0: the body goes chunked, without a length, in pieces of this size.
  size_t chunkSize = 0;
  // When set, the body is written by this function (chunked); it returns when done or when a
  // write fails (`write` then answers false).
  std::function<void(const Write& write)> stream;

  static ServedResponse content(std::string body, const std::string& contentType, int status = 200) {
    ServedResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", contentType);
    return response;
  }
  static ServedResponse withStatus(int status) {
    ServedResponse response;
    response.status = status;
    return response;
  }
  static ServedResponse redirect(const std::string& location) {
    ServedResponse response;
    response.status = 302;
    response.headers.emplace_back("Location", location);
    return response;
  }
  ServedResponse& header(const std::string& name, const std::string& value) {
    headers.emplace_back(name, value);
    return *this;
  }
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<ServedResponse(const ServedRequest&)>;

  // `fallback` answers the paths no route has (404 without one); `port` 0: a free one.
  explicit LoopbackHttpServer(Handler fallback = {}, uint16_t port = 0)
      : fallback_(std::move(fallback)), listener_([this](Peer& peer) { serve(peer); }, port) {}
  ~LoopbackHttpServer() { stop(); }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }
  std::string url(const std::string& path) const { return base() + path; }
  uint16_t port() const { return listener_.port(); }

  // Requests whose path (without the query) is `path` go to `handler`, whatever their method.
  void route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
  }

  // The requests received so far for `path`, and for all paths.
  int requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
  }
  int requests() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [path, count] : counts_) total += count;
    return total;
  }

  // Waits until `ready` holds (checked again at each wake() and at each request's arrival), the
  // server stops, or `limit` passes; answers whether `ready` held. For handlers that hold their
  // answer, and for tests that wait for a request to arrive.
  bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
    std::unique_lock lock(waitMutex_);
    changed_.wait_for(lock, limit, [&] { return stopping_ || ready(); });
    return ready();
  }
  // Waits until the server stops: a request that never gets its answer in time.
  void waitUntilStopped() {
    std::unique_lock lock(waitMutex_);
    changed_.wait(lock, [&] { return stopping_; });
  }
  // Lets waiting handlers check their conditions again; call it after changing what they wait for.
  void wake() {
    std::lock_guard lock(waitMutex_);
    changed_.notify_all();
  }
  bool stopping() const {
    std::lock_guard lock(waitMutex_);
    return stopping_;
  }
  // Wakes every waiting handler for good; the connections end when the server is destroyed.
  void stop() {
    std::lock_guard lock(waitMutex_);
    stopping_ = true;
    changed_.notify_all();
  }

 private:
  static bool readRequest(Peer& peer, ServedRequest& request) {
    std::string data = peer.readUntil("\r\n\r\n");
    const auto end = data.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    request.rawHead = data.substr(0, end + 4);
    std::string rest = data.substr(end + 4);
    const size_t lineEnd = data.find("\r\n");
    const std::string requestLine = data.substr(0, lineEnd);
    const auto sp1 = requestLine.find(' ');
    const auto sp2 = requestLine.find(' ', sp1 + 1);
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd + 2;
    while (pos < end) {
      const size_t next = data.find("\r\n", pos);
      const std::string line = data.substr(pos, next - pos);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
      }
      pos = next + 2;
    }
    if (ServedRequest::sameName(request.header("Expect"), "100-continue") && !peer.write("HTTP/1.1 100 Continue\r\n\r\n")) {
      return false;
    }
    if (ServedRequest::sameName(request.header("Transfer-Encoding"), "chunked")) {
      request.body = readChunked(peer, std::move(rest));
      return true;
    }
    const std::string lengthText = request.header("Content-Length");
    const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
    while (rest.size() < length) {
      std::string more = peer.readSome();
      if (more.empty()) break;
      rest += more;
    }
    request.body = rest.substr(0, length);
    return true;
  }

  static std::string readChunked(Peer& peer, std::string data) {
    std::string body;
    size_t pos = 0;
    auto need = [&](size_t count) {
      while (data.size() < pos + count) {
        std::string more = peer.readSome();
        if (more.empty()) return false;
        data += more;
      }
      return true;
    };
    for (;;) {
      size_t lineEnd;
      while ((lineEnd = data.find("\r\n", pos)) == std::string::npos) {
        if (!need(data.size() - pos + 1)) return body;
      }
      const size_t size = std::stoul(data.substr(pos, lineEnd - pos), nullptr, 16);
      pos = lineEnd + 2;
      if (!need(size + 2)) return body;
      if (size == 0) return body;
      body += data.substr(pos, size);
      pos += size + 2;
    }
  }

  Handler handlerFor(const ServedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string path = request.path();
    ++counts_[path];
    const auto it = routes_.find(path);
    if (it != routes_.end()) return it->second;
    return fallback_;
  }

  void serve(Peer& peer) {
    ServedRequest request;
    if (!readRequest(peer, request)) return;
    const Handler handler = handlerFor(request);
    wake();  // for those who wait for this request to arrive
    const ServedResponse response = handler ? handler(request) : ServedResponse::withStatus(404);
    write(peer, request, response);
  }

  static void write(Peer& peer, const ServedRequest& request, const ServedResponse& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\nConnection: close\r\n";
    for (const auto& [k, v] : response.headers) head += k + ": " + v + "\r\n";
    if (!response.stream && response.chunkSize == 0) {
      head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n";
      if (peer.write(head) && request.method != "HEAD") peer.write(response.body);
      return;
    }
    head += "Transfer-Encoding: chunked\r\n\r\n";
    if (!peer.write(head)) return;
    bool open = true;
    const ServedResponse::Write chunk = [&](std::string_view bytes) {
      if (!open || bytes.empty()) return open;
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
      open = peer.write(size) && peer.write(bytes) && peer.write("\r\n");
      return open;
    };
    if (response.stream) {
      response.stream(chunk);
    } else {
      for (size_t at = 0; open && at < response.body.size(); at += response.chunkSize) {
        chunk(std::string_view(response.body).substr(at, response.chunkSize));
      }
    }
    if (open) peer.write("0\r\n\r\n");
  }

  Handler fallback_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::map<std::string, int> counts_;
  mutable std::mutex waitMutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  // Last: destroyed first, so that no connection is served once the rest is gone.
  LoopbackListener listener_;
};

}  // namespace test_support
