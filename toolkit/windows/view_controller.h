// The UI engine as the runner hosts it: the engine project, the view controller whose view is a
// child window of the main window, and the engine's DPI query.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/async/real_event_loop.h"
#include "toolkit/channels/plugin_registrar.h"
#include "toolkit/windows/app_channel_messenger.h"
#include "toolkit/windows/app_library.h"
#include "toolkit/windows/view_window.h"
#include "toolkit/windows/win32_loop_driver.h"
#include "toolkit/windows/win32_task_runner.h"
#include "toolkit/windows/window_visibility.h"

namespace toolkit::windows {

struct EngineProject {
  std::wstring data_folder;                      // relative to the executable's folder
  std::vector<std::string> entrypoint_arguments;  // UTF-8, handed to the application
  std::wstring app_library = L"app.dll";         // absolute or relative to the executable's folder
};

class ViewController {
 public:
  ViewController(int width, int height, const EngineProject& project);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // False when app.dll is missing, broken or would not start; the user has been told (load_error).
  bool has_engine() const { return started_; }
  HWND view_window() const { return view_ ? view_->handle() : nullptr; }

  // Offered every top-level window message first; a value means the engine handled it.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Runs once, after the application has drawn its next frame into the view.
  void SetNextFrameCallback(std::function<void()> callback);
  // Asks the application to draw the whole view again.
  void ForceRedraw();
  void ReloadSystemFonts();
  // The registrar the engine keeps for a plugin name; null when the engine has none.
  PluginRegistrar* GetRegistrarForPlugin(const std::string& plugin_name);
  // The platform side of the channels to the application.
  BinaryMessenger* messenger() { return &messenger_; }
  // Hands one of the kQuorvelLifecycle messages to the application.
  void SendLifecycleMessage(const char* message);
  // Called when the application asks to end the program, or to close its window for good; by
  // default the message loop quits. Both run as tasks of the platform thread.
  void SetExitRequestHandler(std::function<void(int exit_code)> handler);
  void SetCloseRequestHandler(std::function<void()> handler);

  // The window is going for good: tells the application it is detached and runs this thread's
  // messages until the application asks to close or exit, or until `bound` has passed. Those
  // requests end the wait instead of reaching the handlers above. Once per controller; true
  // when the application finished in time.
  bool ShutDownApplication(std::chrono::milliseconds bound);
  // The exit code the application asked for, if it did.
  std::optional<int> requested_exit_code() const { return requested_exit_code_; }

  const std::string& load_error() const { return load_error_; }

 private:
  void OnFrameDrawn();
  // Tells the application, once the state has settled, whether anybody can see the window.
  void PostVisibilityCheck();
  void CheckVisibility();
  void PostVisibilityPoll();
  void OnExitRequest(int exit_code);
  void OnCloseRequest();

  EngineProject project_;
  // The platform thread's tasks; declared before the registry: plugins are destroyed first and
  // may still post answers.
  RealEventLoop platform_loop_;
  Win32LoopDriver platform_driver_{platform_loop_};
  Win32TaskRunner platform_runner_{platform_loop_};
  AppChannelMessenger messenger_{&platform_runner_};
  std::unique_ptr<PluginRegistry> registry_;
  std::unique_ptr<AppLibrary> app_;
  bool started_ = false;
  std::unique_ptr<ViewWindow> view_;
  bool next_frame_posted_ = false;
  // From the first frame drawn on: until then the window waits hidden for it.
  bool visibility_watched_ = false;
  bool visibility_check_posted_ = false;
  bool visibility_poll_posted_ = false;
  int frames_since_check_ = 0;
  std::unique_ptr<WindowChangeWatch> window_changes_;
  std::string load_error_;
  std::function<void()> next_frame_callback_;
  std::function<void(int)> exit_handler_;
  std::function<void()> close_handler_;
  bool detached_sent_ = false;
  bool shutting_down_ = false;
  bool application_finished_ = false;
  std::optional<int> requested_exit_code_;
};

// The DPI of a monitor as the engine scales for it (96 when it cannot be read).
unsigned GetDpiForMonitor(HMONITOR monitor);

}  // namespace toolkit::windows
