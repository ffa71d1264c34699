// app.dll as the engine sees it: loaded, checked for the interface version and its entry points.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/windows/app_api.h"

namespace toolkit::windows {

class AppLibrary {
 public:
  // path is absolute or relative to the executable's folder.
  explicit AppLibrary(const std::wstring& path);
  ~AppLibrary();
  AppLibrary(const AppLibrary&) = delete;
  AppLibrary& operator=(const AppLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }
  // Why loading failed, for the user; empty when loaded.
  const std::string& error() const { return error_; }

  int Start(const QuorvelHostApi* host, int argc, const char* const* argv) {
    started_ = true;
    return start_(host, argc, argv);
  }
  void Deliver(const char* channel, const uint8_t* bytes, size_t size, QuorvelReplyFn reply, void* context) const {
    deliver_(channel, bytes, size, reply, context);
  }
  void ViewEvent(const QuorvelViewEvent* event) const { view_event_(event); }
  void Lifecycle(const char* message) const { lifecycle_(message); }
  void Stop() const { stop_(); }

 private:
  void Fail(std::string error);

  HMODULE module_ = nullptr;
  bool started_ = false;
  std::string error_;
  decltype(&quorvel_app_start) start_ = nullptr;
  decltype(&quorvel_app_deliver) deliver_ = nullptr;
  decltype(&quorvel_app_view_event) view_event_ = nullptr;
  decltype(&quorvel_app_lifecycle) lifecycle_ = nullptr;
  decltype(&quorvel_app_stop) stop_ = nullptr;
};

// Tells the user that the application could not start: a message box, unless the environment
// variable QUORVEL_NO_DIALOGS is set (tests); always a line on stderr.
void ReportStartFailure(const std::string& error);

}  // namespace toolkit::windows
