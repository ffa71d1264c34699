// Other systems have no Windows routing table: every read and write fails, no command runs.
#include "plugin/hidden_process.h"
#include "plugin/route_table.h"

namespace quorvel {
namespace {

constexpr uint32_t kNotSupported = 50;

// Holds no state and answers at once. NetworkRoutes meets these answers as ordinary failures: it
// logs a warning and returns an empty table, interface index 0 or an unusable route, so its
// callers need no special case for this system.
class UnsupportedRouteTable final : public RouteTable {
 public:
  TableRead<Ipv4ForwardRow> ReadIpv4ForwardTable() override { return Unsupported<Ipv4ForwardRow>(); }
  TableRead<AdapterEntry> ReadIpv4Adapters(bool) override { return Unsupported<AdapterEntry>(); }
  TableRead<TcpConnectionRow> ReadTcpConnections() override { return Unsupported<TcpConnectionRow>(); }
  uint32_t CreateIpv4Route(const Ipv4ForwardRow&) override { return kNotSupported; }
  uint32_t DeleteIpv4Route(const Ipv4ForwardRow&) override { return kNotSupported; }
  uint32_t CreateIpv4HostRoute(uint32_t, uint32_t, uint32_t) override { return kNotSupported; }
  uint32_t CreateIpv6DefaultRoute(uint32_t) override { return kNotSupported; }
  uint32_t DeleteIpv6DefaultRoute(uint32_t) override { return kNotSupported; }

 private:
  // The row list stays empty and the failure is set explicitly, because an empty list alone would
  // read as a successful look at an empty table.
  template <typename Row>
  static TableRead<Row> Unsupported() {
    TableRead<Row> read;
    read.failure = TableRead<Row>::Failure::kSizing;
    read.error = kNotSupported;
    return read;
  }
};

}  // namespace

std::unique_ptr<RouteTable> MakeSystemRouteTable() { return std::make_unique<UnsupportedRouteTable>(); }

CommandOutcome RunHiddenProcess(const std::string&, uint32_t) {
  // `exit_code` keeps its default of 0, so callers must test `started` before they take 0 as
  // success.
  return CommandOutcome{.started = false, .start_error = kNotSupported};
}

}  // namespace quorvel
