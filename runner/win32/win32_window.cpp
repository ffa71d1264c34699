/*
 * Wraps one native window in an object and routes its messages to a virtual handler. Create
 * registers the shared window class and makes the window; during that call WndProc stores the
 * object's pointer in the window's user data, and later messages reach MessageHandler through it.
 * Destruction can begin with Destroy or with the system's WM_DESTROY, and each leads into the
 * other, so the handle is cleared first on both paths. The class registration is shared by all
 * objects and goes when their count reaches zero.
 */
#include "runner/win32/win32_window.h"

#include <dwmapi.h>

#include <optional>

#include "runner/runner_policy.h"
#include "toolkit/windows/view_controller.h"

namespace quorvel {
namespace {

constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";

// Counts Win32Window objects, not native windows: an object counts even before Create.
int g_live_windows = 0;
bool g_class_registered = false;

// The function is looked up at run time because older Windows lacks it, and a direct import would
// keep the program from starting there.
void EnableFullDpiSupportIfAvailable(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (user32 == nullptr) return;
  using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
  FreeLibrary(user32);
}

void RegisterWindowClassOnce(WNDPROC proc) {
  if (g_class_registered) return;
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kIconResourceId));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kMainWindowClassName;
  RegisterClassW(&wc);
  g_class_registered = true;
}

// Windows refuses this while a window of the class exists. Clearing the flag lets a later Create
// register the class again.
void UnregisterWindowClass() {
  UnregisterClassW(kMainWindowClassName, GetModuleHandleW(nullptr));
  g_class_registered = false;
}

}  // namespace

Win32Window::Win32Window() { ++g_live_windows; }

Win32Window::~Win32Window() {
  // The count drops before Destroy, which compares it with zero to decide whether the class goes
  // too. A derived class's OnDestroy can't be reached from here, as its part of the object is
  // already gone.
  --g_live_windows;
  Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
  // A second Create replaces the earlier window. OnDestroy therefore also runs before the first
  // window exists.
  Destroy();
  RegisterWindowClassOnce(WndProc);

  const POINT target{origin.x, origin.y};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const PixelRect rect =
      ScaleWindowRect(origin.x, origin.y, size.width, size.height, toolkit::windows::GetDpiForMonitor(monitor));
  // `this` travels to WndProc as the creation parameter. WM_NCCREATE arrives inside this call, so
  // window_handle_ is already set when OnCreate runs.
  HWND window = CreateWindowExW(0, kMainWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, rect.x, rect.y,
                                rect.width, rect.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;
  UpdateTheme(window);
  return OnCreate();
}

bool Win32Window::Show() { return ShowWindow(window_handle_, SW_SHOWNORMAL) != 0; }

void Win32Window::Destroy() {
  // DestroyWindow below sends WM_DESTROY at once, and its handler calls Destroy again, so an
  // override has to bear being called more than once for one window.
  OnDestroy();
  if (window_handle_ != nullptr) {
    HWND window = window_handle_;
    // Cleared before the call, so that the nested Destroy finds no window to destroy.
    window_handle_ = nullptr;
    DestroyWindow(window);
  }
  if (g_live_windows == 0) UnregisterWindowClass();
}

void Win32Window::SetChildContent(HWND content) {
  child_content_ = content;
  // The parent comes first: a child's position is measured from its parent's client area, which
  // MoveWindow relies on.
  SetParent(content, window_handle_);
  const RECT frame = GetClientArea();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  SetFocus(child_content_);
}

RECT Win32Window::GetClientArea() const {
  RECT frame{};
  GetClientRect(window_handle_, &frame);
  return frame;
}

void Win32Window::UpdateTheme(HWND window) {
  DWORD value = 0;
  DWORD value_size = sizeof(value);
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &value_size);
  // A value that can't be read goes on as "no value". If no choice comes back, the title bar stays
  // as it is.
  const std::optional<bool> dark =
      DarkTitleBarFromThemeValue(status == ERROR_SUCCESS ? std::optional<uint32_t>(value) : std::nullopt);
  if (!dark) return;
  // The attribute is read as a four-byte BOOL, so a C++ bool wouldn't do.
  const BOOL enable_dark = *dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &enable_dark, sizeof(enable_dark));
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    EnableFullDpiSupportIfAvailable(window);
    static_cast<Win32Window*>(create->lpCreateParams)->window_handle_ = window;
    // The default handler's result has to be returned, as FALSE here would cancel the window's
    // creation.
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->MessageHandler(window, message, wparam, lparam);
  }
  // Some messages come before WM_NCCREATE, when no object is attached yet.
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // The system is already destroying this window, so Destroy must not ask for it again.
      window_handle_ = nullptr;
      Destroy();
      if (quit_on_close_) PostQuitMessage(0);
      return 0;
    case WM_SIZE: {
      const RECT frame = GetClientArea();
      if (child_content_ != nullptr) {
        MoveWindow(child_content_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (child_content_ != nullptr) SetFocus(child_content_);
      return 0;
    case WM_DPICHANGED: {
      // Windows supplies a rectangle fitted to the new DPI. Taking it resizes the window, and the
      // resulting WM_SIZE refits the child.
      auto* suggested = reinterpret_cast<RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      UpdateTheme(window);
      return 0;
    default:
      // Messages such as WM_NCDESTROY still follow WM_DESTROY, when the stored handle is null; the
      // parameter serves then.
      return DefWindowProcW(window_handle_ != nullptr ? window_handle_ : window, message, wparam, lparam);
  }
}

}  // namespace quorvel
