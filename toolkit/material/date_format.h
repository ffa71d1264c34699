#pragma once

#include <chrono>
#include <string>

namespace toolkit {

// Calendar fields of a local date and time.
struct DateTimeFields {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  static DateTimeFields fromSysTime(std::chrono::system_clock::time_point t, std::chrono::minutes utcOffset = {});
};

// Formats with a skeleton ("yMMMd", "yMMMMd") or a pattern of letters y, M, d, H, m, s with
// quoted literals, in "en" or "ru" (anything else: English).
class DateFormat {
 public:
  explicit DateFormat(std::string pattern, std::string locale = "en");
  std::string format(const DateTimeFields& t) const;

 private:
  std::string pattern_;
  bool russian_;
};

}  // namespace toolkit
