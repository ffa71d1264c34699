// What one frame costs through the toolkit's drawing path (WindowRenderer, D2DCanvas) in a window
// of Quorvel's size, for drawings that differ only in how their boxes are composited: two cards
// with a rounded clip and a faded layer each, and the same cards without clip and layer (the
// floor: the plainest drawing of the same boxes). Prints, per drawing, the milliseconds a frame over 500 frames and the working set's
// growth over them, then the ratio to the floor and its aim.
// Then a page of server tiles whose first long name scrolls, through the widget tree (build,
// layout, paint): each frame drawn whole (the floor) against each frame drawn only where it
// changed, with the pixels a frame draws.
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
  toolkit::windows::WindowRenderer renderer(window);
  renderer.setBackground(toolkit::Color(0xFFFFF6FB));

  const Result plain = Measure(renderer, frames, [](toolkit::Canvas& canvas, int n) {
    DrawCard(canvas, 0, n, false);
    DrawCard(canvas, 1, n, false);
  });
  const Result composited = Measure(renderer, frames, [](toolkit::Canvas& canvas, int n) {
    DrawCard(canvas, 0, n, true);
    DrawCard(canvas, 1, n, true);
  });
  std::printf("%-44s %10s %14s %8s\n", "frame", "ms/frame", "growth KB", "ratio");
  std::printf("%-44s %10.2f %14ld %8s\n", "two plain cards (floor)", plain.msPerFrame, plain.growthKb, "1.00");
  std::printf("%-44s %10.2f %14ld %8.2f  (aim: under 2.0, growth under 512 KB)\n",
              "two cards under rounded clip and layer", composited.msPerFrame, composited.growthKb,
              composited.msPerFrame / plain.msPerFrame);
  std::printf("offscreens made: %d, frame buffers made: %d, over %d frames\n", renderer.offscreensCreated(),
              renderer.frameBuffersCreated(), 2 * (frames + 20));
  const PageResult whole = MeasurePage(renderer, frames, false);
  const PageResult partial = MeasurePage(renderer, frames, true);
  std::printf("\n%-44s %10s %14s %8s\n", "page of tiles, first name scrolling", "ms/frame", "pixels/frame", "ratio");
  std::printf("%-44s %10.2f %14lld %8s\n", "drawn whole (floor)", whole.msPerFrame, whole.pixelsPerFrame, "1.00");
  std::printf("%-44s %10.2f %14lld %8.2f  (aim: under 0.5)\n", "drawn where it changed", partial.msPerFrame,
              partial.pixelsPerFrame, partial.msPerFrame / whole.msPerFrame);
  std::fflush(stdout);
  DestroyWindow(window);
  return 0;
}
