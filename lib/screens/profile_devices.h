// The account's devices as the profile's device card and sheet show them. The card's texts are
// fixed Russian texts, shown in both interface languages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/utils/json_fields.h"

namespace app {

inline constexpr char kAccountDevicesTitle[] = "Устройства аккаунта";
inline constexpr char kAccountDevicesLoading[] = "Загрузка...";
inline constexpr char kAccountDevicesFailed[] = "Не удалось загрузить. Нажмите, чтобы повторить";
inline constexpr char kAccountDevicesNone[] = "Устройства не найдены";
inline constexpr char kAccountDevicesCountPrefix[] = "Устройств: ";
inline constexpr char kAccountDeviceFallbackTitle[] = "Устройство";

struct AccountDeviceRow {
  std::string title;     // model and platform joined by " • ", or "Устройство"
  std::string subtitle;  // "HWID: <hwid>", or "HWID: —"
  bool operator==(const AccountDeviceRow&) const = default;
};

struct AccountDevices {
  // "total" as an integer, or its text form read as a decimal integer, else the list's length.
  int64_t count = 0;
  // One row per element of "devices" (an element that is not an object counts as empty).
  std::vector<AccountDeviceRow> rows;
};

AccountDevices readAccountDevices(const Json& answer);
// "Устройств: <count>", or "Устройства не найдены" below 1.
std::string accountDevicesSubtitle(int64_t count);

}  // namespace app
