// The IP Helper reads and the hidden command runner against the real system calls. Route writes
// are not exercised here: the emulated system accepts or refuses them without a real table, so
// their decisions are covered by the route-table fakes.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/ascii.h"
#include "base/winsock.h"
#include "plugin/hidden_process.h"
#include "plugin/ipv4_address.h"
#include "plugin/network_routes.h"
#include "plugin/route_table.h"
#include "tests/plugin/win32/standin_env.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

// Reads through the real system calls, so the checks hold on any machine with a network stack:
// some route, some adapter, no exact values.
TEST(SystemRouteTable, ReadsTheForwardTableAndAdapters) {
  const auto table = MakeSystemRouteTable();
  const auto routes = table->ReadIpv4ForwardTable();
  ASSERT_TRUE(routes.ok()) << routes.error;
  EXPECT_FALSE(routes.rows.empty());

  // The adapters must come back whether or not prefixes are asked for, so both variants run the
  // same checks.
  for (bool include_prefix : {false, true}) {
    const auto adapters = table->ReadIpv4Adapters(include_prefix);
    ASSERT_TRUE(adapters.ok()) << adapters.error;
    ASSERT_FALSE(adapters.rows.empty());
    // The friendly name is optional per adapter, so one non-empty name among all the rows is
    // enough, while each row must have a non-zero index.
    bool named = false;
    for (const auto& adapter : adapters.rows) {
      EXPECT_NE(adapter.if_index, 0u);
      named = named || (adapter.friendly_name && !adapter.friendly_name->empty());
    }
    EXPECT_TRUE(named);
  }
}

// Compares the route that NetworkRoutes picks with a selection made here from a second, separate
// read of the table. The two agree only if the routing does not change between the reads.
TEST(SystemRouteTable, PhysicalRouteAgreesWithTheTables) {
  NetworkRoutes routes(SystemRoutingEnvironment(),
                       [] {
                         // The returned BypassStateRef refers to these variables after the lambda
                         // has ended, so they are static; plain locals would leave it dangling.
                         static std::mutex mutex;
                         static std::set<uint32_t> set;
                         static uint32_t gateway = 0, index = 0;
                         return BypassStateRef{mutex, set, gateway, index};
                       }());
  EXPECT_EQ(routes.GetInterfaceIndexByAlias("zelt"), 0u);
  const PhysicalRouteInfo info = routes.GetPhysicalDefaultRoute();
  const auto rows = MakeSystemRouteTable()->ReadIpv4ForwardTable().rows;
  // The result is a position in rows, and a negative one means that no row qualified, so it must
  // be checked before it is used as an index.
  const int best = SelectPhysicalDefaultRoute(rows, 0);
  if (best < 0) {
    EXPECT_FALSE(info.usable());
  } else {
    EXPECT_EQ(info.next_hop, rows[best].next_hop);
  }
  if (info.usable()) {
    EXPECT_TRUE(ParseIpv4(info.ipv4).has_value()) << info.ipv4;
    EXPECT_EQ(ActiveNetworkText(info).rfind(std::to_string(info.if_index) + "|" + info.ipv4 + "|", 0), 0u);
  }
}

TEST(SystemRouteTable, MissingTunnelInterfaceIsWaitedForAndNotFound) {
  std::mutex mutex;
  std::set<uint32_t> set;
  uint32_t gateway = 0, index = 0;
  NetworkRoutes routes(SystemRoutingEnvironment(), BypassStateRef{mutex, set, gateway, index});
  EXPECT_EQ(routes.WaitForInterfaceAlias("zelt", std::chrono::milliseconds(10), 3), 0u);
  EXPECT_FALSE(routes.GetIpForwardTableCopy().empty());
}

// One thread can play both ends, because the system completes a loopback connect from the listen
// backlog before accept is called.
TEST(SystemRouteTable, ConnectionTableShowsOurOwnLoopbackConnection) {
  EnsureWinsock();
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int length = sizeof(address);
  // The bind left the port at 0, so the system chose a free one. This call writes it into address,
  // which the connect below then uses.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const uint16_t port = ntohs(address.sin_port);
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  SOCKET accepted = accept(listener, nullptr, nullptr);

  // The table has to be read while both ends are open, since closed sockets would no longer be
  // listed as established.
  const auto connections = MakeSystemRouteTable()->ReadTcpConnections();
  closesocket(accepted);
  closesocket(client);
  closesocket(listener);
  ASSERT_TRUE(connections.ok()) << connections.error;
  bool found = false;
  for (const auto& row : connections.rows) {
    // Only the client's row matches: its remote port is the listener's, while the accepted socket
    // has that port as its local one.
    if (row.state == kTcpStateEstablished && PortFromTableField(row.remote_port) == port &&
        row.remote_address == Ipv4FromOctets(127, 0, 0, 1)) {
      found = true;
      EXPECT_TRUE(IsBypassExcludedAddress(row.remote_address));
    }
  }
  EXPECT_TRUE(found) << "no established connection to 127.0.0.1:" << port;
}

TEST(SystemRouteTable, ImagePathOfThisProcess) {
  const std::string path = ProcessImagePathUtf8(GetCurrentProcessId());
  EXPECT_EQ(ToLowerAscii(std::string(FileNamePart(path))), "plugin_tests.exe") << path;
  EXPECT_EQ(ProcessImagePathUtf8(0xFFFFFFF0u), "");
}

TEST(RunHiddenProcess, ReportsTheExitCode) {
  const CommandOutcome zero = RunHiddenProcess("cmd.exe /c exit 0", 60000);
  EXPECT_TRUE(zero.started);
  EXPECT_EQ(zero.exit_code, 0u);
  EXPECT_FALSE(zero.timed_out);
  const CommandOutcome three = RunHiddenProcess("cmd.exe /c exit 3", 60000);
  EXPECT_TRUE(three.started);
  EXPECT_EQ(three.exit_code, 3u);
  EXPECT_FALSE(three.timed_out);
}

// Matches by image name alone, ignoring case, so a process of that name started by anything else
// on the system counts too.
bool ProcessRunning(const wchar_t* image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is filled in first.
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
    found = _wcsicmp(entry.szExeFile, image) == 0;
  }
  CloseHandle(snapshot);
  return found;
}

// Here cmd.exe is the direct child and ping.exe is started by it, so ending cmd.exe alone would
// leave ping.exe running.
TEST(RunHiddenProcess, HungCommandIsTerminatedWithItsChildren) {
  const auto start = Clock::now();
  const CommandOutcome hung = RunHiddenProcess("cmd.exe /c ping -n 60 127.0.0.1 >nul", 1000);
  const auto elapsed = Clock::now() - start;
  EXPECT_TRUE(hung.started);
  EXPECT_TRUE(hung.timed_out);
  // A command cut off by the time limit has no exit code of its own; timed_out is what tells this
  // value from a real one.
  EXPECT_EQ(hung.exit_code, kStillActive);
  EXPECT_LT(elapsed, std::chrono::seconds(45));  // the command itself would take 60 s
  // The command's own child goes with it.
  EXPECT_TRUE(WaitUntil([] { return !ProcessRunning(L"ping.exe"); }));
}

TEST(RunHiddenProcess, RouteCommandRunnerReportsTheExitCodeToItsCaller) {
  std::mutex mutex;
  std::set<uint32_t> set;
  uint32_t gateway = 0, index = 0;
  NetworkRoutes routes(SystemRoutingEnvironment(), BypassStateRef{mutex, set, gateway, index});
  // Neither command exits with 77, so reading 5 afterwards proves that the runner stored the code
  // even though it returned false.
  uint32_t exit_code = 77;
  EXPECT_FALSE(routes.RunHiddenCommand("cmd.exe /c exit 5", &exit_code, 60000));
  EXPECT_EQ(exit_code, 5u);
  EXPECT_TRUE(routes.RunHiddenCommand("cmd.exe /c exit 0", &exit_code, 60000));
  EXPECT_EQ(exit_code, 0u);
}

// Counting from 0 to 1 in steps of 0 never reaches the end, so cmd.exe itself loops without
// starting a child, and only the 500 ms limit ends it.
TEST(RunHiddenProcess, LoopingCommandIsTerminated) {
  const CommandOutcome hung = RunHiddenProcess("cmd.exe /c for /l %i in (0,0,1) do rem", 500);
  EXPECT_TRUE(hung.timed_out);
  EXPECT_EQ(hung.exit_code, kStillActive);
}

}  // namespace
}  // namespace quorvel
