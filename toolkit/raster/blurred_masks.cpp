#include "toolkit/raster/blurred_masks.h"

namespace toolkit::raster {

const CoverageMask* BlurredMasks::find(const Key& key) {
  const auto hit = index_.find(key);
  if (hit == index_.end()) return nullptr;
  recent_.splice(recent_.begin(), recent_, hit->second);
  return &hit->second->mask;
}

const CoverageMask& BlurredMasks::keep(const Key& key, CoverageMask mask) {
  ++made_;
  if (const auto old = index_.find(key); old != index_.end()) {
    bytes_ -= old->second->mask.values.size();
    recent_.erase(old->second);
    index_.erase(old);
  }
  bytes_ += mask.values.size();
  recent_.push_front({key, std::move(mask)});
  index_[key] = recent_.begin();
  while (bytes_ > budget_ && recent_.size() > 1) {
    bytes_ -= recent_.back().mask.values.size();
    index_.erase(recent_.back().key);
    recent_.pop_back();
  }
  return recent_.front().mask;
}

}  // namespace toolkit::raster
