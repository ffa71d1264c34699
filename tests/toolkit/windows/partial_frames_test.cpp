// Frames drawn only where they changed show the pixels the same frames show drawn whole, and the
// window shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/testing/scrolling_names_page.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/window_renderer.h"

namespace toolkit::windows {
namespace {

using std::chrono::milliseconds;
using testing_page::ScrollingNamesPage;

constexpr Size kSurface{450, 700};

// Each call registers the class again; once it exists the registration fails harmlessly and the
// window is made from the existing class. WS_POPUP has no border or caption, so the client area is
// the full width by height.
HWND PopupWindow(int width, int height) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuorvelPartialFramesTest";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"frames", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

// Where two frames' pixels first differ ("" when they are the same).
std::string FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b, int width) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      // Four bytes make a pixel. At width 450, byte 1806 belongs to pixel 451, which is reported
      // as (1, 1).
      const std::size_t pixel = i / 4;
      return "pixel (" + std::to_string(pixel % width) + ", " + std::to_string(pixel / width) + ")";
    }
  }
  return "";
}

// What the window shows of its first `height` rows, as premultiplied BGRA rows with the alpha
// left out (0).
std::vector<BYTE> WindowPixels(HWND window, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height asks for rows from the top down, so the first row in memory is the top one.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<BYTE> pixels;
  // Without a bitmap the result stays empty, and FirstDifference then reports a size mismatch
  // instead of a match.
  if (bitmap != nullptr && bits != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before DeleteObject, since GDI does not delete one
    // that is still selected.
    SelectObject(memory, old);
    pixels.assign(static_cast<BYTE*>(bits), static_cast<BYTE*>(bits) + std::size_t(width) * height * 4);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(window, screen);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
  return pixels;
}

// The first `height` rows of a frame, with the alpha left out.
std::vector<BYTE> ShownPart(std::vector<BYTE> pixels, int width, int height) {
  // The min keeps resize from padding a frame that is too short with zeros, so the shortage still
  // shows as a size difference.
  pixels.resize(std::min(pixels.size(), std::size_t(width) * height * 4));
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
  return pixels;
}

// Two windows get the same paint for every frame, one drawn whole and one given the damage. Each
// frame is compared twice: the kept pixels of both renderers, then the partial renderer's kept
// pixels against what its window shows.
TEST(PartialFramesTest, ShowTheSamePixelsAsWholeFrames) {
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const int width = int(kSurface.width * scale), height = int(kSurface.height * scale);
    HWND wholeWindow = PopupWindow(width, height), partialWindow = PopupWindow(width, height);
    ASSERT_NE(wholeWindow, nullptr);
    ASSERT_NE(partialWindow, nullptr);
    ShowWindow(partialWindow, SW_SHOWNOACTIVATE);  // what it shows is read back, as far as the screen reaches
    // Rows below the screen's edge cannot be read back. At scale 1.5 the window is 675 by 1050, so
    // on a screen 768 high only the first 768 rows are compared with the window.
    const int shownHeight = std::min(height, GetSystemMetrics(SM_CYSCREEN));
    {
      // The renderers live in this inner block so that they are gone before their windows are
      // destroyed.
      WindowRenderer whole(wholeWindow), partial(partialWindow);
      for (WindowRenderer* renderer : {&whole, &partial}) {
        renderer->forceSoftware();
        renderer->Resize(width, height);
        renderer->setBackground(Color(0xFFFFF6FB));
      }
      WidgetTester tester(kSurface);
      TextShaper::setCurrent(&DWriteTextShaper::shared());
      MediaQueryData media = tester.binding().mediaQuery();
      media.devicePixelRatio = scale;
      tester.setMediaQuery(media);
      int frames = 0, partialFrames = 0;
      // -1 means that no partial frame has been seen yet.
      long long fewestPixels = -1;
      tester.binding().setFramePresenter([&](const FrameDamage& damage, const WidgetsBinding::FramePaint& paint) {
        ++frames;
        // A failed ASSERT in this lambda leaves only the lambda; the test goes on to the next
        // frame.
        ASSERT_TRUE(whole.Render(paint, scale)) << whole.lastError();
        ASSERT_TRUE(partial.Render(paint, scale, damage)) << partial.lastError();
        // A frame counts as partial by the pixels really drawn, not by the damage it was given.
        if (partial.lastFramePixels() < whole.lastFramePixels()) {
          ++partialFrames;
          if (fewestPixels < 0 || partial.lastFramePixels() < fewestPixels) fewestPixels = partial.lastFramePixels();
        }
        EXPECT_EQ(FirstDifference(whole.keptFramePixels(), partial.keptFramePixels(), width), "")
            << "frame " << frames;
        EXPECT_EQ(FirstDifference(ShownPart(partial.keptFramePixels(), width, shownHeight),
                                  WindowPixels(partialWindow, width, shownHeight), width),
                  "")
            << "the window after frame " << frames;
      });
      ScrollingNamesPage page;
      tester.pumpWidget(page.build());
      // Every step scrolls the name, odd steps also turn the ring, and step 6 changes the title.
      // Steps 0, 2, 4, 8 and 10 therefore move the name alone, and they should give the smallest
      // frames.
      for (int step = 0; step < 12; ++step) {
        page.scrollName(step % 3 == 0 ? 2.5 : 3);  // fractions of a pixel too
        if (step % 2 == 1) page.turnRing();
        if (step == 6) page.retitle();
        tester.pump(milliseconds(16));
      }
      // The presenter holds references to locals of this block, so it is taken off while they
      // still exist.
      tester.binding().setFramePresenter(nullptr);
      // One frame from pumpWidget and one from each of the 12 pumps.
      EXPECT_EQ(frames, 13);
      // 13 frames less the first and the retitled one leave 11, so the bound has room for one more
      // whole frame.
      EXPECT_GE(partialFrames, 10) << "all but the first frame and the retitled one draw only what changed";
      // At scale 1 the surface has 315000 pixels, so the smallest frame must draw fewer than
      // 31500.
      EXPECT_LT(fewestPixels * 10, (long long)width * height) << "a frame of the name alone draws a tenth or less";
    }
    DestroyWindow(wholeWindow);
    DestroyWindow(partialWindow);
  }
}

}  // namespace
}  // namespace toolkit::windows
