// What one frame costs in a window of Quorvel's size through the window's software path, drawn by
// Direct2D (the floor of each table) and by the toolkit's rasterizer, side by side in one run:
// - drawings that differ only in how their boxes are composited: two cards with a rounded clip and
//   a faded layer each, and the same cards without clip and layer. Prints the milliseconds a frame
//   over 500 frames and the working set's growth over them, with the ratios.
// - a page of server tiles whose first long name scrolls, through the widget tree (build, layout,
//   paint): each frame drawn whole and each frame drawn only where it changed, with the pixels a
//   frame draws.
//   frame_cost_probe.exe [frames]   (default 500)
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "toolkit/rendering/canvas.h"
#include "toolkit/testing/scrolling_names_page.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/window_renderer.h"

namespace {

std::size_t WorkingSetKb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return std::size_t(counters.WorkingSetSize / 1024);
}

toolkit::Paint Fill(toolkit::Color color) {
  toolkit::Paint paint;
  paint.color = color;
  return paint;
}

// Card `i` of frame `n`: a filled box with a line of text; `composited` puts it under a rounded
// clip and a faded layer, as cards with a ripple and a disabled state are drawn.
void DrawCard(toolkit::Canvas& canvas, int i, int n, bool composited) {
  const toolkit::Rect box{24, 40 + 220.0 * i, 402, 180};
  canvas.save();
  if (composited) {
    canvas.clipRRect({box, toolkit::BorderRadius::circular(16)});
    canvas.saveLayer(0.6);
  }
  canvas.drawRect(box, Fill(toolkit::Color(0xFFFFD9E4)));
  canvas.drawCircle({box.left + 40 + (n % 60) * 5, box.top + 90}, 28, Fill(toolkit::Color(0xFFFF4FA3)));
  toolkit::TextStyle style;
  style.fontSize = 16;
  style.color = toolkit::Color(0xFF1B1220);
  canvas.drawText(toolkit::layoutText(toolkit::TextShaper::current(), "Frankfurt am Main", style, 300),
                  {box.left + 16, box.top + 16});
  canvas.restore();
}

struct Result {
  double msPerFrame;
  long growthKb;
};

Result Measure(toolkit::windows::WindowRenderer& renderer, int frames, const std::function<void(toolkit::Canvas&, int)>& draw) {
  for (int n = 0; n < 20; ++n) renderer.Render([&](toolkit::Canvas& c) { draw(c, n); }, 1.0);  // warm-up
  const std::size_t before = WorkingSetKb();
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < frames; ++n) renderer.Render([&](toolkit::Canvas& c) { draw(c, n); }, 1.0);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return {ms / frames, long(WorkingSetKb()) - long(before)};
}

struct PageResult {
  double msPerFrame;
  long long pixelsPerFrame;
};

// Frames of the page, its name a step further each; `partial`: drawn only where they changed.
PageResult MeasurePage(toolkit::windows::WindowRenderer& renderer, int frames, bool partial) {
  toolkit::WidgetsBinding binding;
  binding.setFrameRequestHandler([] {});
  toolkit::MediaQueryData media;
  media.size = {450, 700};
  binding.setMediaQuery(media);
  toolkit::testing_page::ScrollingNamesPage page;
  binding.runApp(page.build());
  long long pixels = 0;
  binding.setFramePresenter([&](const toolkit::FrameDamage& damage, const toolkit::WidgetsBinding::FramePaint& paint) {
    renderer.Render(paint, 1.0, partial ? damage : toolkit::FrameDamage::whole());
    pixels += renderer.lastFramePixels();
  });
  binding.drawFrame();
  for (int n = 0; n < 20; ++n) {  // warm-up
    page.scrollName(2);
    binding.drawFrame();
  }
  pixels = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < frames; ++n) {
    page.scrollName(2);
    binding.drawFrame();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  binding.setFramePresenter(nullptr);
  return {ms / frames, pixels / frames};
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  using Software = toolkit::windows::WindowRenderer::Software;
  const int frames = std::max(1, _wtoi(command_line) > 0 ? _wtoi(command_line) : 500);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"QUORVEL_FRAME_COST_PROBE";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Frame cost probe", WS_OVERLAPPEDWINDOW, 10, 10, 450, 700,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  toolkit::TextShaper::setCurrent(&toolkit::windows::DWriteTextShaper::shared());
  struct Drawn {
    Result plain, composited;
    PageResult whole, partial;
  };
  auto measure = [&](Software drawing) {
    toolkit::windows::WindowRenderer renderer(window, drawing);
    renderer.forceSoftware();
    renderer.setBackground(toolkit::Color(0xFFFFF6FB));
    Drawn d;
    d.plain = Measure(renderer, frames, [](toolkit::Canvas& canvas, int n) {
      DrawCard(canvas, 0, n, false);
      DrawCard(canvas, 1, n, false);
    });
    d.composited = Measure(renderer, frames, [](toolkit::Canvas& canvas, int n) {
      DrawCard(canvas, 0, n, true);
      DrawCard(canvas, 1, n, true);
    });
    d.whole = MeasurePage(renderer, frames, false);
    d.partial = MeasurePage(renderer, frames, true);
    return d;
  };
  const Drawn d2d = measure(Software::direct2d), raster = measure(Software::raster);
  std::printf("%-40s %12s %12s %12s %10s\n", "frame (ms a frame; growth KB)", "Direct2D", "rasterizer", "ratio",
              "aim");
  auto row = [](const char* what, const Result& a, const Result& b) {
    std::printf("%-40s %7.2f %4ld %7.2f %4ld %12.3f %10s\n", what, a.msPerFrame, a.growthKb, b.msPerFrame, b.growthKb,
                b.msPerFrame / a.msPerFrame, "< 0.2");
  };
  row("two plain cards", d2d.plain, raster.plain);
  row("two cards under rounded clip and layer", d2d.composited, raster.composited);
  std::printf("%-40s %12s %12s\n", "page of tiles, first name scrolling", "Direct2D", "rasterizer");
  auto page = [](const char* what, const PageResult& a, const PageResult& b) {
    std::printf("%-40s %7.2f ms %7.2f ms %12.3f %10s  (%lld pixels a frame)\n", what, a.msPerFrame, b.msPerFrame,
                b.msPerFrame / a.msPerFrame, "< 0.2", b.pixelsPerFrame);
  };
  page("drawn whole", d2d.whole, raster.whole);
  page("drawn where it changed", d2d.partial, raster.partial);
  std::printf("rasterizer, drawn where it changed against whole: %.3f (aim: under 0.5)\n",
              raster.partial.msPerFrame / raster.whole.msPerFrame);
  std::fflush(stdout);
  DestroyWindow(window);
  return 0;
}
