// The home tab at rest with four servers whose names scroll, over the fixture world, on virtual
// time paced as the window paces its frames: what a step of the names costs the frame's thread,
// drawn as the window's software path draws it (the frame's damage measured, then each damaged
// area drawn by the software canvas into a kept pixmap, the cache kept across frames). Prints the
// frames a second, the milliseconds a frame (the loop's tasks, the frame's build, layout and damage,
// and its drawing apart) and the share of the window drawn. Text is drawn as the host's glyph boxes.
// Times are the CPU time of the thread (the machine may be shared).
//   marquee_step_benchmark [seconds [scale]]   (default 20 s of virtual time at scale 1)
// Where the time goes (the profile of the measured frames alone: callgrind.out.<pid>.1):
//   valgrind --tool=callgrind marquee_step_benchmark 5
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchmarks/thread_time.h"
#include "lib/ui/app/main.h"
#include "lib/utils/percent_encoding.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "toolkit/testing/software_window.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/view/frame_pacer.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label) (void)(label)
#endif

namespace {

using namespace app;

// As tall as the window at rest of window_at_rest.sh is wide, the first row of tiles across the
// list's bottom edge as there (the host's text is laid out wider and taller than DirectWrite's).
constexpr toolkit::Size kWindow{442, 765};

const std::vector<std::string> kNames = {
    "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Германия, Франкфурт-на-Майне, дата-центр Equinix FR5",
    "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1 Нидерланды, Амстердам, Премиум сервер Science Park",
    "\xF0\x9F\x87\xAB\xF0\x9F\x87\xAE Финляндия, Хельсинки, резервный канал через Эспоо",
    "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7 Великобритания, Лондон, Докландс, выделенный узел"};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const double scale = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 1.0;
  fixtures::FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  std::vector<std::string> links;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    links.push_back("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0." + std::to_string(40 + i) +
                    ":443?encryption=none&security=none&type=tcp#" + encodeUriComponent(kNames[i]));
  }
  fixtures::seedActiveSubscription(world, links, "Scrolling names");
  {
    toolkit::WidgetTester tester{kWindow};
    toolkit::MediaQueryData media = tester.binding().mediaQuery();
    media.devicePixelRatio = scale;
    tester.setMediaQuery(media);
    toolkit::Future<void> started = app::main(world.environment());
    tester.loop().runUntilIdle();
    tester.pumpAndSettle();

    toolkit::testing::SoftwareWindow window(kWindow, scale);
    double drawMillis = 0;
    toolkit::FramePacer pacer{tester.loop(), [&] { tester.binding().drawFrame(); }};
    tester.binding().setFrameRequestHandler([&] { pacer.requestFrame(); });
    tester.binding().setFramePresenter([&](const toolkit::FrameDamage& damage, const auto& paint) {
      const double started = threadMillis();
      window.draw(damage, paint);
      drawMillis += threadMillis() - started;
    });
    tester.binding().scheduleFrame();
    tester.loop().advance(std::chrono::seconds(5));  // the start's refresh and the names' first pause

    const int framesBefore = tester.binding().frameCount();
    drawMillis = 0;
    const long long pixelsBefore = window.pixelsDrawn();
    CALLGRIND_ZERO_STATS;
    const double before = threadMillis();
    tester.loop().advance(std::chrono::seconds(seconds));
    const double all = threadMillis() - before;
    CALLGRIND_DUMP_STATS_AT("the frames of the names' steps");
    const int frames = tester.binding().frameCount() - framesBefore;
    const double perFrame = frames ? all / frames : 0;
    const double drawPerFrame = frames ? drawMillis / frames : 0;
    const double share =
        frames ? 100.0 * double(window.pixelsDrawn() - pixelsBefore) / frames / (kWindow.width * scale * kWindow.height * scale) : 0;
    std::printf("home tab at rest, four scrolling names, scale %.2f, %d s of virtual time\n", scale, seconds);
    std::printf("frames/s %.1f; ms a frame %.4f (drawing the areas %.4f, the rest: tasks, build, layout, damage %.4f); drew %.2f %% of the window\n",
                double(frames) / seconds, perFrame, drawPerFrame, perFrame - drawPerFrame, share);

    tester.binding().setFramePresenter(nullptr);
    tester.binding().setFrameRequestHandler(nullptr);
    tester.binding().runApp(toolkit::SizedBox());
    tester.binding().drawFrame();
    tester.loop().runUntilIdle();
  }
  return 0;
}
