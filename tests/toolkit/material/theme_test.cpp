/*
 * Checks colour arithmetic, the choice of theme and locale, seeded colour schemes and date
 * formatting, each against literal results or simple relations. The tests share no state and can
 * run in any order. Several walk a small table of cases, so a new case is one more entry.
 */
#include <gtest/gtest.h>

#include "toolkit/material/colors.h"
#include "toolkit/material/date_format.h"
#include "toolkit/material/localizations.h"
#include "toolkit/material/theme.h"

namespace toolkit {
namespace {

TEST(Colors, BlendAndLerp) {
  EXPECT_EQ(alphaBlend(Color(0xFFFF0000), Color(0xFF0000FF)), Color(0xFFFF0000));
  EXPECT_EQ(alphaBlend(Color(0x00FF0000), Color(0xFF0000FF)), Color(0xFF0000FF));
  // Half of 255 is 127.5, which must round up to 128 (0x80); truncating would give 0x7F.
  EXPECT_EQ(alphaBlend(Color(0xFFFFFFFF).withOpacity(0.5), Color(0xFF000000)), Color(0xFF808080));
  EXPECT_EQ(lerpColor(Color(0xFF000000), Color(0xFFFFFFFF), 0.5), Color(0xFF808080));
  // 0.1 * 255 = 25.5 rounds up to 26, the same rule as for blending.
  EXPECT_EQ(Color(0xFFFF4FA3).withOpacity(0.1).alpha(), 26);
}

TEST(ThemeModes, SystemFollowsPlatformBrightness) {
  ThemeData light = ThemeData::light(), dark = ThemeData::dark();
  struct Case { ThemeMode mode; Brightness platform; Brightness shown; };
  // The last two cases set the platform to the opposite brightness, so a fixed mode that still
  // listened to the platform would fail.
  for (auto c : {Case{ThemeMode::system, Brightness::light, Brightness::light},
                 Case{ThemeMode::system, Brightness::dark, Brightness::dark},
                 Case{ThemeMode::light, Brightness::dark, Brightness::light},
                 Case{ThemeMode::dark, Brightness::light, Brightness::dark}}) {
    EXPECT_EQ(selectTheme(c.mode, c.platform, light, dark).brightness(), c.shown);
  }
}

TEST(ColorSchemes, SeedKeepsHueAndContrastsByBrightness) {
  auto light = ColorScheme::fromSeed(Color(0xFFFF4FA3), Brightness::light);
  auto dark = ColorScheme::fromSeed(Color(0xFFFF4FA3), Brightness::dark);
  // The sum of the channels is a rough lightness, enough to tell which of two colours is the
  // lighter.
  auto lum = [](Color c) { return c.red() + c.green() + c.blue(); };
  EXPECT_GT(lum(light.background), lum(light.onBackground));
  EXPECT_LT(lum(dark.background), lum(dark.onBackground));
  EXPECT_GT(light.primary.red(), light.primary.green());  // still pink
  EXPECT_NE(light.surfaceVariant, dark.surfaceVariant);
}

TEST(Locales, ResolveToSupportedOrEnglish) {
  std::vector<Locale> supported{{"en", ""}, {"ru", ""}};
  // The supported locales carry no region, so "RU" and "GB" must not prevent a match on the
  // language.
  EXPECT_EQ(resolveLocale({"ru", "RU"}, supported).languageCode, "ru");
  EXPECT_EQ(resolveLocale({"en", "GB"}, supported).languageCode, "en");
  EXPECT_EQ(resolveLocale({"de", "DE"}, supported).languageCode, "en");
}

TEST(DateFormats, PatternsInEnglishAndRussian) {
  DateTimeFields t{2026, 3, 5, 9, 7, 0};
  struct Case { const char* pattern; const char* locale; const char* text; };
  // Patterns such as yMMMMd name only the fields, and the locale picks their order and
  // punctuation; patterns with separators keep their own layout and take only the month's name
  // from the locale.
  for (auto c : {Case{"yMMMd", "en", "Mar 5, 2026"}, Case{"yMMMMd", "en", "March 5, 2026"},
                 Case{"yMMMMd", "ru", "5 марта 2026 г."}, Case{"yyyy-MM-dd HH:mm", "en", "2026-03-05 09:07"},
                 Case{"MMMM dd, yyyy", "en", "March 05, 2026"}, Case{"MMMM dd, yyyy", "ru", "марта 05, 2026"},
                 Case{"HH:mm", "ru", "09:07"}}) {
    EXPECT_EQ(DateFormat(c.pattern, c.locale).format(t), c.text) << c.pattern << " " << c.locale;
  }
}

TEST(DateFormats, FromSystemTimeWithOffset) {
  using namespace std::chrono;
  // 23:30 plus 180 minutes is 02:30 the next day, so the offset has to carry through day, month
  // and year.
  sys_days day = year{2026} / December / 31;
  auto t = DateTimeFields::fromSysTime(day + hours(23) + minutes(30), minutes(180));
  EXPECT_EQ(DateFormat("yyyy-MM-dd HH:mm").format(t), "2027-01-01 02:30");
}

}  // namespace
}  // namespace toolkit
