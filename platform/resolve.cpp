/*
 * Bounds getaddrinfo, which cannot be cancelled, by running it on a detached thread and waiting
 * for its answer on a condition variable. Both threads share one Lookup: the worker fills it under
 * the mutex and signals, and the caller copies the addresses out or throws.
 */
#include "platform/resolve.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/socket.h"
#include "toolkit/async/detached_thread.h"

namespace platform {
namespace {

// Held by shared_ptr on both sides, since a caller that gives up leaves while the worker may still
// be inside getaddrinfo. The _any condition variable is needed for waiting with a stop token.
struct Lookup {
  std::mutex mutex;
  std::condition_variable_any done;
  bool finished = false;
  int error = 0;
  std::vector<ResolvedAddress> addresses;
};

void runLookup(const std::shared_ptr<Lookup>& lookup, const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result);
  std::vector<ResolvedAddress> found;
  if (rc == 0) {
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
      if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
      auto* bytes = reinterpret_cast<const uint8_t*>(ai->ai_addr);
      found.push_back({ai->ai_family, std::vector<uint8_t>(bytes, bytes + ai->ai_addrlen)});
    }
    freeaddrinfo(result);
  }
  std::lock_guard lock(lookup->mutex);
  lookup->finished = true;
  lookup->error = rc;
  lookup->addresses = std::move(found);
  lookup->done.notify_all();
}

}  // namespace

std::vector<ResolvedAddress> resolveTcp(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                                        const std::stop_token& stop) {
  auto lookup = std::make_shared<Lookup>();
  // host is captured by copy, because the caller's string may be gone before the lookup ends.
  toolkit::startDetachedThread([lookup, host, port] { runLookup(lookup, host, port); });
  std::unique_lock lock(lookup->mutex);
  // False means that no answer came, through either a stop or the time-out; the token tells which.
  if (!lookup->done.wait_for(lock, stop, timeout, [&] { return lookup->finished; })) {
    if (stop.stop_requested()) throw SocketException(SocketException::Kind::Closed, "name resolution given up");
    throw SocketException(SocketException::Kind::Timeout, "name resolution timed out");
  }
  // A lookup that succeeds but yields no IPv4 or IPv6 address also fails here, with error 0.
  if (lookup->error != 0 || lookup->addresses.empty())
    throw SocketException(SocketException::Kind::Resolve, "host name not resolved (error " + std::to_string(lookup->error) + ")");
  return lookup->addresses;
}

}  // namespace platform
