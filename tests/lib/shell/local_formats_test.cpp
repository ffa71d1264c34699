// Dates, numbers, sizes and amounts in the interface's language.
#include <gtest/gtest.h>

#include <string>

#include "lib/ui/l10n/local_formats.h"
#include "lib/ui/screens/partner_program_format.h"
#include "lib/ui/widgets/server_grid_item.h"
#include "lib/ui/widgets/update_dialog.h"

namespace app::testing {
namespace {

const AppLocalizations kEnglish{{"en", "US"}};
const AppLocalizations kRussian{{"ru", "RU"}};
// A no-break space, between groups of thousands.
#define NB "\u00A0"

// The English result follows the pattern, while the Russian one has a single form for all of them:
// day without a leading zero, full month name, year. So "MMMM dd, yyyy" gives "March 05, 2026" in
// English but "5 марта 2026" in Russian, and the short "yyMMMd"-style English month has no Russian
// counterpart.
TEST(LocalFormats, DatesInEnglishKeepTheirPatternsAndInRussianNameTheMonthInTheGenitive) {
  struct Case {
    DateTime value;
    const char* pattern;
    const char* english;
    const char* russian;
  };
  const Case cases[] = {
      {DateTime::utc(2026, 12, 19, 22, 36), "yMMMd", "Dec 19, 2026", "19 декабря 2026"},
      {DateTime::utc(2026, 12, 19), "yMMMMd", "December 19, 2026", "19 декабря 2026"},
      {DateTime::utc(2026, 3, 5), "MMMM dd, yyyy", "March 05, 2026", "5 марта 2026"},
      {DateTime::utc(2027, 5, 1), "yMMMd", "May 1, 2027", "1 мая 2027"},
      {DateTime::utc(2026, 8, 31), "yMMMMd", "August 31, 2026", "31 августа 2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localDate(kEnglish, c.value, c.pattern), c.english);
    EXPECT_EQ(localDate(kRussian, c.value, c.pattern), c.russian);
  }
  // With the time of day; the value's own reading, nothing converted.
  EXPECT_EQ(localDateTime(kEnglish, DateTime::utc(2026, 3, 5, 9, 7), "MMMM dd, yyyy"), "March 05, 2026 09:07");
  // Russian puts a comma between date and time where English has only a space; hours and minutes
  // keep their leading zeros in both.
  EXPECT_EQ(localDateTime(kRussian, DateTime::utc(2026, 3, 5, 9, 7), "MMMM dd, yyyy"), "5 марта 2026, 09:07");
  EXPECT_EQ(localDateTime(kRussian, DateTime::local(2026, 12, 17, 22, 36), "MMMM dd, yyyy"), "17 декабря 2026, 22:36");
}

TEST(LocalFormats, NumbersAmountsSizesAndLatenciesInBothLanguages) {
  struct Number {
    double value;
    int decimals;
    const char* english;
    const char* russian;
  };
  // Only Russian groups thousands, so 999 stays whole and 1234567.891 at one decimal becomes three
  // groups. The minus sign stands before the first group, and 0.05 at one decimal rounds up to 0.1
  // rather than down to zero.
  const Number numbers[] = {
      {1520.5, 2, "1520.50", "1" NB "520,50"}, {12.4, 2, "12.40", "12,40"},  {999, 0, "999", "999"},
      {1234567.891, 1, "1234567.9", "1" NB "234" NB "567,9"},          {-1520.25, 2, "-1520.25", "-1" NB "520,25"},
      {0.05, 1, "0.1", "0,1"},
  };
  for (const Number& n : numbers) {
    EXPECT_EQ(localDecimal(kEnglish, n.value, n.decimals), n.english);
    EXPECT_EQ(localDecimal(kRussian, n.value, n.decimals), n.russian);
  }

  struct Amount {
    // The stored type decides the decimals: a double shows two, an int64_t none. That is why the
    // whole amounts in the table are written as int64_t{...}.
    JsonNumber amount;
    const char* english;
    const char* russian;
  };
  const Amount amounts[] = {
      {1520.5, "1520.50 ₽", "1" NB "520,50 ₽"}, {int64_t{3000}, "3000 ₽", "3" NB "000 ₽"}, {int64_t{0}, "0 ₽", "0 ₽"},
      {99.5, "99.50 ₽", "99,50 ₽"},             {-12.25, "-12.25 ₽", "-12,25 ₽"},
  };
  for (const Amount& a : amounts) {
    EXPECT_EQ(formatRubles(kEnglish, a.amount), a.english);
    EXPECT_EQ(formatRubles(kRussian, a.amount), a.russian);
  }

  struct Size {
    const char* text;
    const char* russian;
  };
  // The unit matches in any letter case, a comma is accepted as the decimal mark, and the digits
  // after it are kept as written, so "3.00 TB" becomes "3,00 ТБ". The whole text has to be a size:
  // the leading word in "about 5 GB" is enough to leave it unchanged.
  const Size sizes[] = {
      {"12.40 GB", "12,40 ГБ"}, {"210.55 GB", "210,55 ГБ"}, {"1,5 gib", "1,5 ГБ"}, {"512 MB", "512 МБ"},
      {"0 B", "0 Б"},           {"3.00 TB", "3,00 ТБ"},     {"7 KB", "7 КБ"},    {"Unlimited", "Безлимит"},
      {"UNLIMITED", "Безлимит"}, {"1520.5 GB", "1" NB "520,5 ГБ"},
      // Not a size of bytes: as it is.
      {"12 pb", "12 pb"},       {"about 5 GB", "about 5 GB"}, {"", ""},
  };
  for (const Size& s : sizes) {
    EXPECT_EQ(localSizeText(kEnglish, s.text), s.text) << "English keeps the text";
    EXPECT_EQ(localSizeText(kRussian, s.text), s.russian) << s.text;
  }

  EXPECT_EQ(latencyText(kEnglish, 38), "38 ms");
  EXPECT_EQ(latencyText(kRussian, 38), "38 мс");
  // An absent latency gives a dash with no unit after it.
  EXPECT_EQ(latencyText(kRussian, std::nullopt), "\u2014");
  // A megabyte is 1048576 bytes here: 5242880 / 1048576 = 5.0 and 5767168 / 1048576 = 5.5. The
  // text carries one decimal and no unit.
  EXPECT_EQ(megabytesText(kEnglish, 5242880), "5.0");
  EXPECT_EQ(megabytesText(kRussian, 5767168), "5,5");
}

}  // namespace
}  // namespace app::testing
