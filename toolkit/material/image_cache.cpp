/*
 * A load first looks among the kept images; on a miss it queues a completer under its key, and the
 * first in the queue starts `run`, which fetches or reads, decodes, keeps and then answers the
 * whole queue. `entries_`, `order_` and `bytes_` describe the same set of images and must change
 * together. `generation_` ties a running fetch to the cache state it began in, so that `clear` can
 * disown it.
 */
#include "toolkit/material/image_cache.h"

#include "toolkit/material/asset_bundle.h"

namespace toolkit {

ImageCache& ImageCache::instance() {
  static ImageCache cache;
  return cache;
}

void ImageCache::setLimits(ImageCacheLimits limits) {
  limits_ = limits;
  // Drops from the back, the least recently used end. The size is subtracted first, while the
  // entry still holds its image.
  while (!order_.empty() && (entries_.size() > limits_.maxEntries || bytes_ > limits_.maxBytes)) {
    auto it = entries_.find(order_.back());
    bytes_ -= it->second.image->rgba.size();
    entries_.erase(it);
    order_.pop_back();
  }
}

std::shared_ptr<const ImagePixels> ImageCache::peek(const ImageKey& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // Splicing moves the node without copying it, so the stored `place` iterator stays valid.
  order_.splice(order_.begin(), order_, it->second.place);
  return it->second.image;
}

Future<std::shared_ptr<const ImagePixels>> ImageCache::load(ImageKey key) {
  if (auto kept = peek(key)) return Future<std::shared_ptr<const ImagePixels>>::value(kept);
  Completer<std::shared_ptr<const ImagePixels>> done;
  auto& waiting = pending_[key];
  waiting.push_back(done);
  // Later callers find a longer queue and just wait. `run` may empty and erase this queue before
  // it returns, so `waiting` must not be touched afterwards.
  if (waiting.size() == 1) unawaited(run(key, generation_));
  return done.future();
}

void ImageCache::clear() {
  auto pending = std::move(pending_);
  pending_.clear();
  // Runs still waiting for a body see the changed number and leave without keeping or answering
  // anything.
  ++generation_;
  for (auto& [key, waiting] : pending) {
    for (auto& c : waiting) c.abandon();
  }
  entries_.clear();
  order_.clear();
  bytes_ = 0;
  fetches_ = 0;
}

Future<void> ImageCache::run(ImageKey key, int generation) {
  std::vector<uint8_t> bytes;
  std::exception_ptr failure;
  if (key.kind == ImageSourceKind::asset) {
    auto image = loadAssetNow(key);
    auto waiting = std::move(pending_[key]);
    pending_.erase(key);
    auto error = std::make_exception_ptr(ImageLoadError("Image asset not found or not decodable"));
    for (auto& c : waiting) image ? c.complete(image) : c.completeError(error);
    co_return;
  }
  if (!fetch_) {
    failure = std::make_exception_ptr(ImageLoadError("No image fetch is set"));
  } else {
    const std::size_t cap = limits_.maxBodyBytes;
    try {
      ++fetches_;
      Future<std::vector<uint8_t>> body = fetch_(key.name, cap);
      bytes = co_await std::move(body);
      // A body of exactly `cap` bytes passes; one byte more fails.
      if (bytes.size() > cap) failure = std::make_exception_ptr(ImageLoadError("Image body is over the size cap"));
    } catch (...) {
      failure = std::make_exception_ptr(ImageLoadError("Image download failed"));
    }
  }
  if (generation != generation_) co_return;  // cleared meanwhile
  std::shared_ptr<const ImagePixels> image;
  if (!failure) {
    image = ImageDecoder::current().decode(bytes, key.targetHeight);
    if (!image) failure = std::make_exception_ptr(ImageLoadError("Image could not be decoded"));
  }
  if (image) keep(key, image);
  // The queue is taken out before anyone is answered, so a waiter that loads the same key again
  // starts afresh instead of changing the list being walked.
  auto waiting = std::move(pending_[key]);
  pending_.erase(key);
  for (auto& c : waiting) {
    if (image) {
      c.complete(image);
    } else {
      c.completeError(failure);
    }
  }
}

std::shared_ptr<const ImagePixels> ImageCache::loadAssetNow(const ImageKey& key) {
  if (auto kept = peek(key)) return kept;
  const AssetBundle* bundle = AssetBundle::current();
  auto bytes = bundle ? bundle->load(key.name) : std::nullopt;
  if (!bytes) return nullptr;
  auto image = ImageDecoder::current().decode(*bytes, key.targetHeight);
  if (image) keep(key, image);
  return image;
}

void ImageCache::keep(const ImageKey& key, std::shared_ptr<const ImagePixels> image) {
  // An image too large to keep is still handed to its waiters.
  if (limits_.maxEntries == 0 || image->rgba.size() > limits_.maxBytes) return;
  if (auto old = entries_.find(key); old != entries_.end()) {
    bytes_ -= old->second.image->rgba.size();
    order_.erase(old->second.place);
    entries_.erase(old);
  }
  order_.push_front(key);
  bytes_ += image->rgba.size();
  entries_[key] = Entry{std::move(image), order_.begin()};
  // Trims older entries. The new one is at the front and fits by itself, so it survives.
  setLimits(limits_);
}

Future<void> precacheAsset(std::string name, int targetHeight) {
  ImageKey key{ImageSourceKind::asset, std::move(name), targetHeight};
  try {
    co_await ImageCache::instance().load(key);
  } catch (const ImageLoadError&) {
  }
}

}  // namespace toolkit
