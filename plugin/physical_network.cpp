/*
 * Pure helpers over values already read: they choose the default route outside the tunnel, turn
 * its record into text and tidy address lists, without touching the system.
 */
#include "plugin/physical_network.h"

#include <algorithm>

namespace quorvel {

std::string ActiveNetworkText(const PhysicalRouteInfo& info) {
  if (!info.usable()) return "";
  return std::to_string(info.if_index) + "|" + info.ipv4 + "|" + std::to_string(info.next_hop);
}

int SelectPhysicalDefaultRoute(const std::vector<Ipv4ForwardRow>& rows, uint32_t tun_index) {
  int best = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Ipv4ForwardRow& row = rows[i];
    if (row.destination != 0 || row.mask != 0) continue;
    if (tun_index != 0 && row.if_index == tun_index) continue;
    // Metrics 35, 25, 25 give index 1, since an equal metric does not replace the earlier row.
    if (best < 0 || row.metric1 < rows[best].metric1) best = static_cast<int>(i);
  }
  return best;
}

std::vector<std::string> SortedUniqueAddresses(std::vector<std::string> addresses) {
  std::sort(addresses.begin(), addresses.end());
  // std::unique drops adjacent duplicates only, hence the sort first.
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  return addresses;
}

}  // namespace quorvel
