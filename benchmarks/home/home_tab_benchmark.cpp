// The home tab with 1,000 servers against the same tab with 20: one frame (build, layout, paint)
// after a scroll, at the same window size, both measured in one run (one tab after the other);
// then one re-order of the
// 1,000 servers after a batch of latencies has arrived, and the frame after a notification in both:
// a selection and a switch of smart connect, which leave the order as it was, and a star, which
// changes it. Times are the CPU time of the frame's thread (the machine may be shared).
//   home_tab_benchmark [frames]   (default 200 frames per list)
// Both tabs scroll between the same two offsets, chosen so that the 20 servers still fill the
// window and its cache margin: both then build, lay out and paint the same tiles, and what is
// left of the difference is work that grows with the list. Flags are served, as a user sees them.
//
// Instruction counts, which do not depend on the machine's load:
//   valgrind --tool=callgrind --instr-atstart=no home_tab_benchmark 20
// writes one profile per kind of frame and tab (callgrind.out.<pid>.<n>, its description naming
// "<what>, <n> servers"); each holds that many frames (the number given, half of it for the
// frames after a notification), the changes before them not counted.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/engine/xray_provider.h"
#include "lib/ui/app/main.h"
#include "lib/ui/screens/home_screen.h"
#include "lib/ui/screens/home_server_order.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "toolkit/rendering/render_viewport.h"
#include "toolkit/testing/widget_tester.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(label) (void)(label)
#endif

namespace {

using namespace app;

// The CPU time of the calling thread.
struct ThreadClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadClock>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
  }
};
using Clock = ThreadClock;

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
    provider = &tester.element(toolkit::find::byType<HomeScreen>()).read<XrayProvider>();
  }
  int measured() {
    XrayProvider& xray = tester.element(toolkit::find::byType<HomeScreen>()).read<XrayProvider>();
    const std::vector<ProtocolConfigPtr> servers = subscriptionServersOf(xray);
    return int(std::count_if(servers.begin(), servers.end(), [&](const ProtocolConfigPtr& s) {
      return xray.getCachedLatency(s->id()).has_value();
    }));
  }
  ~HomeTab() {
    tester.binding().runApp(toolkit::SizedBox());
    tester.binding().drawFrame();
    tester.loop().runUntilIdle();
  }

  XrayProvider& xray() { return *provider; }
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
  XrayProvider* provider = nullptr;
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
// Only the frame counts: the change and what it started (a preference written) run before it,
// outside the timing and, under callgrind, outside the count.
std::vector<double> notificationFrames(HomeTab& tab, int frames, const std::function<void(XrayProvider&, int)>& change) {
  XrayProvider& xray = tab.xray();
  std::vector<double> times;
  for (int i = 0; i < frames + frames % 2; ++i) {
    CALLGRIND_TOGGLE_COLLECT;
    change(xray, i);
    tab.tester.loop().runUntilIdle();
    CALLGRIND_TOGGLE_COLLECT;
    const auto begin = Clock::now();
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

// Smart connect switched on and off in turn: neither the order nor a tile changes.
std::vector<double> smartConnectFrames(HomeTab& tab, int frames) {
  return notificationFrames(tab, frames,
                            [](XrayProvider& xray, int i) { toolkit::unawaited(xray.setSmartConnectEnabled(i % 2 == 0)); });
}

// What one tab measured: the grid's placement at the offsets of the scroll frames, and the
// frames of each kind.
struct TabFigures {
  std::vector<HomeTab::Placement> placements;
  std::map<std::string, std::vector<double>> frames;
  int measured = 0;
  double reorder = 0;  // the 1,000 servers' re-order
};

// One kind of frames; under callgrind its count goes to a profile of its own.
void measure(TabFigures& figures, int servers, const std::string& what, const std::function<std::vector<double>()>& frames) {
  const std::string label = what + ", " + std::to_string(servers) + " servers";
  CALLGRIND_ZERO_STATS;
  figures.frames[what] = frames();
  CALLGRIND_DUMP_STATS_AT(label.c_str());
}

const char* const kScroll = "a scroll";
const char* const kSelection = "a selection";
const char* const kSmartConnect = "a switch of smart connect";
const char* const kStar = "a star";

// The tabs are measured one after the other: the toolkit's binding, loop and text shaper are
// the process's current ones, so two applications alive at once would share them.
TabFigures measureTab(int servers, int frames) {
  HomeTab tab(servers);
  TabFigures figures;
  figures.measured = tab.measured();
  // Into the grid, then a round of frames that is not counted; the two offsets of the measured
  // frames are noted.
  tab.scrollFrameMicros(kStep);
  scrollFrames(tab, 20);
  for (const double step : {0.0, kStep, -kStep}) {
    if (step != 0) tab.scrollFrameMicros(step);
    figures.placements.push_back(tab.placement());
  }
  CALLGRIND_START_INSTRUMENTATION;
  measure(figures, servers, kScroll, [&] { return scrollFrames(tab, frames); });
  if (servers > 20) {
    // A latency batch arrives: the order of every server is worked out again.
    const std::vector<ProtocolConfigPtr> list = subscriptionServersOf(tab.xray());
    std::vector<double> times;
    for (int i = 0; i < 50; ++i) {
      const auto begin = Clock::now();
      const std::vector<ProtocolConfigPtr> order = homeDisplayOrder(tab.xray(), list, HomeSortMode::ping);
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
      if (order.size() != list.size()) std::abort();
    }
    figures.reorder = median(times);
  }
  const int notified = std::max(10, frames / 2);
  measure(figures, servers, kSelection, [&] { return selectionFrames(tab, notified); });
  measure(figures, servers, kSmartConnect, [&] { return smartConnectFrames(tab, notified); });
  measure(figures, servers, kStar, [&] { return starFrames(tab, notified); });
  return figures;
}

void printRatio(const char* what, const TabFigures& small, const TabFigures& large, const char* aim) {
  const std::vector<double>& a = small.frames.at(what);
  const std::vector<double>& b = large.frames.at(what);
  std::printf("frame after %s, 20 servers:    %8.1f us (median of %zu)\n", what, median(a), a.size());
  std::printf("frame after %s, 1,000 servers: %8.1f us (median of %zu)\n", what, median(b), b.size());
  std::printf("  ratio 1,000 / 20: %.2fx (%s)\n", median(b) / median(a), aim);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  const TabFigures small = measureTab(20, frames);
  const TabFigures large = measureTab(1000, frames);
  // Both tabs stood at the same offsets with the same tiles built.
  for (size_t i = 0; i < small.placements.size(); ++i) {
    const HomeTab::Placement& a = small.placements[i];
    const HomeTab::Placement& b = large.placements[i];
    if (!(a == b) || (a.offset != kStep && a.offset != 2 * kStep)) {
      std::fprintf(stderr, "the tabs stand apart: offsets %.0f / %.0f, tiles %d-%d / %d-%d\n", a.offset, b.offset,
                   a.tiles.first, a.tiles.second, b.tiles.first, b.tiles.second);
      return 1;
    }
  }
  printRatio(kScroll, small, large, "aim: within 1.3x");
  std::printf("measured servers: %d of 1000\n", large.measured);
  std::printf("re-order of 1,000 servers: %8.1f us (median of 50)\n", large.reorder);
  printRatio(kSelection, small, large, "the order stays; aim: within 1.3x");
  printRatio(kSmartConnect, small, large, "no tile changes; aim: within 1.3x");
  printRatio(kStar, small, large, "the order changes: the favourites go first again");
  return 0;
}
