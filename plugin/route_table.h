// The machine's IPv4/IPv6 routing state as the routing code sees it: table reads and the calls
// that create and delete routes. The Windows implementation uses IP Helper; tests use fakes.
// Addresses are 32-bit values in network byte order (see ipv4_address.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// System result codes the routing code tells apart.
inline constexpr uint32_t kResultOk = 0;
inline constexpr uint32_t kErrorBufferOverflow = 111;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorNotFound = 1168;
inline constexpr uint32_t kErrorObjectAlreadyExists = 5010;
inline constexpr uint32_t kStillActive = 259;

// One row of the IPv4 forward table, field for field.
struct Ipv4ForwardRow {
  uint32_t destination = 0;
  uint32_t mask = 0;
  uint32_t policy = 0;
  uint32_t next_hop = 0;
  uint32_t if_index = 0;
  uint32_t type = 0;
  uint32_t protocol = 0;
  uint32_t age = 0;
  uint32_t next_hop_as = 0;
  uint32_t metric1 = 0;
  uint32_t metric2 = 0;
  uint32_t metric3 = 0;
  uint32_t metric4 = 0;
  uint32_t metric5 = 0;

  friend bool operator==(const Ipv4ForwardRow&, const Ipv4ForwardRow&) = default;
};

// One IPv4 adapter of the adapter list.
struct AdapterEntry {
  uint32_t if_index = 0;
  std::optional<std::string> friendly_name;  // UTF-8; absent when the adapter has none
  std::optional<uint32_t> first_ipv4;        // first IPv4 unicast address
};

// One row of the IPv4 TCP connection table with owning processes.
struct TcpConnectionRow {
  uint32_t state = 0;
  uint32_t local_address = 0;
  uint32_t local_port = 0;   // as the table holds it (see PortFromTableField)
  uint32_t remote_address = 0;
  uint32_t remote_port = 0;  // as the table holds it
  uint32_t owning_pid = 0;
};

inline constexpr uint32_t kTcpStateEstablished = 5;

// A table read: the size query, then the fetch (repeated while the table grew in between).
template <typename Row>
struct TableRead {
  enum class Failure { kNone, kSizing, kFetch };
  Failure failure = Failure::kNone;
  uint32_t error = 0;  // the system's result of the failed stage
  std::vector<Row> rows;

  bool ok() const { return failure == Failure::kNone; }
};

class RouteTable {
 public:
  virtual ~RouteTable() = default;

  virtual TableRead<Ipv4ForwardRow> ReadIpv4ForwardTable() = 0;
  // IPv4 adapters; include_prefix asks the system for the prefix lists too.
  virtual TableRead<AdapterEntry> ReadIpv4Adapters(bool include_prefix) = 0;
  virtual TableRead<TcpConnectionRow> ReadTcpConnections() = 0;

  // Each answers the system's result code.
  virtual uint32_t CreateIpv4Route(const Ipv4ForwardRow& row) = 0;
  virtual uint32_t DeleteIpv4Route(const Ipv4ForwardRow& row) = 0;
  // An IPv4 /32 route through gateway on interface if_index, metric 0 (newer route entry).
  virtual uint32_t CreateIpv4HostRoute(uint32_t destination, uint32_t gateway, uint32_t if_index) = 0;
  // The IPv6 default route ::/0, on-link, on interface if_index, metric 0.
  virtual uint32_t CreateIpv6DefaultRoute(uint32_t if_index) = 0;
  virtual uint32_t DeleteIpv6DefaultRoute(uint32_t if_index) = 0;
};

// The machine's own table (IP Helper on Windows; elsewhere every call fails).
std::unique_ptr<RouteTable> MakeSystemRouteTable();

}  // namespace quorvel
