// The start-up benchmark's Direct2D program: a window of Quorvel's size whose one frame is drawn
// through the toolkit's own path (WindowRenderer, D2DCanvas, DirectWrite text), shown after the
// frame as the runner does, then waiting to be closed (or, given a number of milliseconds,
// closing itself that long after the frame). What it costs is the drawing stack's share.
#include <windows.h>

#include <cstdlib>

#include "toolkit/rendering/canvas.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/window_renderer.h"

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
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

void DrawFrame(toolkit::windows::WindowRenderer& renderer) {
  renderer.setBackground(toolkit::Color(0xFFFFF6FB));
  renderer.Render(
      [](toolkit::Canvas& canvas) {
        toolkit::Paint pink;
        pink.color = toolkit::Color(0xFFFF4FA3);
        canvas.drawRRect({{40, 80, 354, 120}, toolkit::BorderRadius::circular(20)}, pink);
        toolkit::TextStyle style;
        style.fontSize = 16;
        style.color = toolkit::Color(0xFF1B1220);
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
  toolkit::windows::WindowRenderer renderer(window);
  DrawFrame(renderer);
  ShowWindow(window, SW_SHOWNORMAL);
  DrawFrame(renderer);  // the first frame drawn into the shown window
  // With a number of milliseconds as its argument it ends itself that long after the frame.
  if (const int close_after = _wtoi(command_line); close_after > 0) SetTimer(window, 1, UINT(close_after), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
