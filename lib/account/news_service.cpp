/*
 * Fetches one page of the feed as a coroutine: it checks the base address, sends the request
 * through a client made for this call, closes that client, and only then judges the outcome and
 * decodes the body.
 */
#include "lib/account/news_service.h"

#include <stdexcept>

#include "lib/account/backend_request.h"

namespace app {

NewsService::NewsService(std::string baseUrl, ClientFactory makeClient)
    : baseUrl_(std::move(baseUrl)), makeClient_(std::move(makeClient)) {}

toolkit::Future<std::vector<NewsItem>> NewsService::fetchNews(int offset) {
  std::string base;
  try {
    base = checkedBackendBase(baseUrl_);
  } catch (const BackendCallError&) {
    throw std::runtime_error("The backend address is not configured");
  }
  auto client = makeClient_();
  platform::HttpRequest request;
  request.url = base + "/api/app/news?offset=" + std::to_string(offset) + "&limit=" + std::to_string(kPageSize);
  request.timeout = kRequestLimit;
  std::optional<platform::HttpResponse> response;
  // A failure is held here so that the client is closed on both paths before the exception goes
  // on.
  std::exception_ptr failure;
  try {
    response = co_await toolkit::withTimeout(client->send(std::move(request)), kRequestLimit);
  } catch (...) {
    failure = std::current_exception();
  }
  client->close();
  if (failure) std::rethrow_exception(failure);
  if (response->statusCode != 200) throw std::runtime_error("News request failed");
  Json answer = decodeJsonBody(*response);
  std::vector<NewsItem> items;
  const Json* list = presentField(answer, "items");
  // An answer without a list gives an empty page, and elements that are not objects are skipped.
  if (answer.is_object() && list != nullptr && list->is_array()) {
    for (const auto& element : *list) {
      if (element.is_object()) items.push_back(NewsItem::fromJson(element));
    }
  }
  co_return items;
}

}  // namespace app
