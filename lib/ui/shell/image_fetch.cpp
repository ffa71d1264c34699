/*
 * Downloads an image into memory for the toolkit's image cache. makeImageFetch() returns a
 * function that hands its shared client to the fetchImage() coroutine, where sink callbacks check
 * and collect the body before the coroutine turns a refusal into an ImageLoadError.
 */
#include "lib/ui/shell/image_fetch.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace app {
namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kOverallTimeout{30};

// Takes its arguments by value because the coroutine may still be running after the caller's own
// are gone.
toolkit::Future<std::vector<uint8_t>> fetchImage(std::shared_ptr<platform::HttpClient> client, std::string url,
                                                 std::size_t maxBytes) {
  // Filled on the client's worker thread; read here once the request has completed.
  auto body = std::make_shared<std::vector<uint8_t>>();
  auto tooLarge = std::make_shared<bool>(false);
  platform::HttpBodySink sink;
  sink.onResponse = [maxBytes, tooLarge](const platform::HttpResponse& head) {
    if (head.statusCode < 200 || head.statusCode >= 300) return false;
    const std::optional<int64_t> announced = head.contentLength();
    // Refuses by the announced length before any body is read; a response without one is held to
    // the cap in onChunk.
    if (announced && *announced > static_cast<int64_t>(maxBytes)) {
      *tooLarge = true;
      return false;
    }
    return true;
  };
  sink.onChunk = [body, maxBytes](std::string_view chunk) {
    if (body->size() + chunk.size() > maxBytes) throw toolkit::ImageLoadError("Image body is over the size cap");
    body->insert(body->end(), chunk.begin(), chunk.end());
  };
  platform::HttpRequest request;
  request.url = std::move(url);
  request.connectTimeout = kConnectTimeout;
  request.timeout = kOverallTimeout;
  const platform::HttpResponse head = co_await client->stream(std::move(request), std::move(sink));
  // Comes before the status check: an oversized image may answer 200, which would otherwise return
  // an empty body as success.
  if (*tooLarge) throw toolkit::ImageLoadError("Image body is over the size cap");
  if (head.statusCode < 200 || head.statusCode >= 300) {
    throw toolkit::ImageLoadError("Image request answered HTTP " + std::to_string(head.statusCode));
  }
  co_return std::move(*body);
}

}  // namespace

toolkit::ImageFetch makeImageFetch(HttpClientFactory makeClient) {
  // Holds the client behind a shared pointer, so copies of the returned function use the same one.
  auto client = std::make_shared<std::shared_ptr<platform::HttpClient>>();
  return [makeClient = std::move(makeClient), client](const std::string& url, std::size_t maxBytes) {
    if (!*client) *client = makeClient({});
    return fetchImage(*client, url, maxBytes);
  };
}

}  // namespace app
