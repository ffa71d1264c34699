// The physical default route (the one that does not run through the tunnel) and its adapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/route_table.h"

namespace quorvel {

struct PhysicalRouteInfo {
  std::string adapter_name;  // UTF-8 friendly name, "" when unknown
  std::string ipv4;          // the adapter's first IPv4 unicast address, dotted
  uint32_t if_index = 0;     // 0 when the adapter was not found
  uint32_t next_hop = 0;     // network byte order, as the routing table holds it

  bool usable() const { return if_index != 0 && !ipv4.empty(); }
};

// One look at the adapter and route tables.
struct PhysicalNetwork {
  PhysicalRouteInfo route;
  // False only when the routing table was read and holds no default route outside the tunnel:
  // the machine has no network to carry a connection.
  bool present = true;
};

// The answer of "getActiveNetwork": "index|ip|nexthop" (the next hop as the table's 32-bit value
// in decimal), or "" when the record is not usable.
std::string ActiveNetworkText(const PhysicalRouteInfo& info);

// Index of the best default route (smallest metric 1, first in table order among equals) not on
// the tunnel interface tun_index (0: no tunnel); -1 when there is none.
int SelectPhysicalDefaultRoute(const std::vector<Ipv4ForwardRow>& rows, uint32_t tun_index);

// Sorted (as text) without duplicates.
std::vector<std::string> SortedUniqueAddresses(std::vector<std::string> addresses);

}  // namespace quorvel
