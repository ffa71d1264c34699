/*
 * Finds calls of the string table's lookup functions in C++ text with one regular expression and
 * reports each literal key with its file and line. The folder scan passes the content of each
 * source file it finds to the text scan and joins the results in path order.
 */
#include "tests/lib/l10n/key_lookups.h"

#include <algorithm>
#include <regex>

#include "tests/lib/l10n/string_table_files.h"

namespace app::l10n_test {

namespace {
const std::regex& lookupPattern() {
  // The names are joined with "|" into one alternation, so {"tr"} gives "tr". Group 3 of the
  // pattern is the key without its quotes.
  static const std::regex pattern = [] {
    std::string names;
    for (const auto& name : kLookupFunctions) names += (names.empty() ? "" : "|") + name;
    // A call of one of the names (not the end of a longer identifier), then a plain literal.
    return std::regex("(^|[^A-Za-z0-9_])(" + names + R"re()\s*\(\s*"([^"\\]*)")re");
  }();
  return pattern;
}
}  // namespace

std::vector<KeyLookup> findKeyLookups(std::string_view source, const std::string& file) {
  std::vector<KeyLookup> lookups;
  const char* begin = source.data();
  for (std::cregex_iterator it(begin, begin + source.size(), lookupPattern()), end; it != end; ++it) {
    // The offset counts from the start of the source. The line is that of the literal, not of the
    // function name before it.
    const auto at = begin + it->position(3);
    lookups.push_back({(*it)[3].str(), file, 1 + static_cast<int>(std::count(begin, at, '\n'))});
  }
  return lookups;
}

std::vector<KeyLookup> findKeyLookupsIn(const std::filesystem::path& folder) {
  static const std::vector<std::string> kSourceExtensions = {".h", ".hpp", ".cpp", ".cc", ".inc"};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const auto extension = entry.path().extension().string();
    if (entry.is_regular_file() &&
        std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) != kSourceExtensions.end())
      files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting gives the same report on each run.
  std::sort(files.begin(), files.end());
  std::vector<KeyLookup> lookups;
  for (const auto& path : files) {
    const auto found = findKeyLookups(readFile(path), std::filesystem::relative(path, folder).string());
    lookups.insert(lookups.end(), found.begin(), found.end());
  }
  return lookups;
}

}  // namespace app::l10n_test
