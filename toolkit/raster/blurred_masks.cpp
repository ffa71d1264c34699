/*
 * Stores masks in a list ordered by use, with a map from key to list entry; a hit moves its entry
 * to the front and eviction takes from the back.
 */
#include "toolkit/raster/blurred_masks.h"

namespace toolkit::raster {

const BlurredMask* BlurredMasks::find(const Key& key) {
  const auto hit = index_.find(key);
  if (hit == index_.end()) return nullptr;
  // Splicing relinks the node in place, so the iterator held in index_ stays valid.
  recent_.splice(recent_.begin(), recent_, hit->second);
  return &hit->second->mask;
}

const BlurredMask& BlurredMasks::keep(const Key& key, BlurredMask mask) {
  ++made_;
  if (const auto old = index_.find(key); old != index_.end()) {
    bytes_ -= old->second->mask.bytes();
    recent_.erase(old->second);
    index_.erase(old);
  }
  bytes_ += mask.bytes();
  recent_.push_front({key, std::move(mask)});
  index_[key] = recent_.begin();
  while (bytes_ > budget_ && recent_.size() > 1) {
    bytes_ -= recent_.back().mask.bytes();
    index_.erase(recent_.back().key);
    recent_.pop_back();
  }
  return recent_.front().mask;
}

}  // namespace toolkit::raster
