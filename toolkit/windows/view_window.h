// The engine's view: a child window whose messages become view events for the application
// (size, DPI, mouse, wheel, keys, committed text, focus, paint requests).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "toolkit/windows/app_api.h"

namespace toolkit::windows {

using ViewEventSink = std::function<void(const QuorvelViewEvent&)>;

class ViewWindow {
 public:
  // Creates the window with the given size in physical pixels under parent (HWND_MESSAGE until
  // the host window adopts it) and sends the attach event.
  ViewWindow(int width, int height, HWND parent, ViewEventSink sink);
  // Sends the detach event, then destroys the window.
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  HWND handle() const { return window_; }
  // Asks the application to draw the whole view again.
  void RequestPaint();
  // The top-level window's DPI changed (WM_DPICHANGED).
  void OnDpiChanged(unsigned dpi);
  // Whether anybody can see the window; the application hears each change.
  void SetVisible(bool visible);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Send(QuorvelViewEvent event) const;
  void SendPointer(int32_t kind, int32_t button, WPARAM wparam, LPARAM lparam);
  void SendText(const std::wstring& text) const;
  void OnChar(wchar_t unit);
  void OnImeResult();

  HWND window_ = nullptr;
  bool attached_ = false;  // events flow only between attach and detach
  ViewEventSink sink_;
  unsigned dpi_ = 96;
  bool visible_ = true;
  bool tracking_leave_ = false;
  int32_t held_buttons_ = 0;
  wchar_t pending_high_surrogate_ = 0;
};

// The current modifier keys as kQuorvelModifier bits.
int32_t CurrentModifiers();
// The DPI the view is shown at (of its monitor; 96 when it cannot be read).
unsigned GetDpiForView(HWND window);

}  // namespace toolkit::windows
