/*
 * Builds the map and list values that channel calls are answered with, from stored tunnel settings
 * or process rows. The routing and process-row answers fill one small map per item, gather the
 * maps in a list and wrap that list under a single key through Entries, while the flat answers go
 * straight through Put. No state is kept between calls, and the settings and rows passed in are
 * only read.
 */
#include "plugin/channel_answers.h"

#include <string>
#include <utility>

namespace quorvel {
using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

// Maps are filled key by key: brace lists of variants trip g++ 12's maybe-uninitialized check.
void Put(EncodableMap& map, const char* key, EncodableValue value) {
  // A key put twice keeps the later value. The key is wrapped as std::string because GetStringArg
  // and its siblings look text keys up in the same form.
  map.insert_or_assign(EncodableValue(std::string(key)), std::move(value));
}

EncodableValue Entries(const char* key, EncodableList list) {
  EncodableMap answer;
  Put(answer, key, std::move(list));
  return answer;
}

}  // namespace

EncodableValue TunSettingsAnswer(const TunSettings& settings) {
  EncodableMap answer;
  Put(answer, "primaryDns", settings.primaryDns);
  Put(answer, "secondaryDns", settings.secondaryDns);
  Put(answer, "mtu", settings.mtu);
  Put(answer, "selectiveRouting", settings.selectiveRouting);
  return answer;
}

EncodableValue ProcessRoutingAnswer(const TunSettings& settings) {
  EncodableList entries;
  // A rule with type "name", value "a.exe" and mode "proxy" comes out as {"entries": [{"type":
  // "name", "value": "a.exe", "mode": "proxy"}]}. With no rules the "entries" key is still there,
  // holding an empty list.
  for (const ProcessRoutingRule& rule : settings.processRouting) {
    EncodableMap item;
    Put(item, "type", rule.type);
    Put(item, "value", rule.value);
    Put(item, "mode", rule.mode);
    entries.emplace_back(std::move(item));
  }
  return Entries("entries", std::move(entries));
}

EncodableValue SiteRoutingAnswer(const TunSettings& settings) {
  EncodableList entries;
  for (const SiteRoutingRule& rule : settings.siteRouting) {
    if (rule.values.empty()) continue;
    EncodableList values;
    for (const std::string& value : rule.values) values.emplace_back(value);
    EncodableMap item;
    Put(item, "type", rule.type);
    Put(item, "values", std::move(values));
    Put(item, "mode", rule.mode);
    entries.emplace_back(std::move(item));
  }
  return Entries("entries", std::move(entries));
}

EncodableValue ProcessRowsAnswer(const std::vector<RunningProcessEntry>& rows) {
  EncodableList processes;
  for (const RunningProcessEntry& row : rows) {
    EncodableMap item;
    Put(item, "name", row.name);
    // Process ids are unsigned 32-bit on Windows, so one above 2147483647 would not fit the signed
    // 32-bit integer type; 64 bits hold the full range.
    Put(item, "pid", static_cast<int64_t>(row.pid));
    if (!row.icon.empty()) Put(item, "icon", row.icon);
    processes.emplace_back(std::move(item));
  }
  return Entries("processes", std::move(processes));
}

// Unlike ProcessRowsAnswer, this answers with the bare list and no enclosing map, so a reader must
// not look for a "processes" key.
EncodableValue ListWindowsProcesses() {
  EncodableList processes;
  for (const RunningProcessEntry& row : CollectRunningProcessesWithIcons()) {
    EncodableMap item;
    Put(item, "pid", static_cast<int64_t>(row.pid));
    Put(item, "name", row.name);
    Put(item, "path", WidePathToUtf8(GetProcessImagePath(row.pid)));
    processes.emplace_back(std::move(item));
  }
  return processes;
}

EncodableValue GetStats() {
  EncodableMap answer;
  Put(answer, "upload", int32_t{0});
  Put(answer, "download", int32_t{0});
  Put(answer, "uptime", int32_t{0});
  return answer;
}

}  // namespace quorvel
