// The start-up benchmark's Direct2D program: a window of Quorvel's size whose one frame is drawn
// by Direct2D (WindowRenderer's Direct2D software path, D2DCanvas, DirectWrite text), shown after the
// frame as the runner does, then waiting to be closed (or, given a number of milliseconds,
// closing itself that long after the frame). What it costs is the drawing stack's share. A click
// draws the next frame of the sequence.
// "frames": draws two rounds of 1,000 changing frames after a warm-up of 200, prints the frames
// drawn and the working set in KB before and after each round, and ends: the drawing stack's own
// growth over frames.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/rendering/canvas.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/window_renderer.h"

namespace {

void DrawFrame(toolkit::windows::WindowRenderer& renderer, int n = 0);
toolkit::windows::WindowRenderer* g_renderer = nullptr;
int g_clicks = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONUP && g_renderer != nullptr) {
    DrawFrame(*g_renderer, ++g_clicks);
    return 0;
  }
  if (message == WM_TIMER) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Frame `n` of a sequence: the pill slides and the text's colour blends, as in a tab change.
void DrawFrame(toolkit::windows::WindowRenderer& renderer, int n) {
  renderer.setBackground(toolkit::Color(0xFFFFF6FB));
  renderer.Render(
      [n](toolkit::Canvas& canvas) {
        const double t = (n % 14) / 13.0;
        toolkit::Paint pink;
        pink.color = toolkit::Color::lerp(toolkit::Color(0xFFFF4FA3), toolkit::Color(0xFFFFD9E4), t);
        canvas.drawRRect({{40 + 100 * t, 80, 254, 120}, toolkit::BorderRadius::circular(20)}, pink);
        toolkit::TextStyle style;
        style.fontSize = 16;
        style.color = toolkit::Color::lerp(toolkit::Color(0xFF1B1220), toolkit::Color(0xFF6B5A66), t);
        canvas.drawText(toolkit::layoutText(toolkit::TextShaper::current(), "Quorvel", style, 300), {60, 240});
      },
      1.0);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"QUORVEL_BENCHMARK_D2D";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Benchmark Direct2D", WS_OVERLAPPEDWINDOW, 10, 10, 450, 700,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  toolkit::TextShaper::setCurrent(&toolkit::windows::DWriteTextShaper::shared());
  toolkit::windows::WindowRenderer renderer(window, toolkit::windows::WindowRenderer::Software::direct2d);
  DrawFrame(renderer);
  ShowWindow(window, SW_SHOWNORMAL);
  DrawFrame(renderer);  // the first frame drawn into the shown window
  if (std::wstring(command_line) == L"frames") {
    for (int n = 0; n < 200; ++n) DrawFrame(renderer, n);
    for (int round = 0; round <= 2; ++round) {
      if (round > 0) {
        for (int n = 0; n < 1000; ++n) DrawFrame(renderer, n);
      }
      PROCESS_MEMORY_COUNTERS_EX counters{};
      counters.cb = sizeof(counters);
      GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
      std::printf("%d %zu\n", round * 1000, std::size_t(counters.WorkingSetSize / 1024));
      std::fflush(stdout);
    }
    return 0;
  }
  g_renderer = &renderer;
  // With a number of milliseconds as its argument it ends itself that long after the frame.
  if (const int close_after = _wtoi(command_line); close_after > 0) SetTimer(window, 1, UINT(close_after), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
