/*
 * Opens a link with the user's default program on a background thread, so the caller gets a future
 * and is not held up by the shell. Links that isLaunchableUrl refuses give false without reaching
 * it.
 */
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "base/win32/wide_text.h"
#include "platform/url_launcher.h"
#include "toolkit/async/blocking.h"

namespace platform {
namespace {

class ShellUrlLauncher : public UrlLauncher {
 public:
  toolkit::Future<bool> launch(std::string url) override {
    if (!isLaunchableUrl(url)) return toolkit::Future<bool>::value(false);
    auto work = [url = std::move(url)] {
      HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      std::wstring address = quorvel::WideFromUtf8(url);
      auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
      // Only a successful initialization is balanced, including S_FALSE for a thread already set
      // up.
      if (SUCCEEDED(init)) CoUninitialize();
      // ShellExecuteW reports success as a value above 32.
      return result > 32;
    };
    return toolkit::runBlocking(std::move(work));
  }
};

}  // namespace

std::shared_ptr<UrlLauncher> createUrlLauncher() { return std::make_shared<ShellUrlLauncher>(); }

}  // namespace platform
