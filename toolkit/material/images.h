// Images from the asset bundle, from memory (PNG bytes) and from the network, decoded at an
// optional target height; an error widget stands in when one cannot be loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/material/image_cache.h"
#include "toolkit/widgets/basic.h"

namespace toolkit {

struct ImageSource {
  enum class Kind { asset, memory, network };
  Kind kind = Kind::asset;
  std::string name;  // asset name or URL
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // memory images
  bool operator==(const ImageSource& o) const {
    return kind == o.kind && name == o.name && (bytes == o.bytes || (bytes && o.bytes && *bytes == *o.bytes));
  }
};

struct ImageOptions {
  std::optional<double> width, height;
  int cacheHeight = 0;  // decode to this many pixel rows (never more than the image has)
  // Shown when the image cannot be loaded or decoded; none: an empty box of the given size.
  std::function<WidgetRef(BuildContext&)> errorBuilder;
  Key key;
};

class LoadedImageState;

// Shows an empty box of the given size while loading, then the image.
class LoadedImage : public StatefulWidget {
 public:
  LoadedImage(ImageSource source, ImageOptions o) : StatefulWidget(o.key), source(std::move(source)), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  ImageSource source;
  ImageOptions options;
};

inline LoadedImage ImageAsset(std::string name, ImageOptions o = {}) {
  return LoadedImage({.kind = ImageSource::Kind::asset, .name = std::move(name)}, std::move(o));
}
inline LoadedImage ImageMemory(std::vector<uint8_t> bytes, ImageOptions o = {}) {
  return LoadedImage({.kind = ImageSource::Kind::memory,
                      .bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes))},
                     std::move(o));
}
inline LoadedImage ImageNetwork(std::string url, ImageOptions o = {}) {
  return LoadedImage({.kind = ImageSource::Kind::network, .name = std::move(url)}, std::move(o));
}

class LoadedImageState : public State<LoadedImage> {
 public:
  void initState() override { resolve(); }
  void didUpdateWidget(const LoadedImage& old) override;
  WidgetRef build(BuildContext& context) override;
  bool failed() const { return failed_; }
  const std::shared_ptr<const ImagePixels>& pixels() const { return pixels_; }

 private:
  void resolve();
  Future<void> fetch(ImageKey key, int generation);
  std::shared_ptr<const ImagePixels> pixels_;
  bool failed_ = false;
  bool resolving_ = false;
  int generation_ = 0;
};

}  // namespace toolkit
