// Name resolution bounded by a time-out: getaddrinfo runs on a thread of its own so that a slow
// resolver cannot hold the caller past its time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

struct ResolvedAddress {
  int family = 0;  // AF_INET or AF_INET6
  std::vector<uint8_t> sockaddrBytes;
};

// Throws SocketException (Resolve or Timeout; Closed once `stop` is raised: the caller gives up).
std::vector<ResolvedAddress> resolveTcp(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                                        const std::stop_token& stop = {});

}  // namespace platform
