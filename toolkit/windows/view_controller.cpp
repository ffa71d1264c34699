#include "toolkit/windows/view_controller.h"

#include <string>

#include "lib/app_api.h"

namespace toolkit::windows {
namespace {

constexpr wchar_t kViewClassName[] = L"QUORVEL_ENGINE_VIEW";
// Posted to the view to render one frame; frames are drawn off screen, so a hidden window gets them.
constexpr UINT kRenderFrameMessage = WM_APP + 0x40;

void RegisterViewClass(WNDPROC proc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kViewClassName;
  registered = RegisterClassW(&wc) != 0;
}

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
  RegisterViewClass(ViewProc);
  view_ = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                          HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
}

ViewController::~ViewController() {
  if (started_) {
    app_->Lifecycle(kQuorvelLifecycleDetached);
    app_->Stop();
  }
  messenger_.Attach(nullptr);
  registry_.reset();  // plugins go first, while the view and the loop still exist
  if (view_ != nullptr) DestroyWindow(view_);
  app_.reset();
}

void ViewController::SendLifecycleMessage(const char* message) {
  if (started_) app_->Lifecycle(message);
}

void ViewController::SetExitRequestHandler(std::function<void(int exit_code)> handler) {
  messenger_.SetExitRequestHandler(std::move(handler));
}

std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) { return std::nullopt; }

void ViewController::SetNextFrameCallback(std::function<void()> callback) {
  next_frame_callback_ = std::move(callback);
}

void ViewController::ForceRedraw() {
  if (view_ != nullptr) PostMessageW(view_, kRenderFrameMessage, 0, 0);
}

void ViewController::ReloadSystemFonts() {}

PluginRegistrar* ViewController::GetRegistrarForPlugin(const std::string& plugin_name) {
  return has_engine() && registry_ ? registry_->GetRegistrarForPlugin(plugin_name) : nullptr;
}

void ViewController::OnFrameDrawn() {
  if (!next_frame_callback_) return;
  auto callback = std::move(next_frame_callback_);
  next_frame_callback_ = nullptr;
  callback();
}

LRESULT CALLBACK ViewController::ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRenderFrameMessage && self != nullptr) {
    InvalidateRect(window, nullptr, FALSE);
    self->OnFrameDrawn();
    return 0;
  }
  if (message == WM_PAINT && self != nullptr) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc != nullptr) {
      HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x16, 0x24));
      FillRect(dc, &paint.rcPaint, brush);
      DeleteObject(brush);
    }
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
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
