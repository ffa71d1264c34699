// The home tab with 1,000 servers against the same tab with 20: one frame (build, layout, paint)
// after a scroll, at the same window size, both measured in one run; then one re-order of the
// 1,000 servers after a batch of latencies has arrived.
//   home_tab_benchmark [frames]   (default 200 frames per list)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lib/main.h"
#include "lib/providers/xray_provider.h"
#include "lib/screens/home_screen.h"
#include "lib/screens/home_server_order.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "toolkit/testing/widget_tester.h"

namespace {

using namespace app;
using Clock = std::chrono::steady_clock;

const char* const kFlags[] = {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1",
                              "\xF0\x9F\x87\xAB\xF0\x9F\x87\xAE", "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7",
                              "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"};
const char* const kProtocols[] = {"vless", "vmess", "trojan", "shadowsocks"};

std::string addressOf(int i) { return "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }

// The application on the home tab with `count` servers whose latencies are all measured.
class HomeTab {
 public:
  explicit HomeTab(int count) {
    std::vector<std::string> links;
    for (int i = 0; i < count; ++i) {
      const std::string remark = std::string(kFlags[i % 6]) + " Server " + std::to_string(i + 1);
      links.push_back(fixtures::shareLinkOf(kProtocols[i % 4], remark, addressOf(i), 8388 + i));
      world.tcp->latencies[addressOf(i)] = 20 + (i * 37) % 400;
    }
    fixtures::seedActiveSubscription(world, links, "Benchmark");
    started = app::main(world.environment());
    // Start-up, the background refresh and the first measurement of every server, on virtual time
    // (about a second a server).
    tester.loop().runUntilIdle();
    tester.pumpAndSettle();
    for (int second = 0; second < 2 * count + 60 && measured() < count; ++second) tester.pump(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  int measured() {
    XrayProvider& provider = xray();
    const std::vector<ProtocolConfigPtr> servers = subscriptionServersOf(provider);
    return int(std::count_if(servers.begin(), servers.end(), [&](const ProtocolConfigPtr& s) {
      return provider.getCachedLatency(s->id()).has_value();
    }));
  }
  ~HomeTab() {
    tester.binding().runApp(toolkit::SizedBox());
    tester.binding().drawFrame();
    tester.loop().runUntilIdle();
  }

  XrayProvider& xray() {
    return tester.element(toolkit::find::byType<HomeScreen>()).read<XrayProvider>();
  }
  // One wheel step over the grid and the frame it causes.
  double scrollFrameMicros(double delta) {
    const auto begin = Clock::now();
    tester.scrollWheel(toolkit::find::byKey(toolkit::Key("home-scroll")), {0, delta});
    tester.pump();
    return std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
  }

  fixtures::FixtureWorld world;
  toolkit::WidgetTester tester{{1000, 700}};
  toolkit::Future<void> started;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Frames after alternating wheel steps down and up over the same rows.
std::vector<double> scrollFrames(HomeTab& tab, int frames) {
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) times.push_back(tab.scrollFrameMicros(i % 2 == 0 ? 300 : -300));
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  HomeTab small(20);
  HomeTab large(1000);
  // Past the hero column into the grid, the same distance in both.
  for (int i = 0; i < 3; ++i) {
    small.scrollFrameMicros(300);
    large.scrollFrameMicros(300);
  }
  // Interleaved, so that both see the same state of the machine.
  std::vector<double> smallTimes, largeTimes;
  for (int round = 0; round < 10; ++round) {
    for (double t : scrollFrames(small, frames / 10)) smallTimes.push_back(t);
    for (double t : scrollFrames(large, frames / 10)) largeTimes.push_back(t);
  }
  const double smallFrame = median(smallTimes);
  const double largeFrame = median(largeTimes);
  std::printf("frame after a scroll, 20 servers:    %8.1f us (median of %zu)\n", smallFrame, smallTimes.size());
  std::printf("frame after a scroll, 1,000 servers: %8.1f us (median of %zu)\n", largeFrame, largeTimes.size());
  std::printf("ratio 1,000 / 20: %.2fx (aim: within 1.3x)\n", largeFrame / smallFrame);

  // A latency batch arrives: the order of all 1,000 servers is worked out again.
  XrayProvider& xray = large.xray();
  const std::string& id = *xray.activeSubscriptionId();
  std::vector<ProtocolConfigPtr> servers = subscriptionServersOf(xray);
  std::printf("measured servers: %d of %zu\n", large.measured(), servers.size());
  std::vector<double> orderTimes;
  for (int i = 0; i < 50; ++i) {
    const auto begin = Clock::now();
    std::vector<ProtocolConfigPtr> order = homeDisplayOrder(xray, servers, HomeSortMode::ping);
    orderTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    if (order.size() != servers.size()) return 1;
  }
  std::printf("re-order of 1,000 servers: %8.1f us (median of %zu)\n", median(orderTimes), orderTimes.size());
  // The whole body after a notification (a server starred): order, build, layout, paint.
  std::vector<double> rebuildTimes;
  for (int i = 0; i < 50; ++i) {
    const auto begin = Clock::now();
    toolkit::unawaited(xray.toggleFavoriteServer(id, servers[size_t(i) % servers.size()]->remark()));
    large.tester.pump();
    rebuildTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  std::printf("frame after a notification (a star), 1,000 servers: %8.1f us (median of %zu)\n", median(rebuildTimes),
              rebuildTimes.size());
  return 0;
}
