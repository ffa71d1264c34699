// The smallest Win32 program of the start-up benchmark: a window of Quorvel's size that paints
// one frame with GDI (a background, a rounded box and a line of text), then waits to be closed
// (or, given a number of milliseconds, closes itself that long after the frame). A click paints
// the frame again with the box in the other of two colours: the plainest answer to a click.
#include <windows.h>

#include <cstdlib>

namespace {

bool g_otherColour = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      HBRUSH background = CreateSolidBrush(RGB(0xFF, 0xF6, 0xFB));
      FillRect(dc, &client, background);
      DeleteObject(background);
      HBRUSH pink = CreateSolidBrush(g_otherColour ? RGB(0x4F, 0x7F, 0xFF) : RGB(0xFF, 0x4F, 0xA3));
      HGDIOBJ previous = SelectObject(dc, pink);
      RoundRect(dc, 40, 80, client.right - 40, 200, 40, 40);
      SelectObject(dc, previous);
      DeleteObject(pink);
      SetBkMode(dc, TRANSPARENT);
      TextOutW(dc, 60, 240, L"Quorvel", 7);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONUP:
      g_otherColour = !g_otherColour;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"QUORVEL_BENCHMARK_GDI";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Benchmark GDI", WS_OVERLAPPEDWINDOW, 10, 10, 450, 700, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  // With a number of milliseconds as its argument it ends itself that long after the frame.
  if (const int close_after = _wtoi(command_line); close_after > 0) SetTimer(window, 1, UINT(close_after), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
