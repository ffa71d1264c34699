/*
 * `resolve` turns the widget's source into pixels or a failure, and `build` shows whichever is
 * set. Memory and asset images are settled on the spot; a network image missing from the cache
 * goes through `fetch`, which reports back later.
 */
#include "toolkit/material/images.h"

namespace toolkit {

std::unique_ptr<StateBase> LoadedImage::createState() const { return std::make_unique<LoadedImageState>(); }

void LoadedImageState::didUpdateWidget(const LoadedImage& old) {
  if (!(old.source == widget().source) || old.options.cacheHeight != widget().options.cacheHeight) resolve();
}

void LoadedImageState::resolve() {
  // A new number for each resolve makes the answer to an earlier fetch recognisable as stale.
  const int generation = ++generation_;
  const ImageSource& s = widget().source;
  const int height = widget().options.cacheHeight;
  pixels_.reset();
  failed_ = false;
  if (s.kind == ImageSource::Kind::memory) {
    pixels_ = s.bytes ? ImageDecoder::current().decode(*s.bytes, height) : nullptr;
    failed_ = !pixels_;
    return;
  }
  ImageKey key{s.kind == ImageSource::Kind::asset ? ImageSourceKind::asset : ImageSourceKind::network, s.name, height};
  if (key.kind == ImageSourceKind::asset) {
    pixels_ = ImageCache::instance().loadAssetNow(key);
    failed_ = !pixels_;
    return;
  }
  if ((pixels_ = ImageCache::instance().peek(key))) return;
  // Set just around the start of the fetch, so that `fetch` can tell an immediate answer, which
  // must not call setState, from a later one.
  resolving_ = true;
  unawaited(fetch(std::move(key), generation));
  resolving_ = false;
}

Future<void> LoadedImageState::fetch(ImageKey key, int generation) {
  std::shared_ptr<const ImagePixels> image;
  try {
    image = co_await whileMounted(ImageCache::instance().load(key));
  } catch (const ImageLoadError&) {
  }
  // Still the image this state shows (the widget may have moved on to another source).
  if (generation != generation_) co_return;
  auto apply = [&] {
    pixels_ = image;
    failed_ = !image;
  };
  if (resolving_) {
    apply();  // answered at once, inside a build
  } else {
    setState(apply);
  }
}

WidgetRef LoadedImageState::build(BuildContext& context) {
  const ImageOptions& o = widget().options;
  if (pixels_) {
    ImageRef ref{widget().source.name, Size{double(pixels_->width), double(pixels_->height)}, pixels_};
    return Image(ref, o.width, o.height);
  }
  if (failed_ && o.errorBuilder) return o.errorBuilder(context);
  // Reached while loading, or after a failure without an error builder. An unset side counts as 0.
  return SizedBox({.width = o.width.value_or(0), .height = o.height.value_or(0)});
}

}  // namespace toolkit
