// Loads and keeps decoded images: bundled assets, and network images through a fetch the
// application injects (its HTTP client). Entries are kept by source and decode height, the
// least recently used dropped beyond the bounds. Failures are not kept: the next load retries.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/async/future.h"
#include "toolkit/rendering/image.h"

namespace toolkit {

enum class ImageSourceKind { asset, network };

struct ImageKey {
  ImageSourceKind kind = ImageSourceKind::asset;
  std::string name;  // asset name or URL
  int targetHeight = 0;
  auto operator<=>(const ImageKey&) const = default;
};

// Fetches a body of at most maxBytes (it may stop reading beyond it); errors are exceptions.
using ImageFetch = std::function<Future<std::vector<uint8_t>>(const std::string& url, std::size_t maxBytes)>;

class ImageLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ImageCacheLimits {
  std::size_t maxEntries = 200;
  std::size_t maxBytes = 64u << 20;       // decoded pixels kept
  std::size_t maxBodyBytes = 8u << 20;    // a network body beyond this is refused
};

class ImageCache {
 public:
  // The application's cache (UI thread only).
  static ImageCache& instance();

  void setFetch(ImageFetch fetch) { fetch_ = std::move(fetch); }
  void setLimits(ImageCacheLimits limits);
  const ImageCacheLimits& limits() const { return limits_; }

  // A kept image, or null; counts as a use.
  std::shared_ptr<const ImagePixels> peek(const ImageKey& key);
  // The image, loaded and decoded when not kept. Loads of one key at the same time share one
  // fetch. Fails with ImageLoadError (texts carry no address).
  Future<std::shared_ptr<const ImagePixels>> load(ImageKey key);
  // Forgets every kept image and abandons the loads under way.
  void clear();
  // An asset read and decoded at once (kept); null when missing or not decodable.
  std::shared_ptr<const ImagePixels> loadAssetNow(const ImageKey& key);
  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }
  int fetches() const { return fetches_; }  // network requests made

 private:
  Future<void> run(ImageKey key, int generation);
  void keep(const ImageKey& key, std::shared_ptr<const ImagePixels> image);

  ImageFetch fetch_;
  ImageCacheLimits limits_;
  std::list<ImageKey> order_;  // most recent first
  struct Entry {
    std::shared_ptr<const ImagePixels> image;
    std::list<ImageKey>::iterator place;
  };
  std::map<ImageKey, Entry> entries_;
  std::map<ImageKey, std::vector<Completer<std::shared_ptr<const ImagePixels>>>> pending_;
  std::size_t bytes_ = 0;
  int fetches_ = 0;
  int generation_ = 0;
};

// Starts loading an asset so that a later image of it shows at once.
Future<void> precacheAsset(std::string name, int targetHeight = 0);

}  // namespace toolkit
