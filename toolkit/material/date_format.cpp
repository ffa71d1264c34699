/*
 * Splits a time point into calendar fields and writes such fields out by a pattern. The DateFormat
 * constructor settles the language and expands a skeleton once, so format only has to walk runs of
 * equal letters and quoted text.
 */
#include "toolkit/material/date_format.h"

#include <cstdio>

namespace toolkit {

namespace {

const char* kEnglishMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
const char* kEnglishShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Russian month names in the genitive case, as used next to a day number.
const char* kRussianMonths[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
const char* kRussianShort[] = {"янв.", "февр.", "мар.", "апр.", "мая", "июн.",
                               "июл.", "авг.", "сент.", "окт.", "нояб.", "дек."};

std::string pad(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

}  // namespace

DateTimeFields DateTimeFields::fromSysTime(std::chrono::system_clock::time_point t, std::chrono::minutes utcOffset) {
  using namespace std::chrono;
  // Floor rather than truncation keeps times before 1970 right: one second before the epoch is
  // 23:59:59 on the day before, not a negative time of day.
  auto local = floor<seconds>(t + utcOffset);
  auto days = floor<std::chrono::days>(local);
  year_month_day ymd{days};
  hh_mm_ss hms{local - days};
  return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(hms.hours().count()),
          int(hms.minutes().count()), int(hms.seconds().count())};
}

// The search can match at position 0 only, so it is a prefix test: "ru_RU" counts as Russian too.
DateFormat::DateFormat(std::string pattern, std::string locale)
    : pattern_(std::move(pattern)), russian_(locale.rfind("ru", 0) == 0) {
  if (pattern_ == "yMMMd") pattern_ = russian_ ? "d MMM y 'г.'" : "MMM d, y";
  if (pattern_ == "yMMMMd") pattern_ = russian_ ? "d MMMM y 'г.'" : "MMMM d, y";
}

std::string DateFormat::format(const DateTimeFields& t) const {
  std::string out;
  // A month out of range borrows January's name instead of reading past the table; the numeric
  // forms still print the value given.
  int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  for (std::size_t i = 0; i < pattern_.size();) {
    char c = pattern_[i];
    if (c == '\'') {
      std::size_t end = pattern_.find('\'', i + 1);
      // An unclosed quote runs to the end of the pattern; i then lands past the end and the loop
      // stops.
      if (end == std::string::npos) end = pattern_.size();
      out += pattern_.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    // The run length picks the form: for day 5, "d" gives 5 and "dd" gives 05.
    std::size_t n = 1;
    while (i + n < pattern_.size() && pattern_[i + n] == c) ++n;
    switch (c) {
      // Only "yy" shortens the year: 2024 becomes 24. For other lengths the count is a minimum
      // width, so "y" still gives 2024.
      case 'y': out += n == 2 ? pad(t.year % 100, 2) : pad(t.year, int(n)); break;
      case 'M':
        if (n >= 4) out += russian_ ? kRussianMonths[month] : kEnglishMonths[month];
        else if (n == 3) out += russian_ ? kRussianShort[month] : kEnglishShort[month];
        else out += pad(t.month, int(n));
        break;
      case 'd': out += pad(t.day, int(n)); break;
      case 'H': out += pad(t.hour, int(n)); break;
      case 'm': out += pad(t.minute, int(n)); break;
      case 's': out += pad(t.second, int(n)); break;
      default: out.append(n, c);
    }
    i += n;
  }
  return out;
}

}  // namespace toolkit
