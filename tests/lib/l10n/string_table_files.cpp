/*
 * Reads a language file, checks its shape strictly and turns it into a StringFile, and offers
 * helpers that examine keys and texts. loadStringFile chains readFile and parseStringFile. The
 * parser collects the key order in a callback and the texts from the finished document, because
 * the document keeps neither file order nor repeated keys.
 */
#include "tests/lib/l10n/string_table_files.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace app::l10n_test {

namespace {
const std::set<std::string> kPluralCategories = {"one", "few", "many", "other"};

const std::regex& placeholderPattern() {
  static const std::regex pattern(R"(\{([A-Za-z][A-Za-z0-9_]*)\})");
  return pattern;
}
}  // namespace

std::string readFile(const std::filesystem::path& path) {
  // Binary mode keeps the line breaks as they are in the file, which matters to callers that check
  // its lines.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

StringFile parseStringFile(const std::string& json) {
  StringFile file;
  std::set<std::string> seen;
  std::string duplicate;
  // The callback sees the keys in file order, duplicates included.
  auto collectKeys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Depth 1 is the outermost object; the category names inside a counted text lie deeper and are
    // not keys of the table.
    if (event == nlohmann::json::parse_event_t::key && depth == 1) {
      const auto key = parsed.get<std::string>();
      if (!seen.insert(key).second && duplicate.empty()) duplicate = key;
      file.keys.push_back(key);
    }
    // Returning false would drop the value from the document.
    return true;
  };
  const auto document = nlohmann::json::parse(json, collectKeys);
  if (!duplicate.empty()) throw std::runtime_error("key repeated: " + duplicate);
  if (!document.is_object()) throw std::runtime_error("not a JSON object");
  for (const auto& [key, value] : document.items()) {
    if (value.is_string()) {
      file.texts[key] = value.get<std::string>();
      continue;
    }
    if (!value.is_object()) throw std::runtime_error("not a text: " + key);
    CountedText counted;
    for (const auto& [name, form] : value.items()) {
      if (!form.is_string()) throw std::runtime_error("not a text: " + key + "." + name);
      if (name == "plural")
        counted.countedBy = form.get<std::string>();
      else if (kPluralCategories.count(name) != 0)
        counted.forms[name] = form.get<std::string>();
      else
        throw std::runtime_error("no plural category: " + key + "." + name);
    }
    // With the forms "one" and "many" this picks "many"; with neither "other" nor "many" it is
    // end() and the text is refused below.
    const auto fallback = counted.forms.count("other") ? counted.forms.find("other") : counted.forms.find("many");
    if (counted.countedBy.empty() || fallback == counted.forms.end())
      throw std::runtime_error("a counted text needs its parameter and an \"other\" or \"many\" form: " + key);
    // Copied before the move below, because fallback points into counted.forms.
    file.texts[key] = fallback->second;
    file.counted[key] = std::move(counted);
  }
  return file;
}

std::vector<std::pair<std::string, std::string>> StringFile::everyText() const {
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& [key, text] : texts) {
    const auto counts = counted.find(key);
    if (counts == counted.end()) {
      all.emplace_back(key, text);
      continue;
    }
    for (const auto& [category, form] : counts->second.forms) all.emplace_back(key, form);
  }
  return all;
}

StringFile loadStringFile(const std::string& language) {
  return parseStringFile(readFile(std::filesystem::path(QUORVEL_STRINGS_DIR) / (language + ".json")));
}

// A key without a dot is its own family: find gives npos, and substr then takes the whole key.
std::string familyOf(const std::string& key) { return key.substr(0, key.find('.')); }

std::set<std::string> placeholdersOf(std::string_view text) {
  std::set<std::string> names;
  for (std::cregex_iterator it(text.data(), text.data() + text.size(), placeholderPattern()), end; it != end; ++it)
    names.insert((*it)[1].str());
  return names;
}

bool hasStrayBrace(std::string_view text) {
  const std::string rest = std::regex_replace(std::string(text), placeholderPattern(), "");
  return rest.find_first_of("{}") != std::string::npos;
}

// The bytes are read as unsigned because a signed char would make 0xD0 negative. Continuation
// bytes are 0x80..0xBF, so they cannot be mistaken for these lead bytes.
bool hasCyrillic(std::string_view utf8) {
  // U+0400..U+04FF are encoded with the lead bytes 0xD0..0xD3.
  for (unsigned char c : utf8)
    if (c >= 0xD0 && c <= 0xD3) return true;
  return false;
}

}  // namespace app::l10n_test
