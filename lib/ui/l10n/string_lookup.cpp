/*
 * Indexes the string tables by language and key, and answers lookups with English as the fallback.
 * The index holds views and pointers into the tables it was built from, so their storage must
 * outlive it.
 */
#include "lib/ui/l10n/string_tables.h"

namespace app::l10n {

StringLookup::StringLookup(std::span<const StringTable> tables) {
  for (const StringTable& table : tables) {
    auto& lookup = tables_[table.languageCode];
    // emplace keeps the first entry when a key occurs twice in a language.
    for (const StringEntry& entry : table.entries) lookup.emplace(entry.key, &entry);
  }
}

const StringEntry* StringLookup::find(std::string_view languageCode, std::string_view key,
                                     std::string_view* foundIn) const {
  auto english = tables_.find(std::string_view("en"));
  auto language = tables_.find(languageCode);
  if (language == tables_.end()) language = english;
  // For English or an unknown language both passes search the same table, which costs a second
  // miss but changes nothing. `foundIn` is written only on a hit.
  for (auto table : {language, english}) {
    if (table == tables_.end()) continue;
    auto entry = table->second.find(key);
    if (entry == table->second.end()) continue;
    if (foundIn != nullptr) *foundIn = table->first;
    return entry->second;
  }
  return nullptr;
}

std::vector<std::string_view> StringLookup::languages() const {
  std::vector<std::string_view> codes;
  // Codes come out in the map's sorted order, not in the order of the tables.
  for (const auto& [code, table] : tables_) codes.push_back(code);
  return codes;
}

const StringLookup& builtInStrings() {
  static const StringLookup lookup(builtInStringTables());
  return lookup;
}

}  // namespace app::l10n
