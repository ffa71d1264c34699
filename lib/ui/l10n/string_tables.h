// The string tables built into the library from strings/<language>.json (generated at build
// time by cmake/embed_strings.cmake; nothing is read at run time).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace app::l10n {

// One form of a counted text: its plural category ("one", "few", "many", "other") and text.
struct PluralForm {
  std::string_view category;
  std::string_view text;
};

// A text, or a counted text: then `forms` holds its forms, `countedBy` names the parameter
// whose value picks one, and `text` is the form of "other" (else "many").
struct StringEntry {
  std::string_view key;
  std::string_view text;
  std::string_view countedBy = {};
  std::span<const PluralForm> forms = {};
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
  // The entry of `key` in `languageCode`'s table (English's when there is none for the
  // language), else in English, else none; the language of the table found goes to `foundIn`.
  const StringEntry* find(std::string_view languageCode, std::string_view key,
                          std::string_view* foundIn = nullptr) const;
  std::vector<std::string_view> languages() const;

 private:
  std::map<std::string_view, std::map<std::string_view, const StringEntry*, std::less<>>, std::less<>> tables_;
};

// The built-in tables, made ready once.
const StringLookup& builtInStrings();

}  // namespace app::l10n
