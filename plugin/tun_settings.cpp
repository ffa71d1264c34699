/*
 * Loads, migrates, checks and saves the TUN and routing settings as a JSON file. A load finds the
 * file, copies the legacy one in when there is none, and parses it field by field, so one bad
 * entry does not cost the others. A save serialises first, sets a damaged file aside, writes a
 * temporary file and moves it over the real one. Load and save share the same path and the same
 * idea of a settings object, so what a load could not use is not overwritten by a save. Failures
 * are logged and reported by result, not thrown, by the load, save and migration calls.
 */
#include "plugin/tun_settings.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/ascii.h"
#include "native/constants.h"
#include "native/text.h"
#include "plugin/logger.h"
#include "plugin/settings_files.h"

namespace quorvel {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr char kSettingsFolder[] = "Quorvel";
// Used in lower case in the legacy file name and with a capital in the legacy folder name.
constexpr char kFormerProductWord[] = "telmora";
constexpr char kResolveFailure[] = "Failed to resolve LocalAppData path";

const std::set<std::string>& SiteRuleTypes() {
  static const std::set<std::string> types = {"domain", "domain_suffix", "domain_keyword", "domain_regex"};
  return types;
}

// Keeps the low 32 bits instead of failing on large numbers: 4294968796 (2^32 + 1500) gives 1500,
// and -1 stays -1. The unsigned case is read separately because values above the int64 range would
// not fit the signed read.
int32_t LowBits(const json& number) {
  const uint64_t raw = number.is_number_unsigned() ? number.get<uint64_t>()
                                                   : static_cast<uint64_t>(number.get<int64_t>());
  return static_cast<int32_t>(static_cast<uint32_t>(raw));
}

// Used when saving: "BLOCK" becomes "block", while an empty or unknown mode becomes "proxy".
std::string NormalisedMode(const std::string& mode) {
  const std::string lower = ToLowerAscii(mode);
  return lower == "direct" || lower == "block" ? lower : std::string("proxy");
}

// What is at `path` (a link is not followed); raises when the look itself fails.
fs::file_type TypeAt(const fs::path& path) {
  std::error_code error;
  const fs::file_type type = fs::symlink_status(path, error).type();
  // Tested before error, because a missing path may set error as well and must not raise.
  if (type == fs::file_type::not_found) return type;
  if (error) throw fs::filesystem_error("Cannot test path", path, error);
  return type;
}

// Skips a bad entry and goes on with the next. The type is checked in lower case but stored as
// spelled in the file; users of the rule lower it again.
void ReadProcessRules(const json& list, TunSettings* settings) {
  for (const json& item : list) {
    if (!item.is_object()) continue;
    const auto type = item.find("type");
    const auto value = item.find("value");
    if (type == item.end() || value == item.end() || !type->is_string() || !value->is_string()) continue;
    const std::string lower = ToLowerAscii(type->get<std::string>());
    if (lower != "name" && lower != "path") continue;
    ProcessRoutingRule rule;
    rule.type = type->get<std::string>();
    rule.value = value->get<std::string>();
    if (rule.value.empty()) continue;
    const auto mode = item.find("mode");
    rule.mode = mode != item.end() && mode->is_string() ? mode->get<std::string>() : std::string();
    // A missing, non-text or empty mode all end here as "proxy".
    if (rule.mode.empty()) rule.mode = "proxy";
    settings->processRouting.push_back(std::move(rule));
  }
}

// Text of nothing but whitespace adds no value.
void AddTrimmed(const json& text, std::vector<std::string>* values) {
  std::string trimmed = TrimWhitespace(text.get<std::string>());
  if (!trimmed.empty()) values->push_back(std::move(trimmed));
}

// Unlike process rules, type and mode are stored in lower case here.
void ReadSiteRules(const json& list, TunSettings* settings) {
  for (const json& item : list) {
    if (!item.is_object()) continue;
    const auto type = item.find("type");
    if (type == item.end() || !type->is_string()) continue;
    SiteRoutingRule rule;
    rule.type = ToLowerAscii(type->get<std::string>());
    if (!IsSiteRuleType(rule.type)) continue;
    const auto mode = item.find("mode");
    rule.mode = mode != item.end() && mode->is_string() ? ToLowerAscii(mode->get<std::string>()) : "proxy";
    const auto values = item.find("values");
    const auto value = item.find("value");
    // An array in "values" wins over a single "value", even when the array is empty. {"values":["
    // a.org ",7],"value":"b.org"} gives just "a.org".
    if (values != item.end() && values->is_array()) {
      for (const json& text : *values) {
        if (text.is_string()) AddTrimmed(text, &rule.values);
      }
    } else if (value != item.end() && value->is_string()) {
      AddTrimmed(*value, &rule.values);
    }
    // A rule left without values matches nothing, so it is dropped.
    if (!rule.values.empty()) settings->siteRouting.push_back(std::move(rule));
  }
}

}  // namespace

bool IsSiteRuleType(const std::string& type) { return SiteRuleTypes().count(type) != 0; }

// Does not throw for a wrong type: such a field keeps its default, and a document that is no
// object gives all defaults.
TunSettings TunSettingsFromJson(const json& document) {
  TunSettings settings;
  if (!document.is_object()) return settings;
  if (const auto it = document.find("primaryDns"); it != document.end() && it->is_string()) {
    settings.primaryDns = it->get<std::string>();
  }
  if (const auto it = document.find("secondaryDns"); it != document.end() && it->is_string()) {
    settings.secondaryDns = it->get<std::string>();
  }
  // A number with a fraction part, even 1500.0, is no integer to the JSON library and is ignored.
  if (const auto it = document.find("mtu"); it != document.end() && it->is_number_integer()) {
    settings.mtu = LowBits(*it);
  }
  if (const auto it = document.find("selectiveRouting"); it != document.end()) {
    if (it->is_boolean()) settings.selectiveRouting = it->get<bool>();
    else if (it->is_number_integer()) settings.selectiveRouting = LowBits(*it) != 0;
  }
  if (const auto it = document.find("processRouting"); it != document.end() && it->is_array()) {
    ReadProcessRules(*it, &settings);
  }
  if (const auto it = document.find("siteRouting"); it != document.end() && it->is_array()) {
    ReadSiteRules(*it, &settings);
  }
  return settings;
}

// Applies the reader's rules again, because the settings may come from a caller and not from a
// file. Entries the reader would skip for lack of a value are not written.
std::string SerializeTunSettings(const TunSettings& settings) {
  json document = json::object();
  document["primaryDns"] = settings.primaryDns;
  document["secondaryDns"] = settings.secondaryDns;
  document["mtu"] = settings.mtu;
  document["selectiveRouting"] = settings.selectiveRouting;

  json process_rules = json::array();
  for (const ProcessRoutingRule& rule : settings.processRouting) {
    if (rule.value.empty()) continue;
    const std::string type = ToLowerAscii(rule.type);
    // A type other than "path" is written as "name".
    process_rules.push_back({{"type", type == "path" ? "path" : "name"},
                             {"value", rule.value},
                             {"mode", NormalisedMode(rule.mode)}});
  }
  // An empty list leaves its key out, which reads back as an empty list.
  if (!process_rules.empty()) document["processRouting"] = std::move(process_rules);

  json site_rules = json::array();
  for (const SiteRoutingRule& rule : settings.siteRouting) {
    const std::string type = ToLowerAscii(rule.type);
    if (!IsSiteRuleType(type)) continue;
    json values = json::array();
    for (const std::string& value : rule.values) {
      if (!value.empty()) values.push_back(value);
    }
    if (values.empty()) continue;
    site_rules.push_back({{"type", type}, {"values", std::move(values)}, {"mode", NormalisedMode(rule.mode)}});
  }
  if (!site_rules.empty()) document["siteRouting"] = std::move(site_rules);

  // dump throws on invalid UTF-8 here. SaveTunSettings relies on this happening before it touches
  // the existing file.
  return WithCrLf(document.dump(2));
}

// Gives equal text for equal client, MTU, selective flag and rules. The order and spelling of
// rules count, while the DNS servers are left out, so changing just those keeps the signature the
// same.
std::string BuildTunnelSignature(const std::string& client, const TunSettings& settings) {
  json process_rules = json::array();
  for (const ProcessRoutingRule& rule : settings.processRouting) {
    process_rules.push_back(json::array({rule.type, rule.value, rule.mode}));
  }
  json site_rules = json::array();
  for (const SiteRoutingRule& rule : settings.siteRouting) {
    site_rules.push_back(json::array({rule.type, rule.values, rule.mode}));
  }
  const json signature = {{"client", client},
                          {"mtu", settings.mtu},
                          {"processRouting", std::move(process_rules)},
                          {"selectiveRouting", settings.selectiveRouting},
                          {"siteRouting", std::move(site_rules)}};
  // Compact form; invalid UTF-8 is replaced, so this does not throw for it as saving does.
  return signature.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string LegacySettingsFileName() { return std::string(kFormerProductWord) + "vpn_settings.json"; }

namespace {
fs::path LocalAppData() {
  // Callers get one fixed text whatever the reason for the failure.
  try {
    return settings_files::LocalAppDataFolder();
  } catch (const std::exception&) {
    throw std::runtime_error(kResolveFailure);
  }
}
}  // namespace

fs::path GetSettingsPath() { return LocalAppData() / kSettingsFolder / kSettingsFileName; }

fs::path GetLegacySettingsPath() {
  std::string folder = kFormerProductWord;
  // Raises the first letter to upper case by ASCII arithmetic; this needs the word to begin with a
  // to z.
  folder[0] = static_cast<char>(folder[0] - 'a' + 'A');
  return LocalAppData() / (folder + "VPN") / LegacySettingsFileName();
}

// Copies and does not move, so the legacy file stays where it was. False covers both no legacy
// file and a failed copy; just the second is logged.
bool MigrateLegacySettings(const fs::path& current) {
  try {
    const fs::path legacy = GetLegacySettingsPath();
    if (TypeAt(legacy) == fs::file_type::not_found) return false;
    // copy_file does not create folders, so the target's folder must exist first.
    fs::create_directories(current.parent_path());
    fs::copy_file(legacy, current, fs::copy_options::overwrite_existing);
    Logger::Instance().Info("Settings migrated from legacy app path");
    return true;
  } catch (const std::exception& e) {
    Logger::Instance().Warn(std::string("Settings migration failed: ") + e.what());
    return false;
  }
}

namespace {

// One JSON object at the start of the text, as a load reads it.
bool HoldsSettingsObject(const std::string& bytes) {
  try {
    std::istringstream in(bytes);
    json document;
    in >> document;
    return document.is_object();
  } catch (const std::exception&) {
    return false;
  }
}

// Before a save replaces the file: one that exists but holds no settings object is set aside
// under a new name, since the user's rules may still be in it. One that cannot be read at all
// is left alone and the save fails, since what it holds is unknown.
void KeepDamagedFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return;  // nothing there, or a folder the save fails on
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error(kSettingsUnreadable);
  std::ostringstream content;
  content << in.rdbuf();
  // Closed before the rename below, which Windows refuses while the stream holds the file open.
  in.close();
  if (HoldsSettingsObject(content.str())) return;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::path aside = path;
  aside += ".corrupt-" + std::to_string(seconds);
  // Finds a free name so an earlier copy is not replaced: with second 100 taken it tries
  // ".corrupt-100-2", then ".corrupt-100-3".
  for (int n = 2; fs::exists(aside, error); ++n) {
    aside = path;
    aside += ".corrupt-" + std::to_string(seconds) + "-" + std::to_string(n);
  }
  fs::rename(path, aside, error);
  // Raising here stops the save before the damaged file can be overwritten.
  if (error) throw std::runtime_error("Failed to set the damaged settings file aside: " + error.message());
  Logger::Instance().Warn("Settings file could not be read; kept as " + aside.filename().string());
}

}  // namespace

// An empty result means something is at the path but could not be opened as a file. No file yet
// gives defaults, and so does an exception on the way, such as text that is not JSON.
std::optional<TunSettings> LoadTunSettingsIfReadable() {
  TunSettings settings;
  try {
    const fs::path path = GetSettingsPath();
    fs::file_type type = TypeAt(path);
    if (type == fs::file_type::not_found) {
      // Nothing was copied in, so the defaults stand.
      if (!MigrateLegacySettings(path)) return settings;
      type = fs::file_type::regular;  // the copy just made
    }
    // Only a link is looked at again, for what it leads to.
    std::error_code error;
    std::ifstream in;
    // A folder or a link that leads to no regular file stays unopened and ends in the empty result
    // below.
    if (type == fs::file_type::regular || (type == fs::file_type::symlink && fs::is_regular_file(path, error))) {
      in.open(path, std::ios::binary);
    }
    if (!in.is_open()) {
      Logger::Instance().Warn(std::string("LoadTunSettings failed: ") + kSettingsUnreadable);
      return std::nullopt;
    }
    json document;
    in >> document;  // one value; what follows it is ignored
    // Assigned last, so a parse that throws leaves the defaults untouched.
    settings = TunSettingsFromJson(document);
  } catch (const std::exception& e) {
    Logger::Instance().Warn(std::string("LoadTunSettings failed: ") + e.what());
  }
  return settings;
}

// For callers that need not tell an unreadable file from defaults.
TunSettings LoadTunSettings() { return LoadTunSettingsIfReadable().value_or(TunSettings{}); }

// The order matters: text first, then the damaged file, then the temporary file, then the move. A
// failure while writing leaves the settings file itself as it was.
bool SaveTunSettings(const TunSettings& settings, std::string* error) {
  fs::path temporary;  // set once this call has created it
  try {
    const fs::path path = GetSettingsPath();
    fs::create_directories(path.parent_path());
    const std::string bytes = SerializeTunSettings(settings);
    KeepDamagedFile(path);
    // Placed in the same folder, so the move stays within one volume.
    fs::path name = path;
    name += ".tmp";
    std::string failure;
    const settings_files::WriteResult written = settings_files::WriteFlushed(name, bytes, &failure);
    // A file that was created but not fully written still has to be removed; one that could not be
    // created is not this call's to delete.
    if (written != settings_files::WriteResult::kNotCreated) temporary = name;
    if (written != settings_files::WriteResult::kWritten) throw std::runtime_error(failure);
    if (!settings_files::MoveOver(temporary, path, &failure)) throw std::runtime_error(failure);
    return true;
  } catch (const std::exception& e) {
    if (!temporary.empty()) {
      // A failed clean-up is ignored so that the first error is the one reported.
      std::error_code ignored;
      fs::remove(temporary, ignored);
    }
    Logger::Instance().Warn(std::string("SaveTunSettings failed: ") + e.what());
    if (error != nullptr) *error = e.what();
    return false;
  }
}

}  // namespace quorvel
