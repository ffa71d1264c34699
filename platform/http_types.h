// Requests, responses and failures of the HTTP client.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // absolute http or https address
  HttpHeaders headers;  // sent in this order
  std::string body;  // raw bytes; sent when not empty (and always for POST/PUT/PATCH)
  // Time-outs; none takes the client's default (no limit when that is none too).
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> timeout;  // the whole exchange, redirects and body included
  // Fails with Timeout when, once connected, no byte arrives or leaves for this long.
  std::optional<std::chrono::milliseconds> idleTimeout;
  // Fails with TooLarge when the answer's body (announced or received) is longer.
  std::optional<int64_t> maxBodyBytes;
  bool followRedirects = true;
  int maxRedirects = 5;  // more redirects than this fail with TooManyRedirects
};

struct HttpResponse {
  int statusCode = 0;
  HttpHeaders headers;  // names in lower case, in the order received
  std::string body;  // raw bytes, not decoded (empty when streamed)
  std::string contentType;  // the "content-type" header, "" when missing
  std::string url;  // the address that answered (after redirects)

  // The first header of that name (any case), none when missing.
  std::optional<std::string> header(std::string_view name) const;
  // The announced "content-length", none when missing or unreadable.
  std::optional<int64_t> contentLength() const;
};

class HttpException : public PlatformException {
 public:
  enum class Kind {
    Network,           // connect, resolve, TLS (certificates included) or transfer failure
    Timeout,           // connect or overall time-out
    Cancelled,         // the cancel token fired or the client was closed
    BadUrl,            // not an absolute http/https address
    RedirectRefused,   // a redirect to another scheme or an unreadable Location
    TooManyRedirects,  // more than maxRedirects
    TooLarge,          // a body longer than maxBodyBytes
  };
  HttpException(Kind kind, const std::string& what) : PlatformException(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Receives a streamed response on the worker thread that runs the request.
struct HttpBodySink {
  // Once, with status and headers, before any chunk; false skips the body.
  std::function<bool(const HttpResponse& head)> onResponse;
  // Each chunk of the raw body as it arrives; an exception thrown here ends the request and is
  // passed on to the caller.
  std::function<void(std::string_view chunk)> onChunk;
};

}  // namespace platform
