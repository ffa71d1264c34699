// Entry points of app.dll, the application library the runner's engine loads. The application
// runs on the platform thread: its event loop is driven by that thread's Win32 message loop, and
// its view draws into the engine's view window.
#include <windows.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "lib/ui/app/app_environment.h"
#include "lib/ui/app/main.h"
#include "lib/ui/shell/image_fetch.h"
#include "lib/ui/shell/system_text_clipboard.h"
#include "lib/utils/service_address.h"
#include "platform/services.h"
#include "toolkit/async/blocking_pool.h"
#include "toolkit/async/real_event_loop.h"
#include "toolkit/material/asset_bundle.h"
#include "toolkit/material/image_cache.h"
#include "toolkit/view/host_api_messenger.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/windows/app_api.h"
#include "toolkit/windows/app_view/app_view.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/graphics_scope.h"
#include "toolkit/windows/graphics/private_fonts.h"
#include "toolkit/windows/win32_loop_driver.h"

namespace {

// A backend on this machine that a driven test names in QUORVEL_TEST_BACKEND; nothing else is
// taken from the environment.
std::string BackendStandIn() {
  wchar_t text[64];
  const DWORD length = GetEnvironmentVariableW(L"QUORVEL_TEST_BACKEND", text, 64);
  if (length == 0 || length >= 64) return {};
  std::string ascii;
  for (DWORD i = 0; i < length; ++i) {
    if (text[i] > 0x7F) return {};
    ascii.push_back(static_cast<char>(text[i]));
  }
  return ascii;
}

// QUORVEL_FRAME_TIMES=1: each frame's drawing time on standard error (the benchmarks read it).
bool FrameTimesWanted() {
  wchar_t value[4] = {};
  return GetEnvironmentVariableW(L"QUORVEL_FRAME_TIMES", value, 4) == 1 && value[0] == L'1';
}

// How long the program's end waits for blocking work that cannot give up (store and file writes,
// child programs). Requests and connections are stopped at once and do not hold it.
constexpr std::chrono::milliseconds kBlockingWorkWaitAtExit{1000};
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";

toolkit::Brightness SystemBrightness() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0 ? toolkit::Brightness::dark : toolkit::Brightness::light;
}

// The user's interface language as language and country ("ru-RU" -> ru, RU).
toolkit::Locale SystemLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 0) return {"en", ""};
  std::string tag;
  for (const wchar_t* c = name; *c != 0; ++c) tag.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
  const size_t dash = tag.find_first_of("-_");
  toolkit::Locale locale{tag.substr(0, dash), dash == std::string::npos ? "" : tag.substr(dash + 1)};
  for (char& c : locale.languageCode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t script = locale.countryCode.find_first_of("-_");  // "sr-Latn-RS" and the like
  if (script != std::string::npos) locale.countryCode = locale.countryCode.substr(script + 1);
  return locale;
}

// The running application; members are made in order and go in the reverse one.
struct Application {
  explicit Application(const QuorvelHostApi* host)
      : host(host),
        view(binding, loop, {.onFrameDrawn = [host] {
                               if (host->frame_drawn != nullptr) host->frame_drawn(host->host);
                             },
                             .logFrameTimes = FrameTimesWanted()}) {
    // The themes' "Inter" comes from the fonts beside the program; without them the fallbacks draw.
    toolkit::windows::DWriteTextShaper::LoadPrivateFonts(
        toolkit::windows::FontFilesIn(services.paths->executableDir() / "assets" / "fonts"));
    toolkit::AssetBundle::setCurrent(&assets);
    toolkit::TextClipboard::setCurrent(&clipboard);
    toolkit::ImageCache::instance().setFetch(app::makeImageFetch(services.makeHttpClient));

    toolkit::MediaQueryData media = binding.mediaQuery();
    media.platformBrightness = SystemBrightness();
    binding.setMediaQuery(media);

    app::AppEnvironment environment;
    environment.services = services;
    environment.messenger = &messenger;
    environment.platformLocale = SystemLocale();
    environment.backendBaseUrl = app::backendBaseFor(environment.backendBaseUrl, BackendStandIn());
    environment.closeApplication = [host] {
      if (host->request_close != nullptr) host->request_close(host->host);
    };
    environment.exitProcess = [host](int exit_code) {
      if (host->request_exit != nullptr) host->request_exit(host->host, exit_code);
    };
    // The entry runs from the message loop, once the engine's start has returned and the runner
    // has registered its plugins on the channels.
    loop.post([this, environment = std::move(environment)]() mutable {
      running = app::main(std::move(environment));
      toolkit::unawaited(running);
    });
  }

  ~Application() {
    toolkit::ImageCache::instance().clear();
    toolkit::ImageCache::instance().setFetch(nullptr);
    toolkit::TextClipboard::setCurrent(nullptr);
    toolkit::AssetBundle::setCurrent(nullptr);
  }

  void Detached() {
    view.HandleEvent({.kind = kQuorvelViewDetach});
    binding.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::detached);
  }

  const QuorvelHostApi* host;
  toolkit::RealEventLoop loop;
  toolkit::ScopedCurrentLoop current{loop};
  toolkit::windows::Win32LoopDriver driver{loop};
  toolkit::windows::GraphicsScope graphics;
  toolkit::HostApiMessenger messenger{host};
  platform::Services services = platform::createSystemServices();
  toolkit::FolderAssetBundle assets{services.paths->executableDir()};
  app::SystemTextClipboard clipboard{services.clipboard};
  toolkit::WidgetsBinding binding;
  toolkit::windows::AppView view;
  toolkit::Future<void> running;
};

std::unique_ptr<Application>& Running() {
  static std::unique_ptr<Application> application;
  return application;
}

void ReportError(const char* where) {
  try {
    throw;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Quorvel: %s: %s\n", where, error.what());
  } catch (...) {
    std::fprintf(stderr, "Quorvel: %s failed\n", where);
  }
  std::fflush(stderr);
}

}  // namespace

extern "C" QUORVEL_APP_EXPORT int quorvel_app_abi_version() { return kQuorvelAppAbiVersion; }

extern "C" QUORVEL_APP_EXPORT int quorvel_app_start(const QuorvelHostApi* host, int, const char* const*) {
  if (host == nullptr || host->send == nullptr || Running()) return 1;
  try {
    Running() = std::make_unique<Application>(host);
    return 0;
  } catch (...) {
    ReportError("the application did not start");
    Running().reset();
    return 1;
  }
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_deliver(const char* channel, const uint8_t* bytes, size_t size,
                                                       QuorvelReplyFn reply, void* reply_context) {
  if (!Running()) {
    if (reply != nullptr) reply(reply_context, nullptr, 0);
    return;
  }
  Running()->messenger.Deliver(channel, bytes, size, reply, reply_context);
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_view_event(const QuorvelViewEvent* event) {
  if (event == nullptr || !Running()) return;
  Running()->view.HandleEvent(*event);
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_lifecycle(const char* message) {
  if (message == nullptr || !Running()) return;
  const std::string name = message;
  if (name == kQuorvelLifecycleExitRequest) {
    // The toolkit's default answer: nothing holds the exit back.
    const QuorvelHostApi* host = Running()->host;
    if (host->request_exit != nullptr) host->request_exit(host->host, 0);
  } else if (name == kQuorvelLifecycleDetached) {
    try {
      Running()->Detached();
    } catch (...) {
      ReportError("the application's detach");
    }
  }
}

extern "C" QUORVEL_APP_EXPORT void quorvel_app_stop() {
  try {
    Running().reset();
  } catch (...) {
    ReportError("the application did not stop cleanly");
  }
  // Here, not when the library is unloaded: Windows joins no thread then.
  toolkit::BlockingPool::shared().shutdown(kBlockingWorkWaitAtExit);
}
