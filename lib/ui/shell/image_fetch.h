// The image cache's network fetch over the platform HTTP client: one GET with redirects, whose
// body is refused as soon as it would pass the cache's byte cap.
#pragma once

#include <functional>
#include <memory>

#include "platform/http_client.h"
#include "toolkit/material/image_cache.h"

namespace app {

using HttpClientFactory = std::function<std::shared_ptr<platform::HttpClient>(platform::HttpClientOptions)>;

// The fetch keeps one client, made at the first fetch, for the rest of the run.
toolkit::ImageFetch makeImageFetch(HttpClientFactory makeClient);

}  // namespace app
