// gzip decoding (zlib) with a bound on the decoded size, whole or as a stream of chunks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace platform {

// A corrupt or truncated stream, or one that decodes to more than its limit.
class GzipException : public PlatformException {
 public:
  enum class Kind { Corrupt, Truncated, TooLarge };
  GzipException(Kind kind, const std::string& what) : PlatformException(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Decodes a whole gzip stream (several members one after another are joined). Throws
// GzipException when it is corrupt or truncated or would decode to more than maxSize bytes.
std::string gunzip(std::string_view compressed, size_t maxSize);

// Streaming form: feed compressed chunks as they arrive; decoded chunks go to the sink.
class GzipDecoder {
 public:
  using Sink = std::function<void(std::string_view decoded)>;
  GzipDecoder(size_t maxSize, Sink sink);
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  void feed(std::string_view compressed);
  // Throws GzipException (Truncated) when the stream did not end properly.
  void finish();
  size_t decodedSize() const { return decoded_; }

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  size_t maxSize_;
  Sink sink_;
  size_t decoded_ = 0;
  bool ended_ = false;  // the last member ended; further bytes start a new one
};

}  // namespace platform
