// Asks the backend which application version is the latest one for Windows.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "lib/updater/app_update_info.h"
#include "platform/http_client.h"
#include "toolkit/async/future.h"

namespace app {

// The answer of "/api/app/latest": none unless the status is 200, the body a JSON object and its
// version a plain version text; an empty `url` becomes `downloadPage`.
std::optional<AppUpdateInfo> latestUpdateFromAnswer(int statusCode, std::string_view body,
                                                    std::string_view downloadPage);

// "<origin of the base address>/download"; "" when the base address is not an http(s) address.
std::string downloadPageFor(std::string_view backendBaseUrl);

class AppUpdateService {
 public:
  // `backendBaseUrl` defaults to the backend address of the build settings.
  explicit AppUpdateService(platform::HttpClient& http, std::string backendBaseUrl = defaultBackendBaseUrl(),
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Never fails: every problem (an address that is not https, time-out, network, status, body)
  // gives none. The outcome is logged, without the address.
  toolkit::Future<std::optional<AppUpdateInfo>> fetchLatest();

  static std::string defaultBackendBaseUrl();

 private:
  platform::HttpClient& http_;
  std::string backendBaseUrl_;
  std::chrono::milliseconds timeout_;
};

}  // namespace app
