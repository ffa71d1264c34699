/*
 * Checks the tunnel by speaking SOCKS5 over a plain TCP connection to the local inbound and then
 * sending a small HTTP request through it. probeTunnel takes the hosts one after another and turns
 * a failed exchange into a log line, while probeHost runs one exchange in strict write-then-read
 * steps. SocketReader supplies those steps with whole pieces, since a TCP read may bring fewer or
 * more bytes than a step needs.
 */
#include "lib/engine/tunnel_probe.h"

#include <chrono>
#include <stdexcept>
#include <string_view>

#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"
#include "quorvel/build_settings.h"
#include "toolkit/async/timer.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The exchange's own timer closes the connection when it runs out; these only bound a single
// read or write beyond it.
constexpr size_t kReadChunk = 4096;
constexpr toolkit::Duration kReadLimit = 10min;
constexpr toolkit::Duration kWriteLimit = 30s;

constexpr const char* kFallbackProbeHosts[] = {"connectivitycheck.gstatic.com", "cp.cloudflare.com"};

class ProbeConnectionClosed : public std::runtime_error {
 public:
  ProbeConnectionClosed() : std::runtime_error("SocketException: Probe connection closed") {}
};

// Hands out exactly the bytes asked for, waiting for more to arrive; fails once the connection
// ended before they did, with the read's own failure when one ended it.
class SocketReader {
 public:
  explicit SocketReader(std::shared_ptr<platform::TcpConnection> stream) : stream_(std::move(stream)) {}

  toolkit::Future<std::string> read(size_t count) {
    // The end or failure of the stream is looked at only while the buffer is short, so bytes that
    // arrived before it are still handed out. With 7 bytes waiting, read(5) leaves 2 for the next
    // call.
    while (buffer_.size() < count) {
      if (failure_) std::rethrow_exception(failure_);
      if (closed_) throw ProbeConnectionClosed();
      std::string chunk;
      try {
        chunk = co_await stream_->read(kReadChunk, kReadLimit);
      } catch (...) {
        // Kept and rethrown at the top of the loop, so a later read that runs short fails the same
        // way without using the stream again.
        failure_ = std::current_exception();
        continue;
      }
      if (chunk.empty()) {
        closed_ = true;
      } else {
        buffer_ += chunk;
      }
    }
    std::string taken = buffer_.substr(0, count);
    buffer_.erase(0, count);
    co_return taken;
  }

 private:
  std::shared_ptr<platform::TcpConnection> stream_;
  std::string buffer_;
  bool closed_ = false;
  std::exception_ptr failure_;
};

// The lengths are spelled out because these texts hold zero bytes, at which a plain C string would
// end. The greeting offers version 5 with a single method, no authentication.
const std::string kGreeting("\x05\x01\x00", 3);
const std::string kGreetingAccepted("\x05\x00", 2);
const std::string kConnectByName("\x05\x01\x00\x03", 4);
const std::string kPort80("\x00\x50", 2);

}  // namespace

std::vector<std::string> defaultProbeHosts() {
  std::vector<std::string> hosts;
  for (const auto& part : split(quorvel::build_settings::kProbeHosts, ';')) {
    auto host = trimAscii(part);
    if (!host.empty()) hosts.push_back(host);
  }
  // A setting of nothing but separators and blanks counts as unset too.
  if (hosts.empty()) hosts.assign(std::begin(kFallbackProbeHosts), std::end(kFallbackProbeHosts));
  return hosts;
}

TunnelProbe::TunnelProbe(std::shared_ptr<platform::TcpConnector> tcp, TunnelProbeSettings settings)
    : tcp_(std::move(tcp)), settings_(std::move(settings)) {}

toolkit::Future<bool> TunnelProbe::probeTunnel() {
  auto hosts = settings_.hosts;
  for (const auto& host : hosts) {
    try {
      // An exchange that ends in false moves on to the next host without a log line; only a thrown
      // failure is logged.
      if (co_await probeHost(host)) co_return true;
    } catch (...) {
      appLog("Probing the tunnel through " + host + " failed: " + describeError(std::current_exception()));
    }
  }
  co_return false;
}

toolkit::Future<bool> TunnelProbe::probeHost(std::string host) {
  auto tcp = tcp_;
  auto settings = settings_;
  std::shared_ptr<platform::TcpConnection> stream =
      co_await tcp->connect(settings.socksHost, settings.socksPort, settings.connectTimeout);
  SocketReader reader(stream);
  auto deadline = toolkit::Timer::oneShot(settings.exchangeTimeout, [stream] { stream->close(); });
  bool result = false;
  std::exception_ptr failure;
  try {
    // The loop runs once: a break leaves the result false but still passes through the timer and
    // connection cleanup below.
    do {
      co_await stream->write(kGreeting, kWriteLimit);
      std::string greeting = co_await reader.read(2);
      if (greeting != kGreetingAccepted) break;

      std::string request = kConnectByName;
      request += static_cast<char>(host.size() & 0xFF);
      request += host;
      request += kPort80;
      co_await stream->write(request, kWriteLimit);

      // Five bytes are the four fixed ones and the first of the address. What remains is the
      // address and a two-byte port less that byte: IPv4 4 + 2 - 1 = 5, IPv6 16 + 2 - 1 = 17. For
      // a name the fifth byte is its length, so a 9-byte name leaves 11.
      std::string reply = co_await reader.read(5);
      if (static_cast<unsigned char>(reply[1]) != 0x00) break;
      size_t rest = 0;
      switch (static_cast<unsigned char>(reply[3])) {
        case 0x01: rest = 5; break;
        case 0x04: rest = 17; break;
        case 0x03: rest = static_cast<unsigned char>(reply[4]) + 2; break;
        default: rest = 0;
      }
      if (rest == 0) break;
      // The content is not needed, but it must be taken out of the buffer, or the status read
      // below would see address bytes instead of "HTTP/".
      co_await reader.read(rest);

      co_await stream->write("GET /generate_204 HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n", kWriteLimit);
      std::string status = co_await reader.read(5);
      result = status == "HTTP/";
    } while (false);
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure is held back until the timer is cancelled and the connection closed, so both
  // happen on success and failure alike.
  deadline.cancel();
  stream->close();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace app
