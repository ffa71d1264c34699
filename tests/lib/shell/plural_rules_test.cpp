// The plural category a count takes in each language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/ui/l10n/plural_rules.h"

namespace app::testing {
namespace {

TEST(PluralRules, RussianChoosesByTheLastTwoDigitsEnglishByOne) {
  struct Case {
    std::string count;
    std::string russian;
    std::string english;
  };
  // In Russian 1, 21 and 101 are "one", but 11 and 111 are "many", because a last pair from 11 to
  // 14 overrides the last digit. Likewise 152 ends in 52 and is "few", while 112 ends in 12 and is
  // "many". A sign or a leading zero changes nothing: "-22" counts as 22 and "01" as 1. Text that
  // is not a whole number, such as "1.5", "2 GB" or an empty string, is "other" in both languages.
  const std::vector<Case> cases = {
      {"0", "many", "other"},    {"1", "one", "one"},       {"2", "few", "other"},      {"3", "few", "other"},
      {"4", "few", "other"},     {"5", "many", "other"},    {"9", "many", "other"},     {"10", "many", "other"},
      {"11", "many", "other"},   {"12", "many", "other"},   {"13", "many", "other"},    {"14", "many", "other"},
      {"15", "many", "other"},   {"20", "many", "other"},   {"21", "one", "other"},     {"22", "few", "other"},
      {"24", "few", "other"},    {"25", "many", "other"},   {"100", "many", "other"},   {"101", "one", "other"},
      {"102", "few", "other"},   {"111", "many", "other"},  {"112", "many", "other"},   {"114", "many", "other"},
      {"121", "one", "other"},   {"152", "few", "other"},   {"1001", "one", "other"},   {"1011", "many", "other"},
      {"-1", "one", "one"},      {"-22", "few", "other"},   {"01", "one", "one"},       {"1.5", "other", "other"},
      {"", "other", "other"},    {"2 GB", "other", "other"}, {"many", "other", "other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(l10n::pluralCategory("ru", c.count), c.russian) << c.count;
    EXPECT_EQ(l10n::pluralCategory("en", c.count), c.english) << c.count;
    // A language without rules of its own shares the English column, so "1" is "one" and the rest
    // of the whole numbers are "other".
    EXPECT_EQ(l10n::pluralCategory("de", c.count), c.english) << "another language counts as English: " << c.count;
  }
}

}  // namespace
}  // namespace app::testing
