// A long line pasted into a text field of five lines (the add-configuration field): the time
// from the text to the field drawn, through the toolkit's own path (RenderEditable laid out
// with the DirectWrite shaper and painted on a Direct2D target), for 16 KB and 64 KB lines
// without a space. The floor does the same work the plainest fast way: one DirectWrite layout
// of the whole text wrapped at the field's width, drawn clipped to the same five lines. Each
// run starts with an empty shaper cache; the working set is read before and after.
//   paste_benchmark.exe [repeats]
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/win32/wide_text.h"
#include "toolkit/rendering/render_editable.h"
#include "toolkit/windows/graphics/d2d_canvas.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/graphics_factories.h"

namespace {

using namespace toolkit;
using namespace toolkit::windows;
using Clock = std::chrono::steady_clock;

constexpr double kFieldWidth = 400;
constexpr int kFieldLines = 5;
constexpr double kAimMs = 500;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::size_t WorkingSetKb() {
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters.WorkingSetSize / 1024;
}

TextStyle FieldStyle() {
  TextStyle style;
  style.fontSize = 16;
  style.color = Color(0xFF1B1220);
  return style;
}

ComPtr<ID2D1RenderTarget> MakeTarget() {
  ComPtr<IWICBitmap> bitmap;
  ComPtr<ID2D1RenderTarget> target;
  if (FAILED(WicFactory()->CreateBitmap(UINT(kFieldWidth), 200, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                        &bitmap)) ||
      FAILED(D2DFactory()->CreateWicBitmapRenderTarget(
          bitmap.Get(),
          D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                       D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
          &target))) {
    return nullptr;
  }
  return target;
}

// The toolkit's path: the field's text box laid out and painted, the caret at the end.
double Toolkit(const std::string& text, ID2D1RenderTarget* target) {
  DWriteTextShaper shaper;
  TextShaper::setCurrent(&shaper);
  const auto start = Clock::now();
  RenderEditable box;
  box.text = text;
  box.style = FieldStyle();
  box.maxLines = kFieldLines;
  box.selectionBase = box.selectionExtent = int(codePointStarts(text).size() - 1);
  box.showCaret = true;
  box.layout(BoxConstraints::loose({kFieldWidth, 1000}));
  target->BeginDraw();
  {
    D2DCanvas canvas(target, &shaper);
    box.paint(canvas, {});
  }
  target->EndDraw();
  const double ms = Ms(Clock::now() - start);
  TextShaper::setCurrent(nullptr);
  return ms;
}

// The floor: DirectWrite wraps the whole text itself and draws the last five lines.
double Floor(const std::string& text, ID2D1RenderTarget* target) {
  const auto start = Clock::now();
  const std::wstring wide = quorvel::WideFromUtf8(text);
  ComPtr<IDWriteTextFormat> format;
  ComPtr<IDWriteTextLayout> layout;
  DWriteFactory()->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                    DWRITE_FONT_STRETCH_NORMAL, 16, L"", &format);
  format->SetWordWrapping(DWRITE_WORD_WRAPPING_EMERGENCY_BREAK);
  DWriteFactory()->CreateTextLayout(wide.c_str(), UINT32(wide.size()), format.Get(), FLOAT(kFieldWidth), 1.0e6f, &layout);
  DWRITE_TEXT_METRICS metrics{};
  layout->GetMetrics(&metrics);
  const float lineHeight = metrics.lineCount > 0 ? metrics.height / metrics.lineCount : 20;
  ComPtr<ID2D1SolidColorBrush> brush;
  target->CreateSolidColorBrush(D2D1::ColorF(0x1B1220), &brush);
  target->BeginDraw();
  target->PushAxisAlignedClip(D2D1::RectF(0, 0, FLOAT(kFieldWidth), lineHeight * kFieldLines),
                              D2D1_ANTIALIAS_MODE_ALIASED);
  target->DrawTextLayout(D2D1::Point2F(0, -(metrics.height - lineHeight * kFieldLines)), layout.Get(), brush.Get());
  target->PopAxisAlignedClip();
  target->EndDraw();
  return Ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  ComPtr<ID2D1RenderTarget> target = MakeTarget();
  if (!target) {
    std::printf("no Direct2D target (a display is needed)\n");
    return 1;
  }
  for (std::size_t kb : {16, 64}) {
    const std::string text(kb * 1024, 'x');
    double ours = 1e9, floor = 1e9;
    const std::size_t before = WorkingSetKb();
    for (int i = 0; i < repeats; ++i) {
      ours = std::min(ours, Toolkit(text, target.Get()));
      floor = std::min(floor, Floor(text, target.Get()));
    }
    const std::size_t after = WorkingSetKb();
    std::printf("%3zu KB paste shown: toolkit %8.1f ms (aim: under %.0f ms), DirectWrite alone %8.1f ms, ratio %.2f; "
                "working set %+ld KB\n",
                kb, ours, kAimMs, floor, ours / floor, long(after) - long(before));
  }
  return 0;
}
