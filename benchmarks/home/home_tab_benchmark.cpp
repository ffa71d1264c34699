// The home tab with 1,000 servers against the same tab with 20: one frame (build, layout, paint)
// after a scroll, at the same window size, both measured in one run; then one re-order of the
// 1,000 servers after a batch of latencies has arrived, and the frame after a notification in both
// (a star, which changes the order, and a selection, which does not).
//   home_tab_benchmark [frames]   (default 200 frames per list)
// Both tabs scroll between the same two offsets, chosen so that the 20 servers still fill the
// window and its cache margin: both then build, lay out and paint the same tiles, and what is
// left of the difference is work that grows with the list. Flags are served, as a user sees them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/main.h"
#include "lib/providers/xray_provider.h"
#include "lib/screens/home_screen.h"
#include "lib/screens/home_server_order.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "toolkit/rendering/render_viewport.h"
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
    std::vector<std::string> links, remarks;
    for (int i = 0; i < count; ++i) {
      const std::string remark = std::string(kFlags[i % 6]) + " Server " + std::to_string(i + 1);
      remarks.push_back(remark);
      links.push_back(fixtures::shareLinkOf(kProtocols[i % 4], remark, addressOf(i), 8388 + i));
      world.tcp->latencies[addressOf(i)] = 20 + (i * 37) % 400;
    }
    fixtures::seedActiveSubscription(world, links, "Benchmark");
    fixtures::serveFlagImages(world, remarks);
    started = app::main(world.environment());
    // Start-up, the background refresh and the first measurement of every server, on virtual time
    // (about a second a server).
    tester.loop().runUntilIdle();
    tester.pumpAndSettle();
    for (int second = 0; second < 2 * count + 60 && measured() < count; ++second) tester.pump(std::chrono::seconds(1));
    tester.pumpAndSettle();
    wheelAt = tester.centerOf(toolkit::find::byKey(toolkit::Key("home-scroll")));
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
    tester.scrollWheelAt(wheelAt, {0, delta});
    tester.pump();
    return std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
  }

  // Where the grid stands: its scroll offset and the tiles it has built.
  struct Placement {
    double offset = -1;
    std::pair<int, int> tiles{-1, -1};
    bool operator==(const Placement&) const = default;
  };
  Placement placement() {
    Placement at;
    for (toolkit::Element* e : tester.findAll(toolkit::find::byWidgetPredicate([](const toolkit::Widget&) { return true; }))) {
      if (auto* viewport = dynamic_cast<toolkit::RenderViewport*>(e->renderObject())) at.offset = viewport->offset;
      if (auto* grid = dynamic_cast<toolkit::RenderSliverGrid*>(e->renderObject())) at.tiles = grid->builtRange();
    }
    return at;
  }

  fixtures::FixtureWorld world;
  toolkit::Offset wheelAt;
  toolkit::WidgetTester tester{{1000, 700}};
  toolkit::Future<void> started;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

constexpr double kStep = 300;

// Frames after alternating wheel steps down and up over the same rows (an even count: each
// round ends where it began).
std::vector<double> scrollFrames(HomeTab& tab, int frames) {
  std::vector<double> times;
  for (int i = 0; i < frames + frames % 2; ++i) times.push_back(tab.scrollFrameMicros(i % 2 == 0 ? kStep : -kStep));
  return times;
}

// Frames after a notification of the provider, `change` making it (given the frame's number).
std::vector<double> notificationFrames(HomeTab& tab, int frames, const std::function<void(XrayProvider&, int)>& change) {
  XrayProvider& xray = tab.xray();
  std::vector<double> times;
  for (int i = 0; i < frames + frames % 2; ++i) {
    const auto begin = Clock::now();
    change(xray, i);
    tab.tester.pump();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  return times;
}

// A server's star set and cleared in turn: the order changes.
std::vector<double> starFrames(HomeTab& tab, int frames) {
  const std::string remark = subscriptionServersOf(tab.xray()).at(1)->remark();
  return notificationFrames(tab, frames, [remark](XrayProvider& xray, int) {
    toolkit::unawaited(xray.toggleFavoriteServer(*xray.activeSubscriptionId(), remark));
  });
}

// One of two servers selected in turn: the order stays.
std::vector<double> selectionFrames(HomeTab& tab, int frames) {
  const std::vector<ProtocolConfigPtr> servers = subscriptionServersOf(tab.xray());
  return notificationFrames(tab, frames,
                            [servers](XrayProvider& xray, int i) { xray.setSelectedConfig(servers.at(size_t(i % 2))); });
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  HomeTab small(20);
  HomeTab large(1000);
  // Into the grid, the same distance in both, then a round of frames that is not counted.
  small.scrollFrameMicros(kStep);
  large.scrollFrameMicros(kStep);
  scrollFrames(small, 20);
  scrollFrames(large, 20);
  // The two offsets of the measured frames show the same tiles in both.
  for (const double step : {0.0, kStep, -kStep}) {
    if (step != 0) {
      small.scrollFrameMicros(step);
      large.scrollFrameMicros(step);
    }
    const HomeTab::Placement a = small.placement(), b = large.placement();
    if (!(a == b) || (a.offset != kStep && a.offset != 2 * kStep)) {
      std::fprintf(stderr, "the tabs stand apart: offsets %.0f / %.0f, tiles %d-%d / %d-%d\n", a.offset, b.offset,
                   a.tiles.first, a.tiles.second, b.tiles.first, b.tiles.second);
      return 1;
    }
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
  // The whole body after a notification: order, build, layout, paint.
  for (const auto& [what, frameOf] : {std::pair{"a star", &starFrames}, std::pair{"a selection", &selectionFrames}}) {
    std::vector<double> smallNotified, largeNotified;
    for (int round = 0; round < 10; ++round) {
      for (double t : frameOf(small, 10)) smallNotified.push_back(t);
      for (double t : frameOf(large, 10)) largeNotified.push_back(t);
    }
    std::printf("frame after a notification (%s), 20 servers:    %8.1f us (median of %zu)\n", what,
                median(smallNotified), smallNotified.size());
    std::printf("frame after a notification (%s), 1,000 servers: %8.1f us (median of %zu)\n", what,
                median(largeNotified), largeNotified.size());
  }
  return 0;
}
