// A DPI-aware top-level window with one child content window and a dark or light title bar.
#pragma once

#include <windows.h>

#include <string>

namespace quorvel {

class Win32Window {
 public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Origin and size in 96-DPI pixels; scaled for the monitor nearest to the origin.
  bool Create(const std::wstring& title, const Point& origin, const Size& size);
  // True when the window was visible before.
  bool Show();
  void Destroy();
  void SetChildContent(HWND content);
  void SetQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }

  HWND GetHandle() const { return window_handle_; }
  RECT GetClientArea() const;

  static void UpdateTheme(HWND window);

 protected:
  virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  bool quit_on_close_ = false;
  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
};

}  // namespace quorvel
