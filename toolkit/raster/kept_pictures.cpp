/*
 * Keeps drawn pixels in a list ordered by last use, with a hash index of iterators into it. find
 * moves a hit to the front, and keep evicts from the back until the new pixels fit the budget. The
 * index, the list and the byte count must change together. seenBefore and fits tell a caller
 * whether a picture is worth keeping before it calls keep.
 */
#include "toolkit/raster/kept_pictures.h"

#include <functional>

namespace toolkit::raster {
namespace {

constexpr std::size_t kSeenAtMost = 512;

std::size_t bytesOf(const IntRect& box) { return std::size_t(box.width()) * std::size_t(box.height()) * 4; }

}  // namespace

KeptPictures::KeptPictures(std::size_t bytes, std::size_t largest) : budget_(bytes), largest_(largest) {}

std::size_t KeptPictures::KeyHash::operator()(const Key& key) const {
  std::size_t h = std::hash<std::uint64_t>()(key.picture);
  h ^= std::hash<double>()(key.scale) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  // A collision costs only time, since Key's equality decides the match.
  h ^= std::hash<int>()(key.phaseX * 1031 + key.phaseY) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= std::hash<std::uint32_t>()(key.beneath) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

const KeptPictures::Kept* KeptPictures::find(const Key& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // splice relinks the node without moving it, so the iterator in index_ stays valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return &found->second->second;
}

// Colours beneath share one box, filed under beneath = 0; the last one kept sets it.
const IntRect* KeptPictures::boxOf(const Key& key) const {
  Key any = key;
  any.beneath = 0;
  const auto found = boxes_.find(any);
  return found == boxes_.end() ? nullptr : &found->second;
}

// A second call with an equal key, beneath included, returns true and forgets it, so a third
// counts as the first again.
bool KeptPictures::seenBefore(const Key& key) {
  if (seen_.erase(key) > 0) return true;
  if (seen_.size() >= kSeenAtMost) seen_.clear();
  seen_.insert(key);
  return false;
}

bool KeptPictures::fits(const IntRect& box) const {
  return !box.empty() && bytesOf(box) <= largest_ && bytesOf(box) <= budget_;
}

// Pixels larger than the whole budget would empty the list and still be stored, so ask fits first.
const KeptPictures::Kept& KeptPictures::keep(const Key& key, Kept kept) {
  if (const auto old = index_.find(key); old != index_.end()) {
    bytes_ -= bytesOf(old->second->second.box);
    entries_.erase(old->second);
    index_.erase(old);
  }
  const std::size_t size = bytesOf(kept.box);
  while (!entries_.empty() && bytes_ + size > budget_) {
    bytes_ -= bytesOf(entries_.back().second.box);
    index_.erase(entries_.back().first);
    entries_.pop_back();
    // The box stays known while a key of the same recording is kept; an extra one costs nothing.
  }
  Key any = key;
  any.beneath = 0;
  boxes_[any] = kept.box;
  if (boxes_.size() > 4 * kSeenAtMost) boxes_.clear();
  entries_.emplace_front(key, std::move(kept));
  index_[key] = entries_.begin();
  bytes_ += size;
  ++made_;
  return entries_.front().second;
}

}  // namespace toolkit::raster
