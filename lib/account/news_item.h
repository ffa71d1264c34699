// One entry of the news feed.
#pragma once

#include <optional>
#include <string>

#include "lib/utils/date_time.h"
#include "lib/utils/json_fields.h"

namespace app {

struct NewsItem {
  std::string title;
  std::string content;
  std::optional<DateTime> publishedAt;  // local time

  static NewsItem fromJson(const Json& object);
};

}  // namespace app
