/*
 * Reads a feed entry leniently: missing or null texts become empty, and an absent, empty or
 * unreadable date leaves publishedAt unset instead of failing the entry.
 */
#include "lib/account/news_item.h"

#include "lib/account/support_message.h"

namespace app {

NewsItem NewsItem::fromJson(const Json& object) {
  NewsItem item;
  item.title = jsonTextForm(presentField(object, "title"));
  item.content = jsonTextForm(presentField(object, "content"));
  const std::string published = jsonTextForm(presentField(object, "published_at"));
  if (!published.empty()) {
    if (auto parsed = DateTime::tryParse(published)) item.publishedAt = parsed->toLocal();
  }
  return item;
}

}  // namespace app
