#include "toolkit/windows/view_controller.h"

#include <string>
#include <utility>

#include "toolkit/windows/app_api.h"

namespace toolkit::windows {
namespace {

constexpr Duration kVisibilityPoll{1000};

}  // namespace

ViewController::ViewController(int width, int height, const EngineProject& project)
    : project_(project), registry_(std::make_unique<PluginRegistry>(&messenger_)) {
  app_ = std::make_unique<AppLibrary>(project_.app_library);
  if (!app_->loaded()) {
    load_error_ = app_->error();
  } else {
    std::vector<const char*> argv;
    for (const std::string& argument : project_.entrypoint_arguments) argv.push_back(argument.c_str());
    messenger_.Attach(app_.get());
    if (app_->Start(messenger_.host_api(), static_cast<int>(argv.size()), argv.data()) == 0) {
      started_ = true;
    } else {
      messenger_.Attach(nullptr);
      load_error_ = "The application library failed to start; reinstall Quorvel.";
    }
  }
  if (!started_) {
    ReportStartFailure(load_error_);
    return;
  }
  messenger_.SetFrameDrawnHandler([this] { OnFrameDrawn(); });
  messenger_.SetExitRequestHandler([this](int exit_code) { OnExitRequest(exit_code); });
  messenger_.SetCloseRequestHandler([this] { OnCloseRequest(); });
  // A message-only parent until the host window adopts the view (SetParent).
  view_ = std::make_unique<ViewWindow>(width, height, HWND_MESSAGE,
                                       [app = app_.get()](const QuorvelViewEvent& event) { app->ViewEvent(&event); });
}

ViewController::~ViewController() {
  view_.reset();  // the detach event: the application draws no more
  if (started_) {
    if (!detached_sent_) app_->Lifecycle(kQuorvelLifecycleDetached);
    app_->Stop();
  }
  messenger_.SetFrameDrawnHandler(nullptr);
  messenger_.SetExitRequestHandler(nullptr);
  messenger_.SetCloseRequestHandler(nullptr);
  messenger_.Attach(nullptr);
  registry_.reset();  // plugins go first, while the loop still exists
  app_.reset();
}

void ViewController::SendLifecycleMessage(const char* message) {
  if (started_) app_->Lifecycle(message);
}

void ViewController::SetExitRequestHandler(std::function<void(int exit_code)> handler) {
  exit_handler_ = std::move(handler);
}

void ViewController::SetCloseRequestHandler(std::function<void()> handler) { close_handler_ = std::move(handler); }

bool ViewController::ShutDownApplication(std::chrono::milliseconds bound) {
  if (!started_ || detached_sent_) return true;
  detached_sent_ = true;
  shutting_down_ = true;
  application_finished_ = false;
  app_->Lifecycle(kQuorvelLifecycleDetached);
  const bool finished =
      PumpMessagesUntil([this] { return application_finished_; }, static_cast<DWORD>(bound.count()));
  shutting_down_ = false;
  return finished;
}

void ViewController::OnExitRequest(int exit_code) {
  requested_exit_code_ = exit_code;
  if (shutting_down_) {
    application_finished_ = true;
  } else if (exit_handler_) {
    exit_handler_(exit_code);
  } else {
    PostQuitMessage(exit_code);
  }
}

void ViewController::OnCloseRequest() {
  if (shutting_down_) {
    application_finished_ = true;
  } else if (close_handler_) {
    close_handler_();
  } else {
    PostQuitMessage(0);
  }
}

std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_DPICHANGED:
      // The top level still resizes itself to the suggested rectangle; the view then gets WM_SIZE.
      if (view_) view_->OnDpiChanged(HIWORD(wparam));
      break;
    case WM_SHOWWINDOW:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
    case WM_ACTIVATE:
      PostVisibilityCheck();
      break;
    default:
      break;
  }
  return std::nullopt;
}

void ViewController::PostVisibilityCheck() {
  if (!visibility_watched_ || visibility_check_posted_) return;
  visibility_check_posted_ = true;
  platform_runner_.PostTask([this] {
    visibility_check_posted_ = false;
    CheckVisibility();
  });
}

void ViewController::CheckVisibility() {
  if (!view_) return;
  HWND top = GetAncestor(view_->handle(), GA_ROOT);
  const bool seen = top != nullptr && WindowCanBeSeen(top);
  view_->SetVisible(seen);
  // Where the desktop tells nothing of other windows (Wine), a look now and then finds the window
  // covered or uncovered: while it is covered, and while frames are drawn. A window at rest is
  // not looked at; a hidden or minimised one hears of its own change.
  const bool drawing = std::exchange(frames_since_check_, 0) > 0;
  const bool covered = !seen && top != nullptr && IsWindowVisible(top) && !IsIconic(top);
  if (covered || drawing) PostVisibilityPoll();
}

void ViewController::PostVisibilityPoll() {
  if (visibility_poll_posted_) return;
  visibility_poll_posted_ = true;
  platform_loop_.postDelayed(kVisibilityPoll, [this] {
    visibility_poll_posted_ = false;
    PostVisibilityCheck();
  });
}

void ViewController::SetNextFrameCallback(std::function<void()> callback) {
  next_frame_callback_ = std::move(callback);
}

void ViewController::ForceRedraw() {
  if (view_) view_->RequestPaint();
}

void ViewController::ReloadSystemFonts() {}

PluginRegistrar* ViewController::GetRegistrarForPlugin(const std::string& plugin_name) {
  return has_engine() && registry_ ? registry_->GetRegistrarForPlugin(plugin_name) : nullptr;
}

void ViewController::OnFrameDrawn() {
  ++frames_since_check_;
  if (visibility_watched_) PostVisibilityPoll();
  if (!visibility_watched_) {
    // After the callback below (which may show the window): a window left hidden draws no more.
    platform_runner_.PostTask([this] {
      if (visibility_watched_) return;
      visibility_watched_ = true;
      window_changes_ = std::make_unique<WindowChangeWatch>([this] { PostVisibilityCheck(); });
      CheckVisibility();
    });
  }
  if (!next_frame_callback_ || next_frame_posted_) return;
  // Run after the application's frame has returned: showing the window sends messages to the view.
  next_frame_posted_ = true;
  platform_runner_.PostTask([this] {
    next_frame_posted_ = false;
    if (!next_frame_callback_) return;
    auto callback = std::move(next_frame_callback_);
    next_frame_callback_ = nullptr;
    callback();
  });
}

unsigned GetDpiForMonitor(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
    auto query = reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    const bool ok = query != nullptr && SUCCEEDED(query(monitor, 0 /* effective DPI */, &dpi_x, &dpi_y));
    FreeLibrary(shcore);
    if (ok && dpi_x > 0) return dpi_x;
  }
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

}  // namespace toolkit::windows
