/*
 * Asks the backend for the latest version and reduces the result to an offer or nothing.
 * fetchLatest() checks the configured address, sends the request and passes status and body to
 * latestUpdateFromAnswer(), which does the judging without any network use. Refusals and failures
 * are logged and not thrown, so callers see them as "no update".
 */
#include "lib/updater/app_update_service.h"

#include "lib/updater/update_address.h"
#include "lib/updater/update_version.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/service_address.h"
#include "quorvel/build_settings.h"

namespace app {

std::optional<AppUpdateInfo> latestUpdateFromAnswer(int statusCode, std::string_view body,
                                                    std::string_view downloadPage) {
  if (statusCode != 200) return std::nullopt;
  // With exceptions switched off, malformed JSON yields a discarded value, which the next line
  // tests along with answers that are not objects.
  const auto answer = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  AppUpdateInfo info = readAppUpdateInfo(answer);
  // The version names files and goes into the update script: plain version texts only.
  if (!isPlainVersionText(info.version)) return std::nullopt;
  if (info.url.empty()) info.url = std::string(downloadPage);
  return info;
}

// Keeps only the origin, so a path in the base address does not reach the page's address. Without
// a readable origin the result is empty.
std::string downloadPageFor(std::string_view backendBaseUrl) {
  const auto origin = addressOrigin(backendBaseUrl);
  return origin ? *origin + "/download" : std::string();
}

// The client is kept by reference and must outlive the service and its running requests.
AppUpdateService::AppUpdateService(platform::HttpClient& http, std::string backendBaseUrl,
                                   std::chrono::milliseconds timeout)
    : http_(http), backendBaseUrl_(std::move(backendBaseUrl)), timeout_(timeout) {}

std::string AppUpdateService::defaultBackendBaseUrl() { return quorvel::build_settings::kBackendBaseUrl; }

toolkit::Future<std::optional<AppUpdateInfo>> AppUpdateService::fetchLatest() {
  std::string base;
  // The address is checked before a request is built, so a refused one causes no network traffic.
  try {
    base = checkedBackendAddress(backendBaseUrl_);
  } catch (const BackendAddressError& e) {
    appLog(std::string("Update check refused: ") + e.what());
    co_return std::nullopt;
  }
  try {
    platform::HttpRequest request;
    request.url = base + "/api/app/latest?platform=windows";
    request.timeout = timeout_;
    const platform::HttpResponse response = co_await http_.send(request);
    auto latest = latestUpdateFromAnswer(response.statusCode, response.body, downloadPageFor(backendBaseUrl_));
    if (latest) {
      appLog("Update check: version " + latest->version + " offered");
    } else if (response.statusCode != 200) {
      appLog("Update check: the backend answered HTTP " + std::to_string(response.statusCode));
    } else {
      appLog("Update check: the answer names no version");
    }
    co_return latest;
  } catch (...) {
    appLog("Update check failed: " + describeError(std::current_exception()));
    co_return std::nullopt;
  }
}

}  // namespace app
