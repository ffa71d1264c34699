/*
 * Hosts the engine's view in a Win32 window with a tray icon beside it. Messages go to the engine
 * first, then to the policy functions, whose answers are carried out here. An ordinary close hides
 * the window, whereas Quit lets the application wind down and then destroys the window, and
 * OnDestroy takes the engine down. Long steps can let further messages in, so the flags for
 * creating, quitting and shutting down decide what a nested message may do.
 */
#include "runner/win32/main_window.h"

#include <cwchar>
#include <optional>
#include <system_error>

#include "plugin/logger.h"
#include "plugin/xray_client_plugin.h"
#include "runner/runner_policy.h"
#include "runner/win32/plugin_registration.h"
#include "runner/win32/runner_utils.h"

namespace quorvel {

MainWindow::MainWindow(const toolkit::windows::EngineProject& project) : project_(project) {}

MainWindow::~MainWindow() {
  // Destroying a thread object that is still joinable ends the process, so the icon's removal is
  // waited for here if OnDestroy has not done so.
  if (tray_removal_.joinable()) tray_removal_.join();
  view_controller_.reset();
}

bool MainWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;
  // Messages sent from outside (the end of the session, "Exit") may be handled while the engine
  // starts; a quit among them waits until the window is whole.
  creating_ = true;
  const bool created = CreateContent();
  creating_ = false;
  // Posted rather than called, so the quit is handled from the message queue after this method has
  // returned. It is dropped when creation failed.
  if (created && quit_after_create_) PostMessageW(GetHandle(), WM_COMMAND, kCommandExit, 0);
  return created;
}

bool MainWindow::CreateContent() {
  const RECT frame = GetClientArea();
  // The plugin belongs to the engine, so the pointer is cleared before the controller that holds
  // the engine goes.
  plugin_ = nullptr;
  view_controller_.reset();
  view_controller_ = std::make_unique<toolkit::windows::ViewController>(frame.right - frame.left,
                                                                         frame.bottom - frame.top, project_);
  if (!view_controller_->has_engine() || view_controller_->view_window() == nullptr) return false;

  view_controller_->SetCloseRequestHandler([this] { Quit(); });
  view_controller_->SetExitRequestHandler([this](int exit_code) {
    // Stored before Quit, which returns early when a quit is already under way; the code is kept
    // even then.
    exit_code_ = exit_code;
    Quit();
  });
  plugin_ = RegisterOwnPlugin(*view_controller_);
  RegisterPlugins(*view_controller_);
  SetChildContent(view_controller_->view_window());

  // Set before the redraw is forced, so that the frame it brings finds the callback in place.
  view_controller_->SetNextFrameCallback([this] {
    Logger::Instance().Info(start_hidden_ ? "First frame drawn; the window stays in the tray (started at log-on)"
                                          : "First frame drawn; showing the window");
    if (!start_hidden_) Show();
  });
  view_controller_->ForceRedraw();
  AddTrayIcon();
  return true;
}

void MainWindow::OnDestroy() {
  KillStaleChildProcesses();
  RemoveTrayIcon();
  if (tray_removal_.joinable()) tray_removal_.join();
  if (tray_menu_ != nullptr) {
    DestroyMenu(tray_menu_);
    tray_menu_ = nullptr;
  }
  // The engine goes down here, and with it the native plugin and its stop sequence.
  plugin_ = nullptr;
  // Moving the controller out leaves the member null, so messages that arrive while the engine
  // goes down skip it in MessageHandler.
  auto controller = std::move(view_controller_);
  controller.reset();
  Win32Window::OnDestroy();
}

LRESULT MainWindow::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (view_controller_) {
    if (auto result = view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) return *result;
  }
  switch (message) {
    case WM_CLOSE:
      if (shutting_down_) return 0;  // the window goes once the application has wound down
      if (DecideClose(quitting_) == CloseAction::kDestroy) {
        DestroyWindow(window);
      } else {
        // The icon is the user's way back to a hidden window, so it is put up first; the call does
        // nothing when it is already there.
        AddTrayIcon();
        ShowWindow(window, SW_HIDE);
      }
      return 0;
    case WM_QUERYENDSESSION:
      // The winding down happens before the answer, and 1 agrees to the end of the session. During
      // creation the quit is only noted.
      Quit();
      return 1;
    case WM_FONTCHANGE:
      if (view_controller_) view_controller_->ReloadSystemFonts();
      break;
    case WM_GETMINMAXINFO: {
      int dpi_x = 0;
      int dpi_y = 0;
      if (HDC dc = GetDC(window)) {
        dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
        dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(window, dc);
      }
      // Without a device context both values stay 0 and count as 96. At 144 DPI the minimum is 675
      // x 1050 and the maximum 1200 x 1200.
      const TrackingSizes sizes = ComputeTrackingSizes(dpi_x, dpi_y);
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = {sizes.minimum.width, sizes.minimum.height};
      info->ptMaxTrackSize = {sizes.maximum.width, sizes.maximum.height};
      return 0;
    }
    case WM_COMMAND:
      switch (DecideCommand(LOWORD(wparam))) {
        case CommandAction::kShowMainWindow:
          ShowMainWindow();
          return 0;
        case CommandAction::kQuit:
          Quit();
          return 0;
        case CommandAction::kNotOurs:
          break;
      }
      break;
    case kTrayCallbackMessage:
      switch (DecideTrayMouse(static_cast<unsigned>(lparam))) {
        case TrayAction::kShowMainWindow:
          ShowMainWindow();
          break;
        case TrayAction::kShowMenu:
          ShowTrayMenu();
          break;
        case TrayAction::kNothing:
          break;
      }
      return 0;
    default:
      break;
  }
  return Win32Window::MessageHandler(window, message, wparam, lparam);
}

void MainWindow::Quit() {
  if (creating_) {
    quit_after_create_ = true;
    return;
  }
  if (quitting_) return;
  // Set before the icon goes, because AddTrayIcon refuses from here on and a late message cannot
  // bring it back.
  quitting_ = true;
  // A start still under way gives up its long waits, so that the application's stop comes soon.
  if (plugin_ != nullptr) plugin_->ProgramEnding();
  RemoveTrayIconAside();
  if (view_controller_) {
    // The application disconnects and asks to close; the window is out of sight meanwhile.
    ShowWindow(GetHandle(), SW_HIDE);
    // While the application winds down, WM_CLOSE is swallowed, so the window is not destroyed in
    // the middle of the call.
    shutting_down_ = true;
    view_controller_->ShutDownApplication(kApplicationShutdownBound);
    shutting_down_ = false;
    // Checked again because messages handled during the wait may have taken the controller away. A
    // code the application asked for replaces the stored one.
    if (view_controller_) {
      if (const std::optional<int> code = view_controller_->requested_exit_code()) exit_code_ = *code;
    }
  }
  if (GetHandle() != nullptr) DestroyWindow(GetHandle());
}

void MainWindow::ShowMainWindow() {
  HWND window = GetHandle();
  ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
}

void MainWindow::ShowTrayMenu() {
  // Also builds the menu on first use; it can still be null when the program is quitting or the
  // menu could not be made.
  AddTrayIcon();
  if (tray_menu_ == nullptr) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  HWND window = GetHandle();
  // Without the foreground, the popup would stay open when the user clicks elsewhere.
  SetForegroundWindow(window);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(tray_menu_, TPM_RETURNCMD | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, window, nullptr));
  // TPM_RETURNCMD returns the choice instead of sending it, with 0 for a dismissed menu. Posting
  // it brings it through the same WM_COMMAND path as other commands.
  if (chosen != 0) PostMessageW(window, WM_COMMAND, chosen, 0);
}

void MainWindow::AddTrayIcon() {
  if (tray_icon_shown_ || quitting_) return;
  tray_icon_ = {};
  tray_icon_.cbSize = sizeof(tray_icon_);
  tray_icon_.hWnd = GetHandle();
  tray_icon_.uID = kTrayIconId;
  tray_icon_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  tray_icon_.uCallbackMessage = kTrayCallbackMessage;
  tray_icon_.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResourceId));
  // wcsncpy does not terminate a text it cuts, so the last element is left at the zero set above.
  wcsncpy(tray_icon_.szTip, kTrayTip, (sizeof(tray_icon_.szTip) / sizeof(wchar_t)) - 1);
  Shell_NotifyIconW(NIM_ADD, &tray_icon_);
  tray_icon_shown_ = true;
  if (tray_menu_ == nullptr) {
    tray_menu_ = CreatePopupMenu();
    if (tray_menu_ != nullptr) {
      AppendMenuW(tray_menu_, MF_STRING, kCommandOpen, L"Open");
      AppendMenuW(tray_menu_, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(tray_menu_, MF_STRING, kCommandExit, L"Exit");
    }
  }
}

void MainWindow::RemoveTrayIcon() {
  if (!tray_icon_shown_) return;
  Shell_NotifyIconW(NIM_DELETE, &tray_icon_);
  tray_icon_shown_ = false;
}

void MainWindow::RemoveTrayIconAside() {
  if (!tray_icon_shown_) return;
  // Cleared first, so that RemoveTrayIcon in OnDestroy does not delete the icon a second time.
  tray_icon_shown_ = false;
  try {
    // The thread works on its own copy of the icon data and touches no member, and this thread
    // need not wait for the shell. Assigning over a joinable thread would end the process; the
    // quitting flag lets this run only once.
    tray_removal_ = std::thread([icon = tray_icon_]() mutable { Shell_NotifyIconW(NIM_DELETE, &icon); });
  } catch (const std::system_error&) {
    // No thread could be started, so the icon is removed on this one.
    Shell_NotifyIconW(NIM_DELETE, &tray_icon_);
  }
}

}  // namespace quorvel
