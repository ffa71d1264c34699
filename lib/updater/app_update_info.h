// What the backend says about the latest application version for Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app {

struct AppUpdateInfo {
  std::string version;
  // The web page from which the user can download the version by hand.
  std::string url;
  // Address of the full installer.
  std::string downloadUrl;
  // Lower-case hexadecimal SHA-256 of the full installer.
  std::string sha256;
  int64_t size = 0;
  // Address of the per-file update manifest; empty when the version offers none.
  std::string manifestUrl;

  // Only then can the version be downloaded and installed from inside the application.
  bool canInstallInApp() const { return !downloadUrl.empty() && !sha256.empty(); }

  bool operator==(const AppUpdateInfo&) const = default;
};

// The text form of any JSON value: a string as it stands, null as "", numbers and booleans as
// printed, arrays and objects as their JSON text.
std::string jsonTextForm(const nlohmann::json& value);

// Reads the fields of an answer object of "/api/app/latest"; missing keys give empty values.
AppUpdateInfo readAppUpdateInfo(const nlohmann::json& answer);

}  // namespace app
