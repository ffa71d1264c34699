// The string tables built into the library from strings/<language>.json (generated at build
// time by cmake/embed_strings.cmake; nothing is read at run time).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace app::l10n {

struct StringEntry {
  std::string_view key;
  std::string_view text;
};

struct StringTable {
  std::string_view languageCode;
  std::span<const StringEntry> entries;
};

// Every language's table, English first.
std::span<const StringTable> builtInStringTables();

// Tables ready for lookups: by language, then by key.
class StringLookup {
 public:
  explicit StringLookup(std::span<const StringTable> tables);
  // The text of `key` in `languageCode`'s table (English's when there is none for the
  // language), else in English, else none.
  std::optional<std::string_view> find(std::string_view languageCode, std::string_view key) const;
  std::vector<std::string_view> languages() const;

 private:
  std::map<std::string_view, std::map<std::string_view, std::string_view, std::less<>>, std::less<>> tables_;
};

// The built-in tables, made ready once.
const StringLookup& builtInStrings();

}  // namespace app::l10n
