#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app::l10n_test {

// A counted text: the parameter whose value picks the form, and the text of each plural category.
struct CountedText {
  std::string countedBy;
  std::map<std::string, std::string> forms;
};

// One language file of the string table: its keys in file order and their texts.
struct StringFile {
  std::vector<std::string> keys;
  // Of a counted text, the form of "other", else of "many" (the form of 5 in both languages).
  std::map<std::string, std::string> texts;
  std::map<std::string, CountedText> counted;

  bool has(const std::string& key) const { return texts.count(key) != 0; }
  // Every text with its key: the plain texts and each form of the counted ones.
  std::vector<std::pair<std::string, std::string>> everyText() const;
};

std::string readFile(const std::filesystem::path& path);

// Throws std::runtime_error when the file is not one flat object of texts and counted texts
// ({"plural": parameter, category: text, ...}) or repeats a key.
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
