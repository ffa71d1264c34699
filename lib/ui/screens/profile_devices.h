// The account's devices as the profile's device card and sheet show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/utils/json_fields.h"

namespace app {

class AppLocalizations;

// What a device is, as far as its model and platform tell; it picks the sheet's icon.
enum class DeviceKind { computer, phone, tablet, unknown };

struct AccountDeviceRow {
  std::string title;     // model and platform joined by " • "; empty when both are
  std::string subtitle;  // "HWID: <hwid>", or "HWID: —"
  DeviceKind kind = DeviceKind::unknown;
  bool operator==(const AccountDeviceRow&) const = default;
};

struct AccountDevices {
  // "total" as an integer, or its text form read as a decimal integer, else the list's length.
  int64_t count = 0;
  // One row per element of "devices" (an element that is not an object counts as empty).
  std::vector<AccountDeviceRow> rows;
};

AccountDevices readAccountDevices(const Json& answer);
DeviceKind deviceKindOf(const std::string& model, const std::string& platform);
// "Devices: <count>", or "No devices found" below 1.
std::string accountDevicesSubtitle(const AppLocalizations& l10n, int64_t count);

}  // namespace app
