// The IP Helper implementation of RouteTable.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <cstring>
#include <vector>

#include "base/win32/wide_text.h"
#include "plugin/route_table.h"
#include "plugin/sized_read.h"

namespace quorvel {
namespace {

// Copies field by field without converting, so addresses and masks stay in network byte order, as
// IP Helper stores them.
Ipv4ForwardRow FromSystem(const MIB_IPFORWARDROW& r) {
  return Ipv4ForwardRow{
      .destination = r.dwForwardDest,
      .mask = r.dwForwardMask,
      .policy = r.dwForwardPolicy,
      .next_hop = r.dwForwardNextHop,
      .if_index = r.dwForwardIfIndex,
      .type = static_cast<uint32_t>(r.dwForwardType),
      .protocol = static_cast<uint32_t>(r.dwForwardProto),
      .age = r.dwForwardAge,
      .next_hop_as = r.dwForwardNextHopAS,
      .metric1 = r.dwForwardMetric1,
      .metric2 = r.dwForwardMetric2,
      .metric3 = r.dwForwardMetric3,
      .metric4 = r.dwForwardMetric4,
      .metric5 = r.dwForwardMetric5,
  };
}

// The inverse of FromSystem. The two must cover the same fields, so that a row read from the table
// and passed to DeleteIpv4Route still names the same route.
MIB_IPFORWARDROW ToSystem(const Ipv4ForwardRow& row) {
  MIB_IPFORWARDROW r{};
  r.dwForwardDest = row.destination;
  r.dwForwardMask = row.mask;
  r.dwForwardPolicy = row.policy;
  r.dwForwardNextHop = row.next_hop;
  r.dwForwardIfIndex = row.if_index;
  r.dwForwardType = row.type;
  r.dwForwardProto = row.protocol;
  r.dwForwardAge = row.age;
  r.dwForwardNextHopAS = row.next_hop_as;
  r.dwForwardMetric1 = row.metric1;
  r.dwForwardMetric2 = row.metric2;
  r.dwForwardMetric3 = row.metric3;
  r.dwForwardMetric4 = row.metric4;
  r.dwForwardMetric5 = row.metric5;
  return r;
}

// The value is already in network byte order and is copied byte for byte, so no htonl belongs
// here. The bytes 10, 0, 0, 1 in memory mean 10.0.0.1.
void SetIpv4(SOCKADDR_INET& address, uint32_t value) {
  address.si_family = AF_INET;
  std::memcpy(&address.Ipv4.sin_addr, &value, sizeof(value));
}

// Describes the route ::/0 with an unspecified next hop, that is, straight onto the interface.
// Create and delete both build their row here, so the delete names the route that the create made.
MIB_IPFORWARD_ROW2 Ipv6DefaultRow(uint32_t if_index) {
  MIB_IPFORWARD_ROW2 row;
  InitializeIpForwardEntry(&row);
  row.InterfaceIndex = if_index;
  row.DestinationPrefix.Prefix.si_family = AF_INET6;
  row.DestinationPrefix.PrefixLength = 0;
  row.NextHop.si_family = AF_INET6;
  // The initialiser leaves a metric that is not valid. 0 adds nothing to the metric of the
  // interface itself.
  row.Metric = 0;
  return row;
}

// Keeps no state, so each call asks the system afresh. Reads return copied rows along with their
// status; the changing methods return the Win32 error code, 0 for success.
class IpHelperRouteTable final : public RouteTable {
 public:
  TableRead<Ipv4ForwardRow> ReadIpv4ForwardTable() override {
    std::vector<unsigned char> buffer;
    // The first argument is the code by which this call says that the buffer is too small; it then
    // writes the size it needs into size.
    auto read = ReadSized<Ipv4ForwardRow>(
        ERROR_INSUFFICIENT_BUFFER,
        [](unsigned char* data, ULONG* size) {
          return static_cast<uint32_t>(GetIpForwardTable(reinterpret_cast<PMIB_IPFORWARDTABLE>(data), size, FALSE));
        },
        buffer);
    if (!read.ok()) return read;
    const auto* table = reinterpret_cast<const MIB_IPFORWARDTABLE*>(buffer.data());
    // The table lies in the local buffer; the rows are copied by value and so outlive it.
    for (DWORD i = 0; i < table->dwNumEntries; ++i) read.rows.push_back(FromSystem(table->table[i]));
    return read;
  }

  TableRead<AdapterEntry> ReadIpv4Adapters(bool include_prefix) override {
    const ULONG flags = include_prefix ? GAA_FLAG_INCLUDE_PREFIX : 0;
    std::vector<unsigned char> buffer;
    // This call reports a small buffer with a different code from the two table reads.
    auto read = ReadSized<AdapterEntry>(
        ERROR_BUFFER_OVERFLOW,
        [flags](unsigned char* data, ULONG* size) {
          return static_cast<uint32_t>(
              GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(data), size));
        },
        buffer);
    if (!read.ok()) return read;
    // The entries and the names and addresses they point to lie in the one buffer, which must not
    // be resized during the walk.
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
      AdapterEntry entry;
      entry.if_index = a->IfIndex;
      if (a->FriendlyName != nullptr) entry.friendly_name = Utf8FromUtf16(a->FriendlyName);
      for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
        const sockaddr* address = u->Address.lpSockaddr;
        if (address == nullptr || address->sa_family != AF_INET) continue;
        uint32_t value = 0;
        std::memcpy(&value, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, sizeof(value));
        entry.first_ipv4 = value;
        break;
      }
      read.rows.push_back(std::move(entry));
    }
    return read;
  }

  TableRead<TcpConnectionRow> ReadTcpConnections() override {
    std::vector<unsigned char> buffer;
    auto read = ReadSized<TcpConnectionRow>(
        ERROR_INSUFFICIENT_BUFFER,
        [](unsigned char* data, ULONG* size) {
          DWORD dsize = *size;
          const auto result = static_cast<uint32_t>(
              GetExtendedTcpTable(data, &dsize, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0));
          *size = dsize;
          return result;
        },
        buffer);
    if (!read.ok()) return read;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& r = table->table[i];
      // Ports stay in network byte order as well: port 443 is 0x01BB and reads here as 0xBB01, or
      // 47873, until it is swapped.
      read.rows.push_back(TcpConnectionRow{.state = r.dwState,
                                           .local_address = r.dwLocalAddr,
                                           .local_port = r.dwLocalPort,
                                           .remote_address = r.dwRemoteAddr,
                                           .remote_port = r.dwRemotePort,
                                           .owning_pid = r.dwOwningPid});
    }
    return read;
  }

  uint32_t CreateIpv4Route(const Ipv4ForwardRow& row) override {
    MIB_IPFORWARDROW r = ToSystem(row);
    return CreateIpForwardEntry(&r);
  }

  // Takes the whole row because a destination alone does not name one route: two interfaces can
  // each have a default route.
  uint32_t DeleteIpv4Route(const Ipv4ForwardRow& row) override {
    MIB_IPFORWARDROW r = ToSystem(row);
    return DeleteIpForwardEntry(&r);
  }

  uint32_t CreateIpv4HostRoute(uint32_t destination, uint32_t gateway, uint32_t if_index) override {
    MIB_IPFORWARD_ROW2 row;
    InitializeIpForwardEntry(&row);
    row.InterfaceIndex = if_index;
    SetIpv4(row.DestinationPrefix.Prefix, destination);
    // A prefix of 32 bits matches the one address. The longest matching prefix wins, so its
    // traffic takes this gateway even when a default route points elsewhere.
    row.DestinationPrefix.PrefixLength = 32;
    SetIpv4(row.NextHop, gateway);
    row.Metric = 0;
    return CreateIpForwardEntry2(&row);
  }

  uint32_t CreateIpv6DefaultRoute(uint32_t if_index) override {
    MIB_IPFORWARD_ROW2 row = Ipv6DefaultRow(if_index);
    return CreateIpForwardEntry2(&row);
  }

  uint32_t DeleteIpv6DefaultRoute(uint32_t if_index) override {
    MIB_IPFORWARD_ROW2 row = Ipv6DefaultRow(if_index);
    return DeleteIpForwardEntry2(&row);
  }
};

}  // namespace

std::unique_ptr<RouteTable> MakeSystemRouteTable() { return std::make_unique<IpHelperRouteTable>(); }

}  // namespace quorvel
