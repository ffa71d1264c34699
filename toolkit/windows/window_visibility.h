// Whether anybody can see a top-level window, and word of the changes on the desktop that may
// alter it.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace toolkit::windows {

// Shown, not minimised, and some of its client area lies on a screen without the shown windows
// above it covering it all (windows that may let what is below show through cover nothing).
bool WindowCanBeSeen(HWND top);

// Calls `changed` on this thread soon after a top-level window of the desktop was shown, hidden,
// moved, minimised, restored or brought to the front; changes close together call it once.
class WindowChangeWatch {
 public:
  explicit WindowChangeWatch(std::function<void()> changed);
  ~WindowChangeWatch();
  WindowChangeWatch(const WindowChangeWatch&) = delete;
  WindowChangeWatch& operator=(const WindowChangeWatch&) = delete;

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD thread,
                               DWORD time);
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD);
  void Changed();

  std::function<void()> changed_;
  std::vector<HWINEVENTHOOK> hooks_;
  UINT_PTR timer_ = 0;
};

}  // namespace toolkit::windows
