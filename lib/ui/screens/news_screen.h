// The service's news feed as a scrolling list of cards, in the order the backend gives them:
// the first page of 8 entries when it opens, the next page when the user scrolls near the end,
// from the start again on a pull. Needs no signed-in user.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/account/news_item.h"
#include "toolkit/async/future.h"
#include "toolkit/foundation/change_notifier.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/scroll.h"

namespace app {

class NewsService;

// How close to the list's end a scroll asks for the next page.
inline constexpr double kNewsLoadAheadPixels = 240;

class NewsScreen : public toolkit::StatefulWidget {
 public:
  NewsScreen() = default;
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class NewsScreenState : public toolkit::State<NewsScreen> {
 public:
  NewsScreenState();
  ~NewsScreenState() override;
  void initState() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  // Loads the page at the current offset; a refresh starts again from the first. Nothing while
  // a page is loading.
  toolkit::Future<void> loadPage(bool refresh);
  const std::vector<NewsItem>& items() const { return items_; }
  bool loading() const { return loading_; }

 private:
  void onScroll();
  toolkit::WidgetRef footer(toolkit::BuildContext& context);

  toolkit::ScrollController scroll_;
  std::shared_ptr<NewsService> service_;
  std::vector<NewsItem> items_;
  bool loading_ = false;
  bool hasMore_ = true;
  std::optional<std::string> error_;
  int offset_ = 0;
};

}  // namespace app
