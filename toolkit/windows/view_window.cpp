/*
 * Turns the window messages of a child window into QuorvelViewEvent values and passes each to the
 * sink within the same call. Messages enter at WindowProc, which finds the object through the
 * window's user data and hands them to Handle; pointer, text and IME input go on to their helpers,
 * and all of it leaves through Send. The attach event comes first and the detach event last, with
 * attached_ keeping messages from Handle outside that span. Held buttons, a pending surrogate half
 * and the leave request are remembered from one message to the next.
 */
#include "toolkit/windows/view_window.h"

#include <imm.h>
#include <windowsx.h>

#include <string>

#include "base/win32/wide_text.h"
#include "toolkit/windows/current_module.h"

namespace toolkit::windows {
namespace {

constexpr wchar_t kViewClassName[] = L"QUORVEL_ENGINE_VIEW";

// A class that already exists counts as registered. After any other failure the flag stays false,
// so the next view tries again.
void RegisterViewClass(WNDPROC proc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW wc{};
  // A device context of its own, kept from frame to frame: frames are copied into it many times a
  // second, and a shared one is set up anew for each (under Wine that costs more than the copy).
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = proc;
  wc.hInstance = CurrentModule();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kViewClassName;
  registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// UTF-16 writes a character above U+FFFF as a high unit followed by a low one: U+1F600 is D83D,
// DE00.
bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Reads the buttons from the message's own key flags; held_buttons_ is kept apart from this and
// decides on capture and on which releases are sent.
int32_t HeldButtons(WPARAM wparam) {
  int32_t buttons = 0;
  if (wparam & MK_LBUTTON) buttons |= kQuorvelButtonLeft;
  if (wparam & MK_RBUTTON) buttons |= kQuorvelButtonRight;
  if (wparam & MK_MBUTTON) buttons |= kQuorvelButtonMiddle;
  return buttons;
}

}  // namespace

// GetKeyState is negative while a key is down. It follows the messages this thread has taken from
// its queue, so the modifiers match the event being handled.
int32_t CurrentModifiers() {
  int32_t modifiers = 0;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= kQuorvelModifierShift;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= kQuorvelModifierControl;
  if (GetKeyState(VK_MENU) < 0) modifiers |= kQuorvelModifierAlt;
  return modifiers;
}

// GetDpiForWindow is looked up at run time because some Windows versions lack it. The root window
// is asked first, then the screen's device context, and 96 is the last resort.
unsigned GetDpiForView(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  HWND top = GetAncestor(window, GA_ROOT);
  if (get_dpi_for_window != nullptr && top != nullptr) {
    if (const UINT dpi = get_dpi_for_window(top); dpi > 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

// Messages sent while CreateWindowExW runs get default handling, as attached_ is still false. The
// first size is therefore read from the client area and travels in the attach event. If creation
// fails, no attach event is sent and handle() stays null.
ViewWindow::ViewWindow(int width, int height, HWND parent, ViewEventSink sink) : sink_(std::move(sink)) {
  RegisterViewClass(WindowProc);
  window_ = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                            parent, nullptr, CurrentModule(), this);
  if (window_ == nullptr) return;
  dpi_ = GetDpiForView(window_);
  RECT client{};
  GetClientRect(window_, &client);
  QuorvelViewEvent attach{};
  attach.kind = kQuorvelViewAttach;
  attach.window = window_;
  attach.width = client.right - client.left;
  attach.height = client.bottom - client.top;
  attach.dpi = static_cast<int32_t>(dpi_);
  // Set before the event goes out, so that messages caused by the sink's handling of it are
  // already forwarded.
  attached_ = true;
  Send(attach);
}

// The detach event goes out while the window handle is still valid. Clearing the user data before
// DestroyWindow sends the messages of destruction to the default procedure instead of to this
// object.
ViewWindow::~ViewWindow() {
  if (window_ == nullptr) return;
  Send({.kind = kQuorvelViewDetach});
  attached_ = false;
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

// Calls the sink directly, without invalidating the window or waiting for WM_PAINT.
void ViewWindow::RequestPaint() {
  if (attached_) Send({.kind = kQuorvelViewPaint});
}

void ViewWindow::OnDpiChanged(unsigned dpi) {
  if (dpi == 0 || dpi == dpi_) return;
  dpi_ = dpi;
  Send({.kind = kQuorvelViewDpiChange, .dpi = static_cast<int32_t>(dpi)});
}

// The view starts as visible, so the first event sent can only be a change to hidden.
void ViewWindow::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (attached_) Send({.kind = kQuorvelViewVisibility, .visible = visible ? 1 : 0});
}

void ViewWindow::Send(QuorvelViewEvent event) const {
  if (sink_) sink_(event);
}

// The coordinates are signed: during capture the pointer may be left of or above the view, and x =
// -5 must not turn into 65531.
void ViewWindow::SendPointer(int32_t kind, int32_t button, WPARAM wparam, LPARAM lparam) {
  QuorvelViewEvent event{};
  event.kind = kind;
  event.x = GET_X_LPARAM(lparam);
  event.y = GET_Y_LPARAM(lparam);
  event.button = button;
  event.buttons = HeldButtons(wparam);
  event.modifiers = CurrentModifiers();
  Send(event);
}

void ViewWindow::SendText(const std::wstring& text) const {
  const std::string utf8 = quorvel::Utf8FromWide(text);
  if (utf8.empty()) return;
  QuorvelViewEvent event{};
  event.kind = kQuorvelViewText;
  // Points into the local string, so the sink must copy any text it needs after the call.
  event.text = utf8.c_str();
  event.text_size = utf8.size();
  Send(event);
}

// WM_CHAR brings one UTF-16 unit at a time. A high half waits here for the next unit, which clears
// it whatever it is: D83D then DE00 sends one text, while D83D then "A" sends just "A".
void ViewWindow::OnChar(wchar_t unit) {
  if (IsHighSurrogate(unit)) {
    pending_high_surrogate_ = unit;
    return;
  }
  const wchar_t high = pending_high_surrogate_;
  pending_high_surrogate_ = 0;
  if (IsLowSurrogate(unit)) {
    if (high != 0) SendText(std::wstring{high, unit});
    return;  // a lone low half is dropped
  }
  // Control characters (Enter, Backspace, Tab, Escape, Ctrl+letter) arrive as key events.
  if (unit < 0x20 || unit == 0x7F) return;
  SendText(std::wstring(1, unit));
}

void ViewWindow::OnImeResult() {
  HIMC context = ImmGetContext(window_);
  if (context == nullptr) return;
  // With no buffer the call returns the size in bytes, not characters: 6 bytes make a string of 3
  // units. Errors come back negative and are skipped along with empty results.
  const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
  if (bytes > 0) {
    std::wstring text(static_cast<size_t>(bytes) / sizeof(wchar_t), L'\0');
    ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
    SendText(text);
  }
  ImmReleaseContext(window_, context);
}

LRESULT ViewWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const int32_t button = message == WM_LBUTTONDOWN   ? kQuorvelButtonLeft
                             : message == WM_RBUTTONDOWN ? kQuorvelButtonRight
                                                         : kQuorvelButtonMiddle;
      // A click does not focus a child window by itself. SetFocus delivers WM_SETFOCUS before it
      // returns, so the focus event precedes the pointer event.
      if (GetFocus() != window_) SetFocus(window_);
      // Capture starts with the first button, so moves and releases outside the view still arrive
      // here.
      if (held_buttons_ == 0) SetCapture(window_);
      held_buttons_ |= button;
      SendPointer(kQuorvelViewPointerDown, button, wparam, lparam);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      const int32_t button = message == WM_LBUTTONUP   ? kQuorvelButtonLeft
                             : message == WM_RBUTTONUP ? kQuorvelButtonRight
                                                       : kQuorvelButtonMiddle;
      // Must be read before the bit is cleared. A release whose press this view did not record is
      // not forwarded.
      const bool was_held = (held_buttons_ & button) != 0;
      held_buttons_ &= ~button;
      // Capture lasts until the last button is up: after left down, right down, left up, the right
      // button still holds it.
      if (held_buttons_ == 0 && GetCapture() == window_) ReleaseCapture();
      if (was_held) SendPointer(kQuorvelViewPointerUp, button, wparam, lparam);
      return 0;
    }
    // Also arrives during ReleaseCapture above, when the mask is already zero.
    case WM_CAPTURECHANGED:
      held_buttons_ = 0;
      return 0;
    case WM_MOUSEMOVE:
      // A leave request serves once and ends with WM_MOUSELEAVE, so the first move after each
      // entry makes a new one. If the request fails, the next move tries again.
      if (!tracking_leave_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
        tracking_leave_ = TrackMouseEvent(&track) != FALSE;
      }
      SendPointer(kQuorvelViewPointerMove, 0, wparam, lparam);
      return 0;
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      Send({.kind = kQuorvelViewPointerLeave});
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
      ScreenToClient(window_, &point);
      QuorvelViewEvent event{};
      event.kind = kQuorvelViewWheel;
      event.x = point.x;
      event.y = point.y;
      // Signed, in units where 120 is one notch; finer devices send smaller steps.
      event.wheel_delta = GET_WHEEL_DELTA_WPARAM(wparam);
      event.horizontal = message == WM_MOUSEHWHEEL ? 1 : 0;
      // The low word holds the key flags; the high word is the wheel delta and must be kept out of
      // the button test.
      event.buttons = HeldButtons(GET_KEYSTATE_WPARAM(wparam));
      event.modifiers = CurrentModifiers();
      Send(event);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      QuorvelViewEvent event{};
      event.kind = down ? kQuorvelViewKeyDown : kQuorvelViewKeyUp;
      event.key = static_cast<int32_t>(wparam);
      event.modifiers = CurrentModifiers();
      // Bit 30 says the key was already down. It is set on releases too, so it means a repeat only
      // for key-down messages.
      event.repeat = down && (lparam & (1 << 30)) != 0 ? 1 : 0;
      Send(event);
      // System keys keep their default meaning (Alt+F4, the window menu).
      if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) return DefWindowProcW(window_, message, wparam, lparam);
      return 0;
    }
    case WM_CHAR:
      OnChar(static_cast<wchar_t>(wparam));
      return 0;
    case WM_IME_COMPOSITION:
      // Only committed text is taken here; a composition still in progress is left to the default
      // handling.
      if (lparam & GCS_RESULTSTR) {
        OnImeResult();
        // The result is delivered; the default would send it again as WM_IME_CHAR / WM_CHAR.
        if ((lparam & ~static_cast<LPARAM>(GCS_RESULTSTR | GCS_RESULTREADSTR | GCS_RESULTCLAUSE |
                                           GCS_RESULTREADCLAUSE)) == 0) {
          return 0;
        }
      }
      return DefWindowProcW(window_, message, wparam, lparam);
    case WM_SETFOCUS:
      Send({.kind = kQuorvelViewFocusIn});
      return 0;
    case WM_KILLFOCUS:
      // Otherwise a half left from before could join a unit typed after the focus returns.
      pending_high_surrogate_ = 0;
      Send({.kind = kQuorvelViewFocusOut});
      return 0;
    case WM_SIZE:
      Send({.kind = kQuorvelViewResize, .width = LOWORD(lparam), .height = HIWORD(lparam)});
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // This pair validates the update region, without which Windows would keep sending WM_PAINT.
      // It ends before the event is sent, so an area invalidated during drawing brings a new
      // WM_PAINT.
      BeginPaint(window_, &paint);
      EndPaint(window_, &paint);
      Send({.kind = kQuorvelViewPaint});
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the application paints every pixel
    case WM_SETCURSOR:
      // Over the content the application shows the pointer's shape as it moves.
      if (LOWORD(lparam) == HTCLIENT) return TRUE;
      return DefWindowProcW(window_, message, wparam, lparam);
    case WM_GETDLGCODE:
      // In a dialog-style message loop, this keeps Tab, Enter and the arrow keys coming to the
      // view.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

// WM_NCCREATE carries the object passed to CreateWindowExW. Storing window_ here makes it valid
// before that call returns.
LRESULT CALLBACK ViewWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<ViewWindow*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Before the attach event the application knows no window: nothing is sent.
  if (self == nullptr || !self->attached_) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->Handle(message, wparam, lparam);
}

}  // namespace toolkit::windows
