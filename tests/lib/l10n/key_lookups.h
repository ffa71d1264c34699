#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace app::l10n_test {

// A string literal passed as the first argument of a lookup of the string table.
struct KeyLookup {
  std::string key;
  std::string file;
  int line = 0;
};

// The lookup helpers whose first argument is a key of the string table.
inline const std::vector<std::string> kLookupFunctions = {"tr"};

std::vector<KeyLookup> findKeyLookups(std::string_view source, const std::string& file = {});

// The lookups of every C++ source and header below a folder.
std::vector<KeyLookup> findKeyLookupsIn(const std::filesystem::path& folder);

}  // namespace app::l10n_test
