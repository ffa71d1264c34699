#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace app::l10n_test {

// One language file of the string table: its keys in file order and their texts.
struct StringFile {
  std::vector<std::string> keys;
  std::map<std::string, std::string> texts;

  bool has(const std::string& key) const { return texts.count(key) != 0; }
};

std::string readFile(const std::filesystem::path& path);

// Throws std::runtime_error when the file is not one flat object of texts or repeats a key.
StringFile parseStringFile(const std::string& json);
StringFile loadStringFile(const std::string& language);  // "en" or "ru"

// The family of a key: its first dotted component.
std::string familyOf(const std::string& key);

// The names of the "{name}" placeholders of a text.
std::set<std::string> placeholdersOf(std::string_view text);

// Braces that are not part of a "{name}" placeholder.
bool hasStrayBrace(std::string_view text);

bool hasCyrillic(std::string_view utf8);

}  // namespace app::l10n_test
