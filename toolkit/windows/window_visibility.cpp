/*
 * Works out whether any part of a top-level window's client area shows on the screen, and reports
 * when that answer may have changed. The check subtracts the windows above from the client
 * rectangle. The watch turns system window events into one delayed callback per burst and leaves
 * the check to its owner. Events and timer ticks both arrive through the message loop of the
 * thread that made the watch. The shared list of watches has no lock, so they all belong on one
 * thread.
 */
#include "toolkit/windows/window_visibility.h"

#include <dwmapi.h>

#include <algorithm>

namespace toolkit::windows {
namespace {

// The changes of a burst (a window dragged across ours) are looked at once, after this.
constexpr UINT kSettleMs = 100;

std::vector<WindowChangeWatch*>& Watches() {
  static std::vector<WindowChangeWatch*> watches;
  return watches;
}

// A cloaked window still counts as visible to IsWindowVisible, for example on another virtual
// desktop. A failed query counts as not cloaked.
bool Cloaked(HWND window) {
  BOOL cloaked = FALSE;
  return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked))) && cloaked;
}

// Where a window covering others shows, without the invisible borders that some frames have.
bool CoveredArea(HWND window, RECT* area) {
  if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, area, sizeof(*area)))) return true;
  return GetWindowRect(window, area) != FALSE;
}

// Windows with these styles may let what is below show through, so they are taken as hiding
// nothing.
bool HidesWhatIsBelow(HWND window) {
  if (!IsWindowVisible(window) || IsIconic(window) || Cloaked(window)) return false;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  return (style & (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOREDIRECTIONBITMAP)) == 0;
}

}  // namespace

bool WindowCanBeSeen(HWND top) {
  if (top == nullptr || !IsWindowVisible(top) || IsIconic(top) || Cloaked(top)) return false;
  RECT client{};
  if (!GetClientRect(top, &client) || client.right <= client.left || client.bottom <= client.top) return false;
  MapWindowPoints(top, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  // The virtual screen may start below zero: an origin of -1920 and a width of 3840 give a right
  // edge of 1920.
  const RECT screens{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                     GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                     GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  RECT onScreen{};
  if (!IntersectRect(&onScreen, &client, &screens)) return false;
  HRGN seen = CreateRectRgnIndirect(&onScreen);
  // When in doubt the window counts as seen.
  if (seen == nullptr) return true;
  RECT box{};
  // Walks up the z-order until nothing is left to cover. With a client area 800 wide, a
  // full-height window over 0 to 500 leaves 500 to 800; another over 400 to 900 empties the
  // region, and the answer is false.
  for (HWND above = GetWindow(top, GW_HWNDPREV); above != nullptr && GetRgnBox(seen, &box) != NULLREGION;
       above = GetWindow(above, GW_HWNDPREV)) {
    RECT area{};
    if (!HidesWhatIsBelow(above) || !CoveredArea(above, &area)) continue;
    if (HRGN covered = CreateRectRgnIndirect(&area)) {
      CombineRgn(seen, seen, covered, RGN_DIFF);
      DeleteObject(covered);
    }
  }
  const bool some = GetRgnBox(seen, &box) != NULLREGION;
  DeleteObject(seen);
  return some;
}

WindowChangeWatch::WindowChangeWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  Watches().push_back(this);
  // Narrow ranges keep out the many events between them. A range whose hook cannot be set is left
  // out.
  const std::pair<DWORD, DWORD> ranges[] = {
      {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
      {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND},
      {EVENT_OBJECT_SHOW, EVENT_OBJECT_REORDER},
      {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE},
      {EVENT_OBJECT_CLOAKED, EVENT_OBJECT_UNCLOAKED},
  };
  for (const auto& [first, last] : ranges) {
    if (HWINEVENTHOOK hook = SetWinEventHook(first, last, nullptr, &WindowChangeWatch::OnEvent, 0, 0,
                                             WINEVENT_OUTOFCONTEXT)) {
      hooks_.push_back(hook);
    }
  }
}

WindowChangeWatch::~WindowChangeWatch() {
  for (HWINEVENTHOOK hook : hooks_) UnhookWinEvent(hook);
  if (timer_ != 0) KillTimer(nullptr, timer_);
  std::erase(Watches(), this);
}

void CALLBACK WindowChangeWatch::OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD,
                                         DWORD) {
  // Moves of the caret, the pointer and the controls inside windows change nothing here.
  const bool ofATopLevel = window != nullptr && object == OBJID_WINDOW && child == CHILDID_SELF &&
                           GetAncestor(window, GA_ROOT) == window;
  if (!ofATopLevel && event != EVENT_SYSTEM_FOREGROUND) return;
  // The hook handle tells whose event this is, as each watch sets its own hooks.
  for (WindowChangeWatch* watch : Watches()) {
    if (std::find(watch->hooks_.begin(), watch->hooks_.end(), hook) == watch->hooks_.end()) continue;
    // Later events do not push the timer back: changes at 0, 40 and 90 ms give one callback at
    // about 100 ms, so a steady stream cannot delay it forever.
    if (watch->timer_ == 0) watch->timer_ = SetTimer(nullptr, 0, kSettleMs, &WindowChangeWatch::OnTimer);
  }
}

void CALLBACK WindowChangeWatch::OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  for (WindowChangeWatch* watch : Watches()) {
    if (watch->timer_ != timer) continue;
    watch->Changed();
    // Leaves the loop at once, since the callback may add or remove watches and so invalidate the
    // iteration.
    return;
  }
  // Reached when no watch owns the timer any more.
  KillTimer(nullptr, timer);
}

void WindowChangeWatch::Changed() {
  // The timer would repeat until killed. Its id is cleared before the callback, so a change
  // noticed during the callback can start a new one.
  KillTimer(nullptr, timer_);
  timer_ = 0;
  if (changed_) changed_();
}

}  // namespace toolkit::windows
