/*
 * Turns the plugin's loosely typed TUN answer into the texts and values the settings screens hold,
 * and turns those back into arguments for the plugin. Both readers first pass the answer through
 * tunSettingsAnswerMap, which refuses a wrong shape by throwing, so the lookups after it only fall
 * back to defaults. On the way out the MTU meets the same bounds check whether it was typed or
 * came from an answer. Nothing is kept between calls.
 */
#include "lib/engine/tun_settings_values.h"

#include "lib/utils/format_error.h"
#include "lib/utils/text.h"
#include "native/tun_mtu.h"

namespace app {

using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::FindValue;

EncodableMap tunSettingsAnswerMap(const EncodableValue& answer) {
  if (answer.IsNull()) return {};
  const auto* map = std::get_if<EncodableMap>(&answer);
  if (map == nullptr) throw FormatError("The TUN settings answer is not a map");
  EncodableMap copy;
  // Entries whose key is not a text are dropped rather than refused, so a stray key does not cost
  // the user the whole answer.
  for (const auto& [key, value] : *map) {
    if (std::holds_alternative<std::string>(key)) copy.emplace(key, value);
  }
  for (const char* key : {"primaryDns", "secondaryDns"}) {
    const EncodableValue* value = FindValue(copy, key);
    if (value != nullptr && !std::holds_alternative<std::string>(*value)) {
      throw FormatError("\"" + std::string(key) + "\" is not a text");
    }
  }
  return copy;
}

std::optional<std::string> dnsText(const EncodableMap& answer, const char* key) {
  const EncodableValue* value = FindValue(answer, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  return std::nullopt;
}

// No bounds are applied here: an out-of-range number is passed on as it is, and parseMtu or
// tunCardArguments checks it before it is sent.
std::optional<int64_t> mtuOf(const EncodableMap& answer) {
  const EncodableValue* value = FindValue(answer, "mtu");
  if (value == nullptr) return std::nullopt;
  if (auto integer = value->IntegerValue()) return integer;
  // The text form of anything else: only a text can read as a whole number.
  if (const auto* text = std::get_if<std::string>(value)) return parseWholeNumber(*text);
  return std::nullopt;
}

TunSettingsFields tunFieldsFromAnswer(const EncodableValue& answer) {
  const EncodableMap map = tunSettingsAnswerMap(answer);
  return {dnsText(map, "primaryDns").value_or(kDefaultPrimaryDns),
          dnsText(map, "secondaryDns").value_or(kDefaultSecondaryDns),
          std::to_string(mtuOf(map).value_or(kDefaultMtu))};
}

TunSettingsValues tunValuesFromAnswer(const EncodableValue& answer) {
  const EncodableMap map = tunSettingsAnswerMap(answer);
  TunSettingsValues values;
  values.primaryDns = dnsText(map, "primaryDns").value_or(kDefaultPrimaryDns);
  values.secondaryDns = dnsText(map, "secondaryDns").value_or(kDefaultSecondaryDns);
  values.mtu = mtuOf(map).value_or(kDefaultMtu);
  // A missing flag, or one of another kind such as a text, leaves the false that the struct starts
  // with.
  if (const EncodableValue* flag = FindValue(map, "selectiveRouting")) {
    if (const bool* b = std::get_if<bool>(flag)) {
      values.selectiveRouting = *b;
    } else if (auto number = flag->IntegerValue()) {
      values.selectiveRouting = *number != 0;
    } else if (const double* d = std::get_if<double>(flag)) {
      values.selectiveRouting = *d != 0;
    }
  }
  return values;
}

std::string tunFieldsPayload(const TunSettingsFields& fields) {
  return trimUnicode(fields.primaryDns) + "|" + trimUnicode(fields.secondaryDns) + "|" + trimUnicode(fields.mtu);
}

std::optional<int32_t> parseMtu(std::string_view text) {
  const std::optional<int64_t> value = parseWholeNumber(text);
  // The bounds are tested on the 64-bit value, before the cast narrows it: 4294967297 is refused
  // here, where the cast alone would make it 1.
  if (!value || !quorvel::IsAcceptedTunMtu(*value)) return std::nullopt;
  return static_cast<int32_t>(*value);
}

EncodableValue tunScreenArguments(const std::string& primaryDns, const std::string& secondaryDns, int32_t mtu) {
  return EncodableMap{{"primaryDns", primaryDns}, {"secondaryDns", secondaryDns}, {"mtu", mtu}};
}

EncodableValue tunCardArguments(const TunSettingsValues& values) {
  EncodableMap arguments{{"primaryDns", values.primaryDns},
                         {"secondaryDns", values.secondaryDns},
                         {"selectiveRouting", values.selectiveRouting}};
  // One the runner would refuse (a file written before it checked) stays as the runner has it.
  if (quorvel::IsAcceptedTunMtu(values.mtu)) arguments.emplace("mtu", EncodableValue::FromInteger(values.mtu));
  return arguments;
}

}  // namespace app
