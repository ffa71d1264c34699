/*
 * Reads the backend's answer leniently: each field is brought to text and trimmed, so a size sent
 * as 42 or as "42" reads alike, and missing keys do not raise errors.
 */
#include "lib/updater/app_update_info.h"

#include <charconv>

#include "base/ascii.h"
#include "lib/utils/text.h"

namespace app {
namespace {

std::string textOf(const nlohmann::json& answer, const char* key) {
  const auto it = answer.find(key);
  if (it == answer.end()) return {};
  return trimUnicode(jsonTextForm(*it));
}

// Takes the whole text or nothing: "+42" gives 42, while "12abc", "1.5" and numbers beyond the
// int64_t range give 0. A minus sign is accepted.
int64_t decimalOrZero(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

std::string jsonTextForm(const nlohmann::json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  // The replace handler keeps dump from throwing on strings that are not valid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

AppUpdateInfo readAppUpdateInfo(const nlohmann::json& answer) {
  AppUpdateInfo info;
  if (!answer.is_object()) return info;
  info.version = textOf(answer, "version");
  info.url = textOf(answer, "url");
  info.downloadUrl = textOf(answer, "download_url");
  info.sha256 = quorvel::ToLowerAscii(textOf(answer, "sha256"));
  info.size = decimalOrZero(textOf(answer, "size"));
  info.manifestUrl = textOf(answer, "manifest_url");
  return info;
}

}  // namespace app
