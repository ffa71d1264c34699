/*
 * Inflates gzip data piece by piece with zlib and hands each decoded block to the sink, keeping a
 * running total against the size limit. feed() may be called repeatedly with input cut anywhere;
 * finish() comes last and fails if the stream has not reached its end. gunzip() does all this for
 * one buffer.
 */
#include "platform/gzip.h"

#include <zlib.h>

#include <vector>

namespace platform {

struct GzipDecoder::Stream {
  z_stream z{};
  bool open = false;
  Stream() {
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw GzipException(GzipException::Kind::Corrupt, "gzip: init failed");
    open = true;
  }
  ~Stream() {
    if (open) inflateEnd(&z);
  }
};

GzipDecoder::GzipDecoder(size_t maxSize, Sink sink)
    : stream_(std::make_unique<Stream>()), maxSize_(maxSize), sink_(std::move(sink)) {}

GzipDecoder::~GzipDecoder() = default;

void GzipDecoder::feed(std::string_view compressed) {
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  std::vector<char> out(64 * 1024);
  while (z.avail_in > 0) {
    // Input after the end of a stream starts another gzip member. Its output continues the same
    // text, and decoded_ is not reset, so the limit covers all members together.
    if (ended_) {
      inflateReset(&z);
      ended_ = false;
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible with the present buffers; it is not a
    // sign of damage.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      throw GzipException(GzipException::Kind::Corrupt, std::string("gzip: corrupt stream: ") + (z.msg ? z.msg : "error"));
    size_t produced = out.size() - z.avail_out;
    // Comparing with the room left avoids a sum that could overflow, and decoded_ never passes
    // maxSize_, so the subtraction cannot wrap. With a limit of 100000 and 65536 decoded, a block
    // over 34464 bytes is refused before the sink sees it.
    if (produced > maxSize_ - decoded_)
      throw GzipException(GzipException::Kind::TooLarge, "gzip: decoded size exceeds the limit of " + std::to_string(maxSize_) + " bytes");
    decoded_ += produced;
    if (produced) sink_(std::string_view(out.data(), produced));
    if (rc == Z_STREAM_END) ended_ = true;
    else if (rc == Z_BUF_ERROR && produced == 0) break;
  }
  // inflate may still hold decoded bytes when input ran out exactly as the output filled up.
  while (!ended_) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_NO_FLUSH);
    size_t produced = out.size() - z.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      throw GzipException(GzipException::Kind::Corrupt, std::string("gzip: corrupt stream: ") + (z.msg ? z.msg : "error"));
    if (produced > maxSize_ - decoded_)
      throw GzipException(GzipException::Kind::TooLarge, "gzip: decoded size exceeds the limit of " + std::to_string(maxSize_) + " bytes");
    decoded_ += produced;
    if (produced) sink_(std::string_view(out.data(), produced));
    if (rc == Z_STREAM_END) ended_ = true;
    // An empty pass means that zlib holds nothing more until the next feed().
    if (produced == 0) break;
  }
}

void GzipDecoder::finish() {
  if (!ended_) throw GzipException(GzipException::Kind::Truncated, "gzip: stream is truncated");
}

std::string gunzip(std::string_view compressed, size_t maxSize) {
  std::string out;
  GzipDecoder decoder(maxSize, [&](std::string_view chunk) { out.append(chunk); });
  decoder.feed(compressed);
  decoder.finish();
  return out;
}

}  // namespace platform
