// The TUN and routing settings file "quorvel_settings.json" under the local application data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel {

struct ProcessRoutingRule {
  std::string type;   // "name" or "path"
  std::string value;  // file name or full path
  std::string mode;   // "proxy", "direct" or "block"
};

struct SiteRoutingRule {
  std::string type;  // "domain", "domain_suffix", "domain_keyword" or "domain_regex"
  std::vector<std::string> values;
  std::string mode;
};

struct TunSettings {
  std::string primaryDns = "1.1.1.1";
  std::string secondaryDns = "1.0.0.1";
  int32_t mtu = 1500;
  bool selectiveRouting = false;
  std::vector<ProcessRoutingRule> processRouting;
  std::vector<SiteRoutingRule> siteRouting;
};

// Exactly (case-sensitively) one of the four site rule types.
bool IsSiteRuleType(const std::string& type);

// The record read from a parsed settings document, field by field: what is missing or of another
// type keeps its default, rules that break the rules are dropped.
TunSettings TunSettingsFromJson(const nlohmann::json& document);
// The file's bytes: sorted keys, two-blank indent, CR LF line ends, rules normalised.
std::string SerializeTunSettings(const TunSettings& settings);
// Compact text of what decides whether a running tunnel can stay up; the DNS fields do not count.
std::string BuildTunnelSignature(const std::string& client, const TunSettings& settings);

std::string LegacySettingsFileName();
// Both raise std::runtime_error("Failed to resolve LocalAppData path") when the folder is unknown.
std::filesystem::path GetSettingsPath();
std::filesystem::path GetLegacySettingsPath();

// Copies the former product's settings file to `current`, which the caller found missing; true
// when it copied. Never raises.
bool MigrateLegacySettings(const std::filesystem::path& current);
// Never raises: a missing, unreadable or damaged file gives the defaults (the last two logged).
TunSettings LoadTunSettings();
// The same, but none for a file (or folder) that is there and cannot be read: what it holds is
// unknown, so its defaults are not the user's.
std::optional<TunSettings> LoadTunSettingsIfReadable();
// Writes a temporary file beside the settings file, flushes it to the disk and renames it over
// the settings file. A damaged settings file is set aside first as
// "quorvel_settings.json.corrupt-<seconds>" (logged); one that cannot be read fails the save and
// stays. Never raises: on failure logs and returns false with the failure's text in `error`.
bool SaveTunSettings(const TunSettings& settings, std::string* error = nullptr);

}  // namespace quorvel
