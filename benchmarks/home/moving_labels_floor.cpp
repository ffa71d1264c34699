// The floor of the window at rest with scrolling names: the plainest Win32 program that does the
// same work, a window of the home tab's size whose two labels (as many as the benchmark's window
// shows moving) step by a pixel 26 times a second. A timer wakes the thread at each step, the two
// labels' areas of a kept pixel buffer change and each is copied into the window with
// SetDIBitsToDevice, as the window's software frames are.
#include <windows.h>

#include <vector>

namespace {

constexpr int kWidth = 442, kHeight = 673;
constexpr int kLabelWidth = 190, kLabelHeight = 16, kLabelTop = 508;
constexpr UINT kStepMs = 38;  // 26 steps a second

std::vector<UINT32> g_pixels(std::size_t(kWidth) * kHeight, 0xFFFFF6FB);
BITMAPINFO g_info{};
int g_step = 0;

void CopyInto(HDC dc, int left, int top, int width, int height) {
  SetDIBitsToDevice(dc, left, top, DWORD(width), DWORD(height), left, kHeight - (top + height), 0, kHeight,
                    g_pixels.data(), &g_info, DIB_RGB_COLORS);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER: {
      ++g_step;
      HDC dc = GetDC(window);
      for (int label = 0; label < 2; ++label) {
        const int left = 21 + label * 210;
        for (int y = kLabelTop; y < kLabelTop + kLabelHeight; ++y) {
          for (int x = left; x < left + kLabelWidth; ++x) {
            g_pixels[std::size_t(y) * kWidth + x] = (x + g_step) % 7 ? 0xFFFFFFFF : 0xFF1C1B1F;
          }
        }
        CopyInto(dc, left, kLabelTop, kLabelWidth, kLabelHeight);
      }
      ReleaseDC(window, dc);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      CopyInto(dc, 0, 0, kWidth, kHeight);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  g_info.bmiHeader.biSize = sizeof(g_info.bmiHeader);
  g_info.bmiHeader.biWidth = kWidth;
  g_info.bmiHeader.biHeight = -kHeight;  // top-down rows
  g_info.bmiHeader.biPlanes = 1;
  g_info.bmiHeader.biBitCount = 32;
  g_info.bmiHeader.biCompression = BI_RGB;
  WNDCLASSW wc{};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"MovingLabelsFloor";
  RegisterClassW(&wc);
  RECT frame{0, 0, kWidth, kHeight};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Moving labels floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  SetTimer(window, 1, kStepMs, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
