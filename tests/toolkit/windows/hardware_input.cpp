/*
 * Turns clicks, wheel notches and text into INPUT records and hands them over one at a time
 * through Send. Pointer actions place the cursor first, because the button and wheel records carry
 * no position. Each public function stops at the first event that is refused and returns false, so
 * the events before it may already have been delivered.
 */
#include "tests/toolkit/windows/hardware_input.h"

namespace toolkit::windows::testing_input {
namespace {

// Wine's own entry for the input of its display drivers: one event, for one window.
using WineSendInput = BOOL(CDECL*)(HWND, const INPUT*, const void*);

WineSendInput WineEntry() {
  // Looked up once and kept; null where user32 has no such export, which makes Send fall back to
  // SendInput.
  static const auto entry = reinterpret_cast<WineSendInput>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "__wine_send_input")));
  return entry;
}

bool Send(HWND window, INPUT input) {
  // Only this path uses the window; SendInput lets the system choose the receiver by pointer
  // position or focus.
  if (WineSendInput entry = WineEntry()) return entry(window, &input, nullptr) != FALSE;
  return SendInput(1, &input, sizeof(input)) == 1;
}

bool Mouse(HWND window, DWORD flags, DWORD data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  input.mi.mouseData = data;
  return Send(window, input);
}

// The pointer put on the point; button and wheel events then come from there.
bool PointAt(HWND window, POINT client_point) {
  POINT screen = client_point;
  return ClientToScreen(window, &screen) && SetCursorPos(screen.x, screen.y);
}

}  // namespace

bool Click(HWND window, POINT client_point) {
  return PointAt(window, client_point) && Mouse(window, MOUSEEVENTF_LEFTDOWN) && Mouse(window, MOUSEEVENTF_LEFTUP);
}

bool Wheel(HWND window, POINT client_point, int notches) {
  if (!PointAt(window, client_point)) return false;
  // One event per notch: -3 sends three events of -120, and 0 sends none.
  const int step = notches < 0 ? -WHEEL_DELTA : WHEEL_DELTA;
  for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
    if (!Mouse(window, MOUSEEVENTF_WHEEL, static_cast<DWORD>(step))) return false;
  }
  return true;
}

bool Type(HWND window, const std::wstring& text) {
  for (const wchar_t unit : text) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = unit;
    input.ki.dwFlags = KEYEVENTF_UNICODE;
    if (!Send(window, input)) return false;
    input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    if (!Send(window, input)) return false;
  }
  return true;
}

}  // namespace toolkit::windows::testing_input
