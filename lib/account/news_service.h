// The public news feed, page by page, without authorisation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/account/news_item.h"
#include "platform/http_client.h"
#include "toolkit/async/future.h"

namespace app {

class NewsService {
 public:
  static constexpr int kPageSize = 8;
  static constexpr toolkit::Duration kRequestLimit = std::chrono::seconds(6);
  using ClientFactory = std::function<std::shared_ptr<platform::HttpClient>()>;

  // A client is made for each request and closed after it.
  explicit NewsService(std::string baseUrl, ClientFactory makeClient = [] { return platform::createHttpClient(); });

  // Fails with "News request failed" on a status other than 200.
  toolkit::Future<std::vector<NewsItem>> fetchNews(int offset);

 private:
  std::string baseUrl_;
  ClientFactory makeClient_;
};

}  // namespace app
