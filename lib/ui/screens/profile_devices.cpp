/*
 * Turns the backend's loosely shaped device answer into rows and a count. readAccountDevices pulls
 * each field out as trimmed text, trying a second field name for model and platform, and has
 * deviceKindOf sort the device by the words in them. Nothing here keeps state, and a missing or
 * malformed list yields no rows instead of an error.
 */
#include "lib/ui/screens/profile_devices.h"

#include <optional>
#include <string_view>
#include <vector>

#include "lib/account/support_message.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/utils/text.h"

namespace app {
namespace {

// The first key's value unless it is missing or null, then the second's; as trimmed text.
std::string deviceField(const Json& device, const char* key, const char* fallbackKey) {
  const Json* value = device.is_object() ? presentField(device, key) : nullptr;
  if (value == nullptr && fallbackKey != nullptr && device.is_object()) value = presentField(device, fallbackKey);
  return trimUnicode(jsonTextForm(value));
}

// Text such as "3" is read as a number too. A value like true becomes the text "true", which is no
// number, so the caller falls back to the list's length.
std::optional<int64_t> countOf(const Json* total) {
  if (total == nullptr) return std::nullopt;
  if (total->is_number_integer()) return total->get<int64_t>();
  return parseWholeNumber(total->is_string() ? total->get<std::string>() : dumpCompact(*total));
}

// The words of a text in lower case: its runs of Latin letters and digits.
std::vector<std::string> wordsOf(const std::string& text) {
  // The last element is the word being built. A separator opens a new one just when that word has
  // letters, so runs of separators add nothing: "iPad Pro (11)" gives ipad, pro, 11, and the empty
  // word left by the closing bracket is removed at the end.
  std::vector<std::string> words(1);
  for (char c : toLowerUnicode(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      words.back() += c;
    else if (!words.back().empty())
      words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Whether a word is one of `names` or starts with one of `prefixes`.
bool anyWord(const std::vector<std::string>& words, std::initializer_list<std::string_view> names,
             std::initializer_list<std::string_view> prefixes = {}) {
  for (const std::string& word : words) {
    for (std::string_view name : names)
      if (word == name) return true;
    for (std::string_view prefix : prefixes)
      if (word.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

DeviceKind deviceKindOf(const std::string& model, const std::string& platform) {
  const std::vector<std::string> words = wordsOf(platform + " " + model);
  // Tablets are tested first because their texts often name a phone system too: "android" with
  // "Galaxy Tab" has both words and must end as a tablet. Whole words are compared, so "tab"
  // doesn't match inside "stable".
  if (anyWord(words, {"tablet", "tab", "pad"}, {"ipad"})) return DeviceKind::tablet;
  if (anyWord(words, {"android", "ios", "phone", "smartphone", "mobile"}, {"iphone"})) return DeviceKind::phone;
  if (anyWord(words, {"windows", "mac", "macos", "osx", "darwin", "linux", "ubuntu", "desktop", "laptop", "pc",
                      "computer", "notebook"},
              {"macbook", "imac", "win"}))
    return DeviceKind::computer;
  return DeviceKind::unknown;
}

AccountDevices readAccountDevices(const Json& answer) {
  AccountDevices devices;
  const Json* list = answer.is_object() ? presentField(answer, "devices") : nullptr;
  if (list != nullptr && list->is_array()) {
    for (const Json& device : *list) {
      const std::string model = deviceField(device, "deviceModel", "model");
      const std::string platform = deviceField(device, "platform", "os");
      const std::string hwid = deviceField(device, "hwid", nullptr);
      std::string title = model;
      // "Pixel 8" with "android" becomes "Pixel 8 • android"; without a model the title is just
      // "android".
      if (!platform.empty()) title += title.empty() ? platform : " • " + platform;
      devices.rows.push_back(
          {title, "HWID: " + (hwid.empty() ? std::string("—") : hwid), deviceKindOf(model, platform)});
    }
  }
  const std::optional<int64_t> total = countOf(answer.is_object() ? presentField(answer, "total") : nullptr);
  // The total wins over the list: a total of 5 with two listed devices gives count 5 and two rows.
  devices.count = total.value_or(static_cast<int64_t>(devices.rows.size()));
  return devices;
}

std::string accountDevicesSubtitle(const AppLocalizations& l10n, int64_t count) {
  if (count < 1) return l10n.tr("profile.accountDevicesNone");
  return l10n.tr("profile.accountDevicesCount", {{"count", std::to_string(count)}});
}

}  // namespace app
