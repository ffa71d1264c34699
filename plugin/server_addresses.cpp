/*
 * Turns a host into IPv4 texts: a literal address returns before the resolver is asked, and a name
 * goes through getaddrinfo, whose answers are copied out before the list is freed.
 */
#include "plugin/server_addresses.h"

#include <cstring>

#include "plugin/ipv4_address.h"
#include "plugin/physical_network.h"
#include "plugin/winsock.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace quorvel {

std::vector<std::string> ResolveServerAddresses(const std::string& host, RouteLog& log) {
  if (host.empty()) return {};
  // Winsock must be started before getaddrinfo can work on Windows.
  EnsurePluginWinsock();
  if (ParseIpv4(host)) return {host};

  // No socket type is set, so one address may be listed once per type; SortedUniqueAddresses folds
  // the repeats.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* answers = nullptr;
  const int result = getaddrinfo(host.c_str(), nullptr, &hints, &answers);
  if (result != 0) {
    log.Warn("GetAddrInfo failed for host " + host + " err=" + std::to_string(result));
    return {};
  }
  std::vector<std::string> found;
  for (const addrinfo* a = answers; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    uint32_t address = 0;
    // Copied without swapping, so the value stays in network byte order.
    std::memcpy(&address, &in->sin_addr, sizeof(address));
    found.push_back(FormatIpv4(address));
  }
  freeaddrinfo(answers);
  return SortedUniqueAddresses(std::move(found));
}

}  // namespace quorvel
