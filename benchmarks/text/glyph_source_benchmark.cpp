// The glyphs of a typical screen's text (60 lines: titles, labels, list rows, Latin and Cyrillic)
// handed over by DWriteGlyphSource: with an empty mask cache (the line layouts kept, and the
// first time, without them) and with a warm one; then the process's private memory around a
// thousand more hand-overs of the same screen, and around a hundred drawings of it by Direct2D.
//   glyph_source_benchmark.exe [scale]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/windows/graphics/d2d_canvas.h"
#include "toolkit/windows/graphics/dwrite_glyph_source.h"

namespace {

using namespace toolkit;
using namespace toolkit::windows;
using Clock = std::chrono::steady_clock;

// Direct2D's drawings take a tenth of a second or more each under Wine.
constexpr int kDirect2DRepeats = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Committed private pages, added up region by region (Wine leaves PrivateUsage at 0).
long PrivateKb() {
  // Kept in bytes until the return, so regions are not rounded down to whole kilobytes one by one.
  std::size_t bytes = 0;
  // The walk starts at address zero and steps to the end of each region reported. VirtualQuery
  // returns 0 once the address lies past the user range, and that size mismatch ends the loop.
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    // Reserved, mapped and image regions are left out, so loaded DLLs and mapped font files do not
    // count towards the total.
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) bytes += region.RegionSize;
  }
  return long(bytes / 1024);
}

long WorkingSetKb() {
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return long(counters.WorkingSetSize / 1024);
}

struct Placed {
  TextLayout layout;
  Offset at;
};

std::vector<Placed> Screen() {
  const char* const texts[] = {
      "Servers", "Подключено", "Germany, Frankfurt 3", "Нидерланды, Амстердам", "42 ms", "Subscription",
      "Обновлено 5 минут назад", "VLESS · Reality", "Disconnect", "Настройки", "Split tunnelling",
      "Автоматический выбор сервера", "Log", "Account", "Latency test",
  };
  const double sizes[] = {12, 14, 14, 16, 20};
  std::vector<Placed> screen;
  const DWriteTextShaper& shaper = DWriteTextShaper::shared();
  // The moduli mix the lines. Five divides fifteen, so a text keeps its size in all four of its
  // appearances, while i % 4 gives it the first colour exactly once. Bold falls on the nine
  // multiples of 7 from 0 to 56.
  for (int i = 0; i < 60; ++i) {
    TextStyle style;
    style.fontSize = sizes[i % 5];
    style.fontWeight = i % 7 == 0 ? 700 : 400;
    style.color = i % 4 == 0 ? Color(0xFF6750A4) : Color(0xFF1C1B1F);
    // The left edge cycles through 16.00, 16.37 and 16.74, and the tops alternate between whole
    // and half units, so equal texts start at different fractions of a pixel. The last line starts
    // at 8 + 59 * 22.5 = 1335.5, inside the 1400 units that MakeTarget provides.
    screen.push_back({layoutText(shaper, texts[i % 15], style, 360), {16.0 + (i % 3) * 0.37, 8.0 + i * 22.5}});
  }
  return screen;
}

std::size_t HandOver(const DWriteGlyphSource& source, const std::vector<Placed>& screen, double scale) {
  std::size_t masks = 0;
  for (const Placed& text : screen) {
    source.glyphs(text.layout, text.at, {scale, scale, 0, 0}, [&](const raster::GlyphMask&) { ++masks; });
  }
  return masks;
}

ComPtr<ID2D1RenderTarget> MakeTarget(double scale) {
  ComPtr<IWICBitmap> bitmap;
  ComPtr<ID2D1RenderTarget> target;
  // The DPI grows with the bitmap, so the drawable area stays 400 by 1400 units at any scale: 1.5
  // gives 600 by 2100 pixels at 144 DPI.
  const FLOAT dpi = FLOAT(96 * scale);
  if (FAILED(WicFactory()->CreateBitmap(UINT(400 * scale), UINT(1400 * scale), GUID_WICPixelFormat32bppPBGRA,
                                        WICBitmapCacheOnLoad, &bitmap)) ||
      FAILED(D2DFactory()->CreateWicBitmapRenderTarget(
          bitmap.Get(),
          D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                       D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                       dpi, dpi),
          &target))) {
    return nullptr;
  }
  return target;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 0.5, as is any smaller scale.
  const double scale = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 1.0;
  auto started = Clock::now();
  const std::vector<Placed> screen = Screen();
  const double layoutMs = Ms(Clock::now() - started);
  started = Clock::now();
  std::size_t masks = 0;
  {
    // The block destroys this source before the clock is read, so its teardown is part of the
    // first time and its masks are gone before the next source is measured.
    DWriteGlyphSource first;
    masks = HandOver(first, screen, scale);
  }
  const double firstMs = Ms(Clock::now() - started);

  DWriteGlyphSource source;
  started = Clock::now();
  HandOver(source, screen, scale);
  const double coldMs = Ms(Clock::now() - started);
  std::vector<double> warm;
  for (int i = 0; i < 200; ++i) {
    started = Clock::now();
    HandOver(source, screen, scale);
    warm.push_back(Ms(Clock::now() - started));
  }
  // Sorting puts the best time first and the worst last. With 200 samples the median printed is
  // element 100, the upper of the two middle ones.
  std::sort(warm.begin(), warm.end());
  // Taken after 201 hand-overs and before the thousand below. The later line reads the counters
  // again, so a higher analyses figure there means that the repeats did new work.
  const auto counters = source.counters();
  std::printf("scale %.2f: 60 lines, %zu glyph masks handed over\n", scale, masks);
  std::printf("  first time: %.2f ms to lay the text out (fonts found), %.2f ms to hand the glyphs over\n", layoutMs,
              firstMs);
  std::printf("  empty mask cache (layouts kept): %.2f ms, %llu analyses, %zu masks kept, %zu KB\n", coldMs,
              (unsigned long long)counters.analyses, counters.masks, counters.bytes / 1024);
  std::printf("  warm: median %.3f ms, best %.3f ms, worst %.3f ms\n", warm[warm.size() / 2], warm.front(),
              warm.back());

  // The source is already warm here, so the difference shows what repeating costs and not the
  // first filling of the cache.
  long before = PrivateKb(), setBefore = WorkingSetKb();
  for (int i = 0; i < 1000; ++i) HandOver(source, screen, scale);
  long after = PrivateKb(), setAfter = WorkingSetKb();
  std::printf("  1000 more hand-overs: private memory %ld KB %+ld KB, working set %+ld KB, %llu analyses in all\n",
              after, after - before, setAfter - setBefore, (unsigned long long)source.counters().analyses);

  ComPtr<ID2D1RenderTarget> target = MakeTarget(scale);
  // Direct2D is only the comparison, so without a target the run still succeeds with the figures
  // already printed.
  if (!target) return 0;
  const auto drawWithDirect2D = [&] {
    target->BeginDraw();
    {
      // The inner scope destroys the canvas while the target is still between BeginDraw and
      // EndDraw.
      D2DCanvas canvas(target.Get());
      for (const Placed& text : screen) canvas.drawText(text.layout, text.at);
    }
    target->EndDraw();
  };
  // An untimed drawing takes the first-use costs, so the timed one and the memory readings after
  // it describe repeated drawing.
  drawWithDirect2D();
  started = Clock::now();
  drawWithDirect2D();
  const double direct2dMs = Ms(Clock::now() - started);
  before = PrivateKb();
  for (int i = 0; i < kDirect2DRepeats; ++i) drawWithDirect2D();
  after = PrivateKb();
  std::printf("  Direct2D, for comparison: one drawing of the screen's text %.2f ms; %d more: private memory %+ld KB\n",
              direct2dMs, kDirect2DRepeats, after - before);
  return 0;
}
