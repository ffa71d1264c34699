#include "toolkit/windows/graphics/window_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "toolkit/rendering/image.h"
#include "toolkit/windows/graphics/d2d_canvas.h"
#include "toolkit/windows/graphics/d2d_geometries.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"

namespace toolkit::windows {
namespace {

class TestWindow {
 public:
  TestWindow(int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuorvelRendererTest";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"renderer", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                              wc.hInstance, nullptr);
  }
  ~TestWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

using Software = WindowRenderer::Software;

TEST(WindowRendererTest, FramesAreDrawnAtEachScaleAndAfterResizes) {
  struct Case {
    const char* name;
    bool forceSoftware;
    Software drawing;
  };
  for (const Case& c : {Case{"default", false, Software::raster}, Case{"rasterizer", true, Software::raster},
                        Case{"Direct2D software", true, Software::direct2d}}) {
    SCOPED_TRACE(c.name);
    TestWindow window(200, 120);
    ASSERT_NE(window.get(), nullptr);
    WindowRenderer renderer(window.get(), c.drawing);
    if (c.forceSoftware) renderer.forceSoftware();
    int painted = 0;
    auto paint = [&](Canvas& canvas) {
      ++painted;
      Paint fill;
      fill.color = Color(0xFF3366CC);
      canvas.drawRRect({{10, 10, 60, 30}, BorderRadius::circular(6)}, fill);
      canvas.saveLayer(0.5);
      canvas.clipRRect({{0, 0, 50, 50}, BorderRadius::circular(10)});
      canvas.drawRect({0, 0, 100, 100}, fill);
      canvas.restore();
    };
    for (double scale : {1.0, 1.5, 2.0}) {
      EXPECT_TRUE(renderer.Render(paint, scale)) << renderer.lastError();
    }
    renderer.Resize(320, 240);
    EXPECT_TRUE(renderer.Render(paint, 1.25)) << renderer.lastError();
    EXPECT_EQ(painted, 4);
    // A software frame lives in pixels of the window's size: a resize makes new ones.
    if (!renderer.usesSoftware()) {
      EXPECT_EQ(renderer.targetsCreated(), 1);
    } else if (c.drawing == Software::direct2d) {
      EXPECT_EQ(renderer.targetsCreated(), 2);
    } else {
      EXPECT_EQ(renderer.targetsCreated(), 0);
      EXPECT_EQ(renderer.frameBuffersCreated(), 2);
    }
    if (c.forceSoftware) {
      EXPECT_TRUE(renderer.usesSoftware());
    }
  }
}

// Frames repeat what the one before drew: the rasterizer's buffers, blurred shadows, converted
// images and glyph masks are made with the first frame only, and the frames come out the same.
TEST(WindowRendererTest, LaterRasterizedFramesMakeNoBuffersMasksImagesOrGlyphs) {
  TestWindow window(240, 160);
  WindowRenderer renderer(window.get());
  renderer.forceSoftware();
  auto image = std::make_shared<ImagePixels>();
  image->width = image->height = 8;
  image->rgba.assign(8 * 8 * 4, 0x80);
  const ImageRef picture{"test", {8, 8}, image};
  const TextLayout text = layoutText(DWriteTextShaper::shared(), "Настройки TUN", TextStyle{}, 200);
  auto paint = [&](Canvas& canvas) {
    Paint fill;
    fill.color = Color(0xFF3366CC);
    for (double left : {0.0, 120.0}) {  // two cards with shadows, each a rounded clip around a faded layer
      const RRect card{{left + 10, 10, 100, 100}, BorderRadius::circular(12)};
      canvas.drawShadow(card, BoxShadow{Color(0x40000000), {0, 2}, 8, 0});
      canvas.save();
      canvas.clipRRect(card);
      canvas.saveLayer(0.5);
      canvas.drawRect({left, 0, 120, 120}, fill);
      canvas.restore();
      canvas.restore();
    }
    canvas.drawImage(picture, {20, 120, 16, 16}, 1);
    canvas.drawText(text, {40, 120});
  };
  ASSERT_TRUE(renderer.Render(paint, 1)) << renderer.lastError();
  const raster::RasterCache& cache = renderer.rasterCache();
  const int growths = cache.scratchGrowths(), masks = cache.blurredMasksMade(), images = cache.imageConversions(),
            buffers = renderer.frameBuffersCreated();
  const std::uint64_t analyses = renderer.glyphCounters().analyses;
  EXPECT_GT(analyses, 0u);
  const std::vector<BYTE> first = renderer.keptFramePixels();
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_TRUE(renderer.Render(paint, 1)) << renderer.lastError();
    EXPECT_EQ(renderer.keptFramePixels(), first) << frame;
  }
  EXPECT_EQ(cache.scratchGrowths(), growths);
  EXPECT_EQ(cache.blurredMasksMade(), masks);
  EXPECT_EQ(cache.imageConversions(), images);
  EXPECT_EQ(renderer.frameBuffersCreated(), buffers);
  EXPECT_EQ(renderer.glyphCounters().analyses, analyses);
}

// Making an offscreen or a pixel buffer costs more than drawing a frame through it (and, under
// Wine, keeps memory for each): frames after the first make none.
TEST(WindowRendererTest, LaterDirect2DFramesMakeNoOffscreensOrPixelBuffers) {
  TestWindow window(240, 160);
  WindowRenderer renderer(window.get(), Software::direct2d);
  renderer.forceSoftware();
  auto paint = [](Canvas& canvas) {
    Paint fill;
    fill.color = Color(0xFF3366CC);
    for (double left : {0.0, 120.0}) {  // two cards, each a rounded clip around a faded layer
      canvas.save();
      canvas.clipRRect({{left + 10, 10, 100, 100}, BorderRadius::circular(12)});
      canvas.saveLayer(0.5);
      canvas.drawRect({left, 0, 120, 120}, fill);
      canvas.restore();
      canvas.restore();
    }
  };
  ASSERT_TRUE(renderer.Render(paint, 1)) << renderer.lastError();
  const int offscreens = renderer.offscreensCreated(), buffers = renderer.frameBuffersCreated();
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(renderer.Render(paint, 1)) << renderer.lastError();
  EXPECT_EQ(renderer.offscreensCreated(), offscreens);
  EXPECT_EQ(renderer.frameBuffersCreated(), buffers);
  EXPECT_LE(offscreens, 2) << "one for each depth of nesting";
}

// Frames draw the same icons and lines again and again: their geometries are made once (under
// Wine each one made keeps memory for good), also at another scale.
TEST(WindowRendererTest, PathsLinesAndUnevenCornersDrawnAgainMakeNoGeometries) {
  TestWindow window(200, 200);
  WindowRenderer renderer(window.get(), Software::direct2d);
  renderer.forceSoftware();
  auto paint = [&](Canvas& canvas) {
    Paint stroke;
    stroke.color = Color(0xFF3366CC);
    stroke.style = PaintStyle::stroke;
    stroke.strokeWidth = 2;
    Paint fill;
    fill.color = Color(0xFFCC6633);
    canvas.drawPath(Path().moveTo(0, 0).lineTo(8, 4).lineTo(0, 8).close(), fill);
    canvas.drawLine({0, 9}, {9, 9}, stroke);
    canvas.drawRRect({{0, 0, 9, 9}, BorderRadius{4, 0, 4, 0}}, fill);
    canvas.save();
    canvas.clipRRect({{20, 20, 100, 100}, BorderRadius{12, 12, 0, 0}});
    canvas.drawRect({0, 0, 200, 200}, fill);
    canvas.restore();
  };
  ASSERT_TRUE(renderer.Render(paint, 1)) << renderer.lastError();
  const int made = renderer.geometriesMade();
  EXPECT_EQ(made, 4);
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(renderer.Render(paint, frame % 2 ? 1.5 : 1)) << renderer.lastError();
  EXPECT_EQ(renderer.geometriesMade(), made);
}

TEST(D2DGeometriesTest, TheLeastRecentlyDrawnGoFirstPastTheBound) {
  D2DGeometries geometries;
  auto triangle = [](int i) { return Path().moveTo(i, 0).lineTo(i + 8, 4).lineTo(i, 8).close(); };
  for (int i = 0; i <= int(D2DGeometries::kKept); ++i) ASSERT_TRUE(geometries.path(triangle(i)));
  EXPECT_EQ(geometries.kept(), D2DGeometries::kKept);
  const int made = geometries.made();
  EXPECT_TRUE(geometries.path(triangle(int(D2DGeometries::kKept))));  // the last one: kept
  EXPECT_TRUE(geometries.line({0, 0}, {10, 0}));  // pushes out the first but one
  EXPECT_EQ(geometries.made(), made + 1);
  EXPECT_TRUE(geometries.path(triangle(0)));  // pushed out before: made again
  EXPECT_EQ(geometries.made(), made + 2);
  EXPECT_EQ(geometries.kept(), D2DGeometries::kKept);
}

// Where gradients lose their stops' alpha, a glow is drawn as many nested discs, through a kept
// picture: frames that repeat the glow draw the picture again, and it has the glow's colours.
TEST(WindowRendererTest, AGlowThatFramesRepeatIsDrawnOnce) {
  if (D2DCanvas::gradientAlphaWorks()) GTEST_SKIP() << "this Direct2D draws gradients with their alpha";
  TestWindow window(200, 200);
  WindowRenderer renderer(window.get(), Software::direct2d);
  renderer.forceSoftware();
  const Color background(0xFF202030), glowColor(0xFFFF4FA3);
  double strength = 0.45;
  auto paint = [&](Canvas& canvas) {
    Paint dark;
    dark.color = background;
    canvas.drawRect({0, 0, 200, 200}, dark);
    Paint glow;
    glow.radialGradient = RadialGradient{.colors = {glowColor.withOpacity(strength), glowColor.withOpacity(0)}};
    canvas.drawCircle({100.3, 99.6}, 90, glow);
  };
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    const int before = renderer.picturesDrawn();
    std::vector<std::vector<BYTE>> frames;
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(renderer.Render(paint, scale)) << renderer.lastError();
      frames.push_back(renderer.keptFramePixels());
    }
    EXPECT_EQ(renderer.picturesDrawn(), before + 1);
    EXPECT_TRUE(frames[0] == frames[1] && frames[1] == frames[2]);
    // The centre: the glow's colour at its full strength over the background (BGRA bytes).
    const int width = 200, centre = int(std::lround(100 * scale));  // the window's pixels
    const BYTE* pixel = &frames[2][(size_t(centre) * width + centre) * 4];
    const int expected[3] = {glowColor.blue(), glowColor.green(), glowColor.red()};
    const int under[3] = {background.blue(), background.green(), background.red()};
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(pixel[channel], strength * expected[channel] + (1 - strength) * under[channel], 6) << channel;
    }
  }
  const int kept = renderer.picturesDrawn();
  for (int frame = 0; frame < 4; ++frame) {  // a pulsing glow
    strength = 0.3 + 0.05 * frame;
    ASSERT_TRUE(renderer.Render(paint, 1)) << renderer.lastError();
  }
  EXPECT_EQ(renderer.picturesDrawn(), kept + 4);
}

TEST(WindowRendererTest, APaintThatThrowsEndsTheFrameAndTheNextOneDraws) {
  for (Software drawing : {Software::raster, Software::direct2d}) {
    TestWindow window(100, 100);
    WindowRenderer renderer(window.get(), drawing);
    renderer.forceSoftware();
    EXPECT_THROW(renderer.Render(
                     [](Canvas& canvas) {
                       canvas.save();
                       canvas.clipRect({0, 0, 10, 10});
                       throw std::runtime_error("broken paint");
                     },
                     1),
                 std::runtime_error);
    EXPECT_TRUE(renderer.Render([](Canvas&) {}, 1)) << renderer.lastError();
  }
}

}  // namespace
}  // namespace toolkit::windows
