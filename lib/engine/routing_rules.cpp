/*
 * Converts process and site routing rules between the plugin's answers, the entries the
 * application edits and the JSON sent back. Reading goes through entriesOf, then trims the values
 * and fits types and modes to known words; a rule left without a value is dropped. Writing trims
 * and drops again, since entries may have been edited in between, but passes type and mode on
 * unchanged. routingArguments wraps a finished payload under "entries", the same key that reading
 * expects. An answer of the wrong shape throws FormatError, while a list item that is not a map is
 * only skipped.
 */
#include "lib/engine/routing_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ascii.h"
#include "lib/utils/encodable_json.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"

namespace app {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::FindValue;

namespace {

// The text under `key`; none when missing; FormatError when it is of another kind.
std::optional<std::string> optionalText(const EncodableMap& item, const char* key) {
  const EncodableValue* value = FindValue(item, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  throw FormatError("\"" + std::string(key) + "\" of a rule is not a text");
}

// The answer's "entries" list (empty when the answer or the key is missing).
EncodableList entriesOf(const EncodableValue& answer) {
  if (answer.IsNull()) return {};
  const auto* map = std::get_if<EncodableMap>(&answer);
  if (map == nullptr) throw FormatError("The routing answer is not a map");
  const EncodableValue* entries = FindValue(*map, "entries");
  if (entries == nullptr) return {};
  const auto* list = std::get_if<EncodableList>(entries);
  if (list == nullptr) throw FormatError("\"entries\" is not a list");
  return *list;
}

// Whole numbers below 1e21 keep one decimal, so 5 reads "5.0"; the longest of them, 21 digits with
// sign and ".0", fits the buffer easily. Others get 17 significant digits, enough to give the same
// double back: 0.1 reads "0.10000000000000001".
std::string numberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  if (value == std::floor(value) && std::fabs(value) < 1e21) {
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
  }
  return buffer;
}

// How a value reads as text ("5", "true", "1.5", "[a, b]").
std::string textForm(const EncodableValue& value) {
  // A text is returned without quotes, inside lists and maps too, so a list of "a" and 1 reads
  // "[a, 1]" and a map from "a" to 1 reads "{a: 1}".
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (auto integer = value.IntegerValue()) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&value)) return numberText(*number);
  if (value.IsNull()) return "null";
  std::string out;
  auto join = [&out](const auto& items, auto&& each) {
    bool first = true;
    for (const auto& item : items) {
      if (!first) out += ", ";
      first = false;
      each(item);
    }
  };
  if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value)) {
    out = "[";
    join(*bytes, [&out](uint8_t b) { out += std::to_string(b); });
    return out + "]";
  }
  if (const auto* list = std::get_if<EncodableList>(&value)) {
    out = "[";
    join(*list, [&out](const EncodableValue& item) { out += textForm(item); });
    return out + "]";
  }
  const auto& map = std::get<EncodableMap>(value);
  out = "{";
  join(map, [&out](const auto& pair) { out += textForm(pair.first) + ": " + textForm(pair.second); });
  return out + "}";
}

bool isSiteRuleType(std::string_view type) {
  return std::find(std::begin(kSiteRuleTypes), std::end(kSiteRuleTypes), type) != std::end(kSiteRuleTypes);
}

std::vector<std::string> trimmedValues(const std::vector<std::string>& values) {
  std::vector<std::string> kept;
  for (const std::string& value : values) {
    std::string trimmed = trimUnicode(value);
    if (!trimmed.empty()) kept.push_back(std::move(trimmed));
  }
  return kept;
}

}  // namespace

// Case is ignored but spaces are not: "BLOCK" gives "block", while " block" gives "proxy", as does
// any unknown word.
std::string normalizeRouteMode(std::string_view mode) {
  std::string lower = quorvel::ToLowerAscii(mode);
  return lower == "direct" || lower == "block" ? lower : "proxy";
}

// An item with type "PATH", value " app.exe " and no mode becomes "path", "app.exe", "proxy". A
// type other than "path" counts as "name". All three fields are read before the empty value is
// skipped, so a mode that is not a text throws even for a rule that would be dropped.
std::vector<WindowsRouteEntry> processRulesFromAnswer(const EncodableValue& answer) {
  std::vector<WindowsRouteEntry> entries;
  for (const EncodableValue& raw : entriesOf(answer)) {
    const auto* item = std::get_if<EncodableMap>(&raw);
    if (item == nullptr) continue;
    const std::string type = quorvel::ToLowerAscii(optionalText(*item, "type").value_or("name"));
    std::string value = trimUnicode(optionalText(*item, "value").value_or(""));
    const std::string mode = optionalText(*item, "mode").value_or("proxy");
    if (value.empty()) continue;
    entries.push_back({type == "path" ? "path" : "name", std::move(value), normalizeRouteMode(mode)});
  }
  return entries;
}

// With no usable entry the result is an empty array, not null.
Json processRoutingPayload(const std::vector<WindowsRouteEntry>& entries) {
  Json payload = Json::array();
  for (const WindowsRouteEntry& entry : entries) {
    std::string value = trimUnicode(entry.value);
    if (value.empty()) continue;
    Json rule = Json::object();
    rule["type"] = entry.type;
    rule["value"] = std::move(value);
    rule["mode"] = entry.mode;
    payload.push_back(std::move(rule));
  }
  return payload;
}

std::vector<SiteRouteEntry> siteRulesFromAnswer(const EncodableValue& answer) {
  std::vector<SiteRouteEntry> entries;
  for (const EncodableValue& raw : entriesOf(answer)) {
    const auto* item = std::get_if<EncodableMap>(&raw);
    if (item == nullptr) continue;
    std::string type = quorvel::ToLowerAscii(optionalText(*item, "type").value_or("domain"));
    // An unknown type does not lose the rule; its values are kept as domains.
    if (!isSiteRuleType(type)) type = "domain";
    const std::string mode = optionalText(*item, "mode").value_or("proxy");
    std::vector<std::string> values;
    const EncodableValue* listed = FindValue(*item, "values");
    // A "values" list takes precedence: when it is there, even empty, "value" is not looked at.
    // The single "value" counts only when "values" is missing or is not a list.
    if (const auto* list = listed ? std::get_if<EncodableList>(listed) : nullptr) {
      for (const EncodableValue& value : *list) {
        // Without this a null would turn into the text "null" and be kept as a site.
        if (value.IsNull()) continue;
        std::string trimmed = trimUnicode(textForm(value));
        if (!trimmed.empty()) values.push_back(std::move(trimmed));
      }
    } else if (auto single = optionalText(*item, "value")) {
      std::string trimmed = trimUnicode(*single);
      if (!trimmed.empty()) values.push_back(std::move(trimmed));
    }
    if (values.empty()) continue;
    entries.push_back({std::move(type), normalizeRouteMode(mode), std::move(values)});
  }
  return entries;
}

// Commas and line breaks both separate, and blank pieces vanish: "a.com, b.com", an empty line and
// "c.com" give three values.
std::vector<std::string> splitSiteValues(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The start may equal the length, as after a closing comma: for "a," it becomes 2, the piece is
  // empty and the loop ends at the break.
  while (start <= text.size()) {
    const size_t end = text.find_first_of(",\n", start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string trimmed = trimUnicode(piece);
    if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Puts one value on each line, with no line break after the last. splitSiteValues reads the text
// back, though a value that itself holds a comma returns as two.
std::string joinSiteValues(const std::vector<std::string>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += "\n";
    text += values[i];
  }
  return text;
}

Json siteRoutingPayload(const std::vector<SiteRouteEntry>& entries) {
  Json payload = Json::array();
  for (const SiteRouteEntry& entry : entries) {
    // Trimming works on a copy, so the caller's entries stay as they were; a rule whose values are
    // all blank is left out.
    std::vector<std::string> values = trimmedValues(entry.values);
    if (values.empty()) continue;
    Json rule = Json::object();
    rule["type"] = entry.type;
    rule["values"] = std::move(values);
    rule["mode"] = entry.mode;
    payload.push_back(std::move(rule));
  }
  return payload;
}

EncodableValue routingArguments(const Json& payload) {
  return EncodableMap{{"entries", encodableFromJson(payload)}};
}

}  // namespace app
