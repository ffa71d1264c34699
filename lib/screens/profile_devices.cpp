/*
 * Turns the JSON answer about an account's devices into display rows and a count.
 * readAccountDevices reads each row's texts through deviceField and the total through countOf, and
 * accountDevicesSubtitle words the resulting count.
 */
#include "lib/screens/profile_devices.h"

#include <optional>

#include "lib/models/support_message.h"
#include "lib/utils/text.h"

namespace app {
namespace {

// The first key's value unless it is missing or null, then the second's; as trimmed text.
std::string deviceField(const Json& device, const char* key, const char* fallbackKey) {
  const Json* value = device.is_object() ? presentField(device, key) : nullptr;
  // The second key is tried only when the first is missing or null. A first value that is present
  // but blank stays, and gives an empty text.
  if (value == nullptr && fallbackKey != nullptr && device.is_object()) value = presentField(device, fallbackKey);
  return trimUnicode(jsonTextForm(value));
}

std::optional<int64_t> countOf(const Json* total) {
  if (total == nullptr) return std::nullopt;
  if (total->is_number_integer()) return total->get<int64_t>();
  // A string is parsed by its content, any other type by its compact JSON text.
  return parseWholeNumber(total->is_string() ? total->get<std::string>() : dumpCompact(*total));
}

}  // namespace

AccountDevices readAccountDevices(const Json& answer) {
  AccountDevices devices;
  const Json* list = answer.is_object() ? presentField(answer, "devices") : nullptr;
  if (list != nullptr && list->is_array()) {
    for (const Json& device : *list) {
      const std::string model = deviceField(device, "deviceModel", "model");
      const std::string platform = deviceField(device, "platform", "os");
      const std::string hwid = deviceField(device, "hwid", nullptr);
      std::string title = model;
      // "A" and "B" give "A • B"; with either one empty, the other stands alone without the
      // bullet.
      if (!platform.empty()) title += title.empty() ? platform : " • " + platform;
      if (title.empty()) title = kAccountDeviceFallbackTitle;
      devices.rows.push_back({title, "HWID: " + (hwid.empty() ? std::string("—") : hwid)});
    }
  }
  const std::optional<int64_t> total = countOf(answer.is_object() ? presentField(answer, "total") : nullptr);
  // A readable total wins over the list: a total of 5 with 3 rows counts 5.
  devices.count = total.value_or(static_cast<int64_t>(devices.rows.size()));
  return devices;
}

std::string accountDevicesSubtitle(int64_t count) {
  if (count < 1) return kAccountDevicesNone;
  return kAccountDevicesCountPrefix + std::to_string(count);
}

}  // namespace app
