/*
 * Checks the lookup scanner on short snippets, then runs it over the sources below QUORVEL_LIB_DIR
 * and requires an English text for each literal key it finds there. Only the last test reads
 * files.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "tests/lib/l10n/key_lookups.h"
#include "tests/lib/l10n/string_table_files.h"

namespace app::l10n_test {
namespace {

std::vector<std::string> keysOf(const std::vector<KeyLookup>& lookups) {
  std::vector<std::string> keys;
  for (const auto& lookup : lookups) keys.push_back(lookup.key);
  return keys;
}

TEST(KeyLookupScanTest, FindsTheLiteralKeysOfLookups) {
  struct Case {
    const char* source;
    std::vector<std::string> keys;
  };
  // A blank or a line break may stand around the parenthesis. The quoted names inside the second
  // case's braces are not keys, as no lookup name stands directly before them.
  const std::vector<Case> cases = {
      {R"(auto t = l10n.tr("tabs.home");)", {"tabs.home"}},
      {R"(AppLocalizations::of(context).tr( "update.size", {{"received", r}, {"total", t}}))", {"update.size"}},
      {"tr(\n    \"home.button.connect\")", {"home.button.connect"}},
      {R"(tr("a.b") + tr("c.d"))", {"a.b", "c.d"}},
      {R"(l->tr ("general.error"))", {"general.error"}},
      // Not lookups: longer names ending in tr, keys held in variables, other calls.
      {R"(attr("x.y"); str("x.y"); getStr("x.y"); tr(key); tr(prefix + ".title"); translate("x.y"))", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keysOf(findKeyLookups(c.source)), c.keys) << c.source;
}

TEST(KeyLookupScanTest, ReportsTheLineOfEachLookup) {
  const auto lookups = findKeyLookups("int a;\n\nauto x = tr(\n  \"tabs.home\");\n", "screen.cpp");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].file, "screen.cpp");
  EXPECT_EQ(lookups[0].line, 4);
}

TEST(KeyLookupScanTest, EveryKeyTheApplicationLooksUpIsInTheEnglishTable) {
  const auto english = loadStringFile("en");
  const auto lookups = findKeyLookupsIn(QUORVEL_LIB_DIR);
  // EXPECT_TRUE goes on after a failure, so one run lists every missing key.
  for (const auto& lookup : lookups)
    EXPECT_TRUE(english.has(lookup.key))
        << lookup.file << ":" << lookup.line << ": \"" << lookup.key << "\" is not a key of en.json";
  std::cout << "[          ] " << lookups.size() << " literal key lookups under lib/\n";
}

}  // namespace
}  // namespace app::l10n_test
