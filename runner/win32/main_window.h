// The main window: hosts the UI engine's view, keeps the tray icon and hides to it on close.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <thread>

#include "runner/win32/win32_window.h"
#include "toolkit/windows/view_controller.h"

namespace quorvel {

class XrayClientPlugin;

class MainWindow : public Win32Window {
 public:
  explicit MainWindow(const toolkit::windows::EngineProject& project);
  ~MainWindow() override;

  void set_start_hidden(bool start_hidden) { start_hidden_ = start_hidden; }
  // The process's exit code: the one the application asked for, else 0.
  int exit_code() const { return exit_code_; }

 protected:
  LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnCreate() override;
  void OnDestroy() override;

 private:
  bool CreateContent();
  void AddTrayIcon();
  void RemoveTrayIcon();
  // On the way out the icon goes on a thread of its own, joined before the window goes: the
  // shell may take its time to hide it (under Wine on a display without a window manager, two
  // seconds), and the application winds down meanwhile.
  void RemoveTrayIconAside();
  void ShowMainWindow();
  void ShowTrayMenu();
  void Quit();

  toolkit::windows::EngineProject project_;
  std::unique_ptr<toolkit::windows::ViewController> view_controller_;
  XrayClientPlugin* plugin_ = nullptr;  // the engine's; null once the engine goes
  NOTIFYICONDATAW tray_icon_{};
  bool tray_icon_shown_ = false;
  std::thread tray_removal_;
  HMENU tray_menu_ = nullptr;
  bool creating_ = false;
  bool quit_after_create_ = false;
  bool quitting_ = false;
  bool shutting_down_ = false;  // the application winds down before the window goes
  bool start_hidden_ = false;
  int exit_code_ = 0;
};

// Registers the toolkit's own plugins with the engine, after the native VPN plugin.
void RegisterPlugins(toolkit::windows::ViewController& engine);

}  // namespace quorvel
