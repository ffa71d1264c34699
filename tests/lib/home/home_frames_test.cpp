// The frames of the home tab at rest, paced as the window paces them, on virtual time: every frame
// that comes draws something.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/utils/percent_encoding.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "tests/lib/home/home_app.h"
#include "toolkit/view/frame_pacer.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Frames drawn, and those that drew nothing, while virtual time runs.
class PacedFrames {
 public:
  explicit PacedFrames(toolkit::WidgetTester& tester) : tester_(tester) {
    tester_.binding().setFrameRequestHandler([this] { pacer_.requestFrame(); });
    tester_.binding().setFramePresenter([this](const toolkit::FrameDamage& damage, const auto&) {
      ++frames;
      if (!damage.isWhole() && damage.areas().empty()) ++blank;
    });
    tester_.binding().scheduleFrame();
  }
  ~PacedFrames() {
    tester_.binding().setFramePresenter(nullptr);
    tester_.binding().setFrameRequestHandler(nullptr);
  }
  void run(toolkit::Duration span) { tester_.loop().advance(span); }

  int frames = 0;
  int blank = 0;

 private:
  toolkit::WidgetTester& tester_;
  toolkit::FramePacer pacer_{tester_.loop(), [this] { tester_.binding().drawFrame(); }};
};

// Four servers whose names scroll in their tiles and whose measurements wait, in a window where the
// first row of tiles is cut by the bottom of the list: with the names below the cut, or across it.
// Then the measurements come in and the tiles are built again, in another order when they tell one.
TEST(HomeFrames, AtRestAfterTheMeasurementsComeInEveryFrameDrawsSomething) {
  const std::vector<std::string> names = {
      "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Германия, Франкфурт-на-Майне, дата-центр Equinix FR5",
      "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1 Нидерланды, Амстердам, Премиум сервер Science Park",
      "\xF0\x9F\x87\xAB\xF0\x9F\x87\xAE Финляндия, Хельсинки, резервный канал через Эспоо",
      "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7 Великобритания, Лондон, Докландс, выделенный узел"};
  struct Case {
    const char* name;
    double height;                              // of the window
    std::vector<std::optional<int>> latencies;  // by server; none: it refuses
  };
  const std::vector<Case> cases = {
      {"names below the cut; every server refuses: the order by name stays", 673, {{}, {}, {}, {}}},
      {"names below the cut; two answer: the Dutch one moves to the front", 673, {300, 20, {}, {}}},
      {"names across the cut; every server refuses", 765, {{}, {}, {}, {}}},
      {"names across the cut; two answer: the tiles change places", 765, {300, 20, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureWorld world;
    fixtures::applyFixtureState(world, "returning");
    std::vector<std::string> links;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string address = "127.0.0." + std::to_string(40 + i);
      links.push_back("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@" + address +
                      ":443?encryption=none&security=none&type=tcp#" + encodeUriComponent(names[i]));
      world.tcp->holding.insert(address);
      if (c.latencies[i]) world.tcp->latencies[address] = *c.latencies[i];
    }
    fixtures::seedActiveSubscription(world, links, "Scrolling names");
    HomeApp app(world);
    app.tester.setSurfaceSize({442, c.height});
    app.tester.pump();
    PacedFrames frames(app.tester);
    frames.run(seconds(3));
    const std::vector<std::string> before = app.shownOrder();

    world.tcp->holding.clear();
    world.tcp->release();
    frames.run(seconds(5));
    if (c.latencies[1]) {
      ASSERT_NE(app.shownOrder(), before);
      ASSERT_EQ(app.shownOrder().front(), names[1]);
    }
    const toolkit::Rect list = app.tester.rectOf(toolkit::find::byKey(toolkit::Key("home-scroll")));
    const toolkit::Rect tile = app.tester.rectOf(app.tile(names[0]));
    ASSERT_TRUE(tile.top < list.bottom() && tile.bottom() > list.bottom())
        << "the first row stands across the list's bottom edge (tile " << tile.top << " to " << tile.bottom()
        << ", list to " << list.bottom() << ")";

    frames.frames = frames.blank = 0;
    frames.run(seconds(10));
    EXPECT_EQ(frames.blank, 0) << "of " << frames.frames << " frames";
  }
}

}  // namespace
}  // namespace app::testing
