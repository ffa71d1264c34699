// Per-application and per-site routing rules as the routing screens read them from the plugin's
// answers and send them back. A payload's JSON text is what the screens compare to know whether
// anything changed since the last save.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/utils/json_fields.h"
#include "toolkit/channels/encodable_value.h"

namespace app {

// One per-application rule: type "name" (executable file name) or "path" (full path), the value
// as typed (blanks kept while editing), mode "proxy", "direct" or "block".
struct WindowsRouteEntry {
  std::string type = "name";
  std::string value;
  std::string mode = "proxy";
  bool operator==(const WindowsRouteEntry&) const = default;
};

// One per-site rule: type "domain", "domain_suffix", "domain_keyword" or "domain_regex", the mode
// and the values as last split from the rule's field.
struct SiteRouteEntry {
  std::string type = "domain";
  std::string mode = "proxy";
  std::vector<std::string> values;
  bool operator==(const SiteRouteEntry&) const = default;
};

inline constexpr const char* kRouteModes[] = {"proxy", "direct", "block"};
inline constexpr const char* kSiteRuleTypes[] = {"domain", "domain_suffix", "domain_keyword", "domain_regex"};

// "direct" and "block" as they are (any case), everything else "proxy".
std::string normalizeRouteMode(std::string_view mode);

// The rules of a "getProcessRouting" answer in stored order: types other than "path" read as
// "name", blank values are left out. A null answer or missing "entries" gives none; an answer
// that is not a map, "entries" that is not a list, or an item's "type", "value" or "mode" that
// is present but not a text throws FormatError.
std::vector<WindowsRouteEntry> processRulesFromAnswer(const toolkit::EncodableValue& answer);
// [{"type", "value" (trimmed), "mode"}] of the rules whose trimmed value is not empty.
Json processRoutingPayload(const std::vector<WindowsRouteEntry>& entries);

// The rules of a "getSiteRouting" answer in stored order: unknown types read as "domain"; the
// values are the trimmed text forms of the "values" items (empty ones dropped), or the trimmed
// "value" text when "values" is not a list; a rule left without values is left out. Throws
// FormatError as processRulesFromAnswer does (a non-text "value" only counts while "values" is
// not a list).
std::vector<SiteRouteEntry> siteRulesFromAnswer(const toolkit::EncodableValue& answer);
// The values of a rule's field: split at every run of commas and line breaks, each piece
// trimmed, empty ones dropped.
std::vector<std::string> splitSiteValues(std::string_view text);
// The field's text for stored values: one a line.
std::string joinSiteValues(const std::vector<std::string>& values);
// [{"type", "values", "mode"}] of the rules that keep a value once their values are trimmed.
Json siteRoutingPayload(const std::vector<SiteRouteEntry>& entries);

// {"entries": payload}, the argument of "setProcessRouting" and "setSiteRouting".
toolkit::EncodableValue routingArguments(const Json& payload);

}  // namespace app
