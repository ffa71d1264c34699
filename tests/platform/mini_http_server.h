// A small HTTP/1.1 server on 127.0.0.1 for tests, one request per connection. It runs the same
// on the host and under Wine.
#pragma once

#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "loopback_listener.h"

namespace platform_test {

// Serves scripted answers over plain sockets: the listener hands each connection to serve(), which
// reads the head, splits it into a MiniRequest, completes the body by Content-Length and calls the
// handler. The handler's MiniResponse is then written either whole with its length or in chunks
// through its stream function. Each answer announces that the connection closes, so no state is
// kept between requests.
struct MiniRequest {
  std::string method, target, body;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string rawHead;
  // Names match without regard to ASCII case and the first match wins. An absent header and one
  // with an empty value both give "".
  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
      if (k.size() != name.size()) continue;
      bool same = true;
      // tolower is undefined for negative values, so bytes above 127 must be cast first.
      for (size_t i = 0; i < k.size(); ++i) same = same && std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(name[i]));
      if (same) return v;
    }
    return "";
  }
};

struct MiniResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is written by this function (chunked); it returns when done or when a
  // write fails.
  std::function<void(const std::function<bool(std::string_view)>& write)> stream;
};

class MiniHttpServer {
 public:
  using Handler = std::function<MiniResponse(const MiniRequest&)>;
  // `port` 0: a free one.
  explicit MiniHttpServer(Handler handler, uint16_t port = 0)
      : handler_(std::move(handler)), listener_([this](Peer& peer) { serve(peer); }, port) {}

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(listener_.port()) + path; }
  uint16_t port() const { return listener_.port(); }

 private:
  void serve(Peer& peer) {
    std::string data = peer.readUntil("\r\n\r\n");
    // The read may already hold part of the body. Everything after the blank line is kept as its
    // beginning, and without a blank line the connection ends unanswered.
    auto end = data.find("\r\n\r\n");
    if (end == std::string::npos) return;
    MiniRequest request;
    request.rawHead = data.substr(0, end + 4);
    std::string rest = data.substr(end + 4);
    size_t lineEnd = data.find("\r\n");
    std::string requestLine = data.substr(0, lineEnd);
    auto sp1 = requestLine.find(' ');
    auto sp2 = requestLine.find(' ', sp1 + 1);
    request.method = requestLine.substr(0, sp1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4:
    // "/a".
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd + 2;
    // The last header's line break is where the blank line's mark begins, so pos then becomes end
    // + 2 and the loop stops.
    while (pos < end) {
      size_t next = data.find("\r\n", pos);
      std::string line = data.substr(pos, next - pos);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
      }
      pos = next + 2;
    }
    std::string lengthText = request.header("Content-Length");
    size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
    while (rest.size() < length) {
      std::string more = peer.readSome();
      // An empty read means nothing more will come; without the break a short body would loop
      // forever.
      if (more.empty()) break;
      rest += more;
    }
    request.body = rest.substr(0, length);

    MiniResponse response = handler_(request);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\nConnection: close\r\n";
    for (const auto& [k, v] : response.headers) head += k + ": " + v + "\r\n";
    if (response.stream) {
      head += "Transfer-Encoding: chunked\r\n\r\n";
      if (!peer.write(head)) return;
      bool open = true;
      response.stream([&](std::string_view chunk) {
        // A chunk of size zero would mark the end of the body, so empty writes are skipped and
        // only report whether the connection still works.
        if (!open || chunk.empty()) return open;
        char size[32];
        // Sizes are hexadecimal: 26 bytes are announced as "1a".
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        open = peer.write(size) && peer.write(chunk) && peer.write("\r\n");
        return open;
      });
      if (open) peer.write("0\r\n\r\n");
    } else {
      head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n";
      if (!peer.write(head)) return;
      // A HEAD answer states the length but must not carry the body.
      if (request.method != "HEAD") peer.write(response.body);
    }
  }

  // Must stay before the listener: it is then ready when the first connection arrives and is
  // destroyed after the listener.
  Handler handler_;
  LoopbackListener listener_;
};

}  // namespace platform_test
