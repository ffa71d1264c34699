// Fakes of the routing seams: an in-memory routing table and a recording log.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plugin/ipv4_address.h"
#include "plugin/network_routes.h"
#include "plugin/route_log.h"
#include "plugin/route_table.h"

namespace quorvel::testing {

inline uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return Ipv4FromOctets(a, b, c, d); }

// The port field of a connection row for port (network order in its first two bytes).
inline uint32_t PortField(uint16_t port) {
  // The high byte goes first: port 10808 is 0x2A38, so the octets are 42, 56, 0, 0.
  return Ipv4FromOctets(static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port & 0xFF), 0, 0);
}

// Only these three fields are set. The destination keeps the value a new row starts with, so the
// helper relies on that value standing for the default route.
inline Ipv4ForwardRow DefaultRoute(uint32_t if_index, uint32_t next_hop, uint32_t metric) {
  Ipv4ForwardRow row;
  row.if_index = if_index;
  row.next_hop = next_hop;
  row.metric1 = metric;
  return row;
}

class RecordingLog final : public RouteLog {
 public:
  void Write(Level level, const std::string& text) override { lines.emplace_back(level, text); }

  // Level and text must both match in full; a part of a line does not count.
  bool Has(Level level, const std::string& text) const {
    for (const auto& [l, t] : lines) {
      if (l == level && t == text) return true;
    }
    return false;
  }
  bool HasText(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.second == text) return true;
    }
    return false;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.second);
    return texts;
  }

  std::vector<std::pair<Level, std::string>> lines;
};

// An in-memory table that tests steer through its public fields. Forward rows are live, so a
// successful create or delete shows in the next read, while host routes and IPv6 calls are only
// recorded and never appear in rows.
class FakeRouteTable final : public RouteTable {
 public:
  TableRead<Ipv4ForwardRow> ReadIpv4ForwardTable() override {
    ++forward_reads;
    // The failure field doubles as the template of the result: while it is ok it is filled with
    // the rows, otherwise it is returned as it stands. The read is counted either way.
    TableRead<Ipv4ForwardRow> read = forward_failure;
    if (read.ok()) read.rows = rows;
    return read;
  }
  TableRead<AdapterEntry> ReadIpv4Adapters(bool include_prefix) override {
    ++adapter_reads;
    // The flag picks which failure applies, so a test can make reads with prefixes fail while
    // those without still work, or the reverse.
    TableRead<AdapterEntry> read = include_prefix ? adapter_failure : alias_failure;
    if (!read.ok()) return read;
    for (const auto& adapter : adapters) {
      // The counter has already gone up for this read, so with tun_missing_reads at 2 the adapter
      // is hidden on reads 1 and 2 and appears on read 3. Failed reads and reads of both kinds
      // count.
      if (adapter.if_index == tun_index && adapter_reads <= tun_missing_reads) continue;
      read.rows.push_back(adapter);
    }
    return read;
  }
  TableRead<TcpConnectionRow> ReadTcpConnections() override {
    TableRead<TcpConnectionRow> read = tcp_failure;
    if (read.ok()) read.rows = connections;
    return read;
  }

  uint32_t CreateIpv4Route(const Ipv4ForwardRow& row) override {
    // Refused attempts are recorded too; only a successful one adds the row to the table.
    created.push_back(row);
    if (create_result == kResultOk) rows.push_back(row);
    return create_result;
  }
  uint32_t DeleteIpv4Route(const Ipv4ForwardRow& row) override {
    deleted.push_back(row);
    // Results are looked up by destination alone, so routes to the same destination through
    // different gateways share one.
    const auto it = delete_results.find(row.destination);
    const uint32_t result = it == delete_results.end() ? kResultOk : it->second;
    // Removes every equal row. A row that is not in the table still answers kResultOk unless a
    // result is set for its destination.
    if (result == kResultOk) std::erase(rows, row);
    return result;
  }
  uint32_t CreateIpv4HostRoute(uint32_t destination, uint32_t gateway, uint32_t if_index) override {
    host_routes.push_back({destination, gateway, if_index});
    const auto it = host_results.find(destination);
    return it == host_results.end() ? kResultOk : it->second;
  }
  uint32_t CreateIpv6DefaultRoute(uint32_t if_index) override {
    // Adds and deletes go into one list so that their order can be checked; both return the same
    // ipv6_result.
    ipv6_calls.push_back("add " + std::to_string(if_index));
    return ipv6_result;
  }
  uint32_t DeleteIpv6DefaultRoute(uint32_t if_index) override {
    ipv6_calls.push_back("delete " + std::to_string(if_index));
    return ipv6_result;
  }

  // The TUN adapter (by index) is absent from the first tun_missing_reads adapter reads.
  void AddTun(uint32_t index, int missing_reads = 0) {
    tun_index = index;
    // This is compared with the total of adapter reads, not with those after this call, so reads
    // already made use up part of it.
    tun_missing_reads = missing_reads;
    adapters.push_back({.if_index = index, .friendly_name = "zelt", .first_ipv4 = Ip(198, 18, 0, 1)});
  }

  std::vector<Ipv4ForwardRow> rows;
  std::vector<AdapterEntry> adapters;
  std::vector<TcpConnectionRow> connections;
  TableRead<Ipv4ForwardRow> forward_failure;
  TableRead<AdapterEntry> adapter_failure;
  TableRead<AdapterEntry> alias_failure;
  TableRead<TcpConnectionRow> tcp_failure;
  uint32_t tun_index = 0;
  int tun_missing_reads = 0;
  int forward_reads = 0;
  int adapter_reads = 0;
  std::chrono::milliseconds read_cost{0};  // what each adapter read costs on the harness's clock

  uint32_t create_result = kResultOk;
  std::map<uint32_t, uint32_t> delete_results;  // by destination
  std::map<uint32_t, uint32_t> host_results;    // by destination
  uint32_t ipv6_result = kResultOk;

  struct HostRoute {
    uint32_t destination, gateway, if_index;
    friend bool operator==(const HostRoute&, const HostRoute&) = default;
  };
  std::vector<Ipv4ForwardRow> created;
  std::vector<Ipv4ForwardRow> deleted;
  std::vector<HostRoute> host_routes;
  std::vector<std::string> ipv6_calls;
};

// A NetworkRoutes over the fakes, with the plugin's bypass state held here.
struct RoutesHarness {
  FakeRouteTable table;
  RecordingLog log;
  std::mutex mutex;
  std::set<uint32_t> bypass_routes;
  uint32_t physical_gateway = 0;
  uint32_t physical_if_index = 0;

  std::vector<std::pair<std::string, uint32_t>> commands;  // command line, time-out
  // By default a command counts as started; a test changes this to play a failed launch.
  CommandOutcome command_outcome{.started = true};
  std::vector<std::chrono::milliseconds> sleeps;
  std::chrono::milliseconds elapsed{0};  // the virtual clock: sleeps plus the reads' cost
  BypassSettings settings;
  const char* settings_error = nullptr;  // the settings read throws this text
  std::map<uint32_t, std::string> images;  // by process id
  std::map<std::string, std::vector<std::string>> resolved;
  // -1 never stops, 0 says stopping from the first question on, and 2 does so once two sleeps were
  // made.
  int stop_after_sleeps = -1;  // the environment says it is stopping after this many sleeps

  // The callbacks keep a pointer to this harness and the result works on its fields, so the
  // harness must outlive the NetworkRoutes and stay where it is. Fields are read at each call, so
  // a test can change them after Make.
  NetworkRoutes Make() {
    RoutingEnvironment env{
        .table = table,
        .log = log,
        .run_hidden_process =
            [this](const std::string& line, uint32_t timeout) {
              commands.emplace_back(line, timeout);
              return command_outcome;
            },
        .sleep =
            [this](std::chrono::milliseconds d) {
              sleeps.push_back(d);
              // No real time passes; only the virtual clock moves on, so waiting loops finish at
              // once. Two sleeps of 100 ms and three adapter reads costing 50 ms each put now at
              // 350 ms.
              elapsed += d;
            },
        .now = [this] { return std::chrono::steady_clock::time_point() + elapsed + table.adapter_reads * table.read_cost; },
        .process_image_path =
            [this](uint32_t pid) {
              const auto it = images.find(pid);
              return it == images.end() ? std::string() : it->second;
            },
        .load_settings =
            [this] {
              // The text is looked at on every load, so a test can let settings load first and
              // fail later.
              if (settings_error) throw std::runtime_error(settings_error);
              return settings;
            },
        .resolve_server =
            [this](const std::string& host) {
              const auto it = resolved.find(host);
              // An unknown host gives an empty list instead of an exception.
              return it == resolved.end() ? std::vector<std::string>() : it->second;
            },
        .stopping = [this] { return stop_after_sleeps >= 0 && static_cast<int>(sleeps.size()) >= stop_after_sleeps; },
    };
    return NetworkRoutes(std::move(env), BypassStateRef{mutex, bypass_routes, physical_gateway, physical_if_index});
  }
};

}  // namespace quorvel::testing
