// The software canvas on a real frame: the settings tab of the application over the fixture
// world, recorded once into a picture and played into a SoftwareCanvas again and again (the cache
// kept, as the window renderer keeps it), at scale 1 and 1.5. Prints the milliseconds a frame,
// the floor (writing every pixel of the same pixmap once) and their ratio. Text is drawn as the
// host's glyph boxes. Times are the CPU time of the thread (the machine may be shared).
//   settings_frame_benchmark [frames [picture.png]]   (default 300; the picture: the frame at 1.5)
// Where the time goes:
//   valgrind --tool=callgrind settings_frame_benchmark 20
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "benchmarks/thread_time.h"
#include "lib/ui/app/main.h"
#include "lib/ui/screens/root_tabs_screen.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "toolkit/raster/software_canvas.h"
#include "toolkit/rendering/picture.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/testing/box_glyph_source.h"
#include "toolkit/testing/png_writer.h"
#include "toolkit/testing/widget_tester.h"

namespace {

using namespace app;

constexpr toolkit::Size kWindow{450, 700};

// The application started over the fixture world, on its settings tab.
struct SettingsTab {
  SettingsTab() {
    fixtures::applyFixtureState(world, "returning");
    started = app::main(world.environment());
    tester.loop().runUntilIdle();
    tester.pumpAndSettle();
    tester.tap(toolkit::find::byKey(toolkit::Key("root-tab-" + std::to_string(RootTabsScreenState::kSettingsTab))));
    tester.pumpAndSettle();
  }
  ~SettingsTab() {
    tester.binding().runApp(toolkit::SizedBox());
    tester.binding().drawFrame();
    tester.loop().runUntilIdle();
  }
  // The frame's drawing; the boundaries it names keep their own pictures while the tab lives.
  toolkit::Picture record() {
    toolkit::PictureRecorder recorder;
    tester.binding().renderView()->paint(recorder, {});
    return recorder.finish();
  }

  fixtures::FixtureWorld world;
  toolkit::WidgetTester tester{kWindow};
  toolkit::Future<void> started;
};

// What the frame draws, by kind of call.
std::string describe(const toolkit::Picture& picture) {
  toolkit::RecordingCanvas calls;
  picture.playback(calls);
  std::map<toolkit::CanvasOpKind, int> counts;
  for (const toolkit::CanvasOp& op : calls.ops()) ++counts[op.kind];
  const char* names[] = {"rect", "rrect", "circle", "line", "path", "shadow", "image", "text", "clipRect", "clipRRect", "saveLayer"};
  std::string out = std::to_string(calls.ops().size()) + " calls:";
  for (const auto& [kind, n] : counts) out += " " + std::string(names[int(kind)]) + " " + std::to_string(n);
  return out;
}

// The pixels over white, straight RGBA.
void writePicture(const toolkit::raster::Pixmap& pixmap, const char* path) {
  std::vector<uint8_t> rgba;
  for (std::uint32_t p : pixmap.pixels) {
    const unsigned keep = 255 - (p >> 24);
    rgba.insert(rgba.end(), {uint8_t(((p >> 16) & 255) + keep), uint8_t(((p >> 8) & 255) + keep), uint8_t((p & 255) + keep), 255});
  }
  const std::vector<uint8_t> png = toolkit::writeRgbaPng(pixmap.width, pixmap.height, rgba);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

void measure(const toolkit::Picture& picture, double scale, int frames, const char* picturePath) {
  toolkit::raster::Pixmap pixmap(int(kWindow.width * scale), int(kWindow.height * scale));
  toolkit::raster::RasterCache cache;
  toolkit::BoxGlyphSource glyphs;
  auto frame = [&] {
    toolkit::raster::SoftwareCanvas canvas(pixmap, scale, cache, &glyphs);
    picture.playback(canvas);
  };
  const double firstBegin = threadMillis();
  frame();
  const double first = threadMillis() - firstBegin;
  const int growths = cache.scratchGrowths(), conversions = cache.imageConversions();
  const double begin = threadMillis();
  for (int i = 0; i < frames; ++i) frame();
  const double perFrame = (threadMillis() - begin) / frames;

  std::uint32_t colour = 0xFF000000;
  const double fillBegin = threadMillis();
  for (int i = 0; i < frames; ++i) {
    std::fill(pixmap.pixels.begin(), pixmap.pixels.end(), colour);
    colour ^= 0x00010101;
  }
  const double fill = (threadMillis() - fillBegin) / frames;
  if (picturePath) {
    frame();
    writePicture(pixmap, picturePath);
  }
  std::printf("scale %.1f (%dx%d): %.3f ms a frame (the first %.3f ms); floor (every pixel written once) %.3f ms; "
              "ratio %.1f; scratch growths after the first frame %d, image conversions %d; blurred masks %zu KB\n",
              scale, pixmap.width, pixmap.height, perFrame, first, fill, perFrame / fill,
              cache.scratchGrowths() - growths, cache.imageConversions() - conversions, cache.blurredMaskBytes() / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  SettingsTab tab;
  const toolkit::Picture picture = tab.record();
  std::printf("settings tab, %gx%g logical: %s\n", kWindow.width, kWindow.height, describe(picture).c_str());
  for (double scale : {1.0, 1.5}) measure(picture, scale, frames, scale > 1 && argc > 2 ? argv[2] : nullptr);
  return 0;
}
