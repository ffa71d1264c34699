/*
 * Keeps glyph masks in a recency list with a hash index into it, counts their bytes, and drops
 * from the list's far end when an insertion would pass the bound. A pointer or reference handed
 * out lasts until its entry is dropped or replaced.
 */
#include "toolkit/windows/graphics/glyph_mask_cache.h"

#include <bit>
#include <functional>

namespace toolkit::windows {

std::size_t GlyphMaskCache::KeyHash::operator()(const GlyphKey& key) const {
  std::size_t hash = std::hash<const void*>()(key.face);
  auto mix = [&hash](std::uint64_t value) {
    hash ^= std::size_t(value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
  };
  mix(key.glyph | std::uint64_t(key.phase) << 16 | std::uint64_t(key.level) << 24);
  mix(std::bit_cast<std::uint32_t>(key.em) | std::uint64_t(std::bit_cast<std::uint32_t>(key.scaleX)) << 32);
  mix(std::bit_cast<std::uint32_t>(key.scaleY));
  return hash;
}

const GlyphBitmap* GlyphMaskCache::find(const GlyphKey& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found->second);
  return &found->second->bitmap;
}

const GlyphBitmap& GlyphMaskCache::insert(const GlyphKey& key, ComPtr<IDWriteFontFace> face, GlyphBitmap bitmap) {
  // An old entry under the same key leaves first, so its bytes are not counted twice.
  if (const auto found = index_.find(key); found != index_.end()) {
    bytes_ -= found->second->bytes;
    entries_.erase(found->second);
    index_.erase(found);
  }
  const std::size_t bytes = kEntryBytes + bitmap.coverage.size();
  while (!entries_.empty() && bytes_ + bytes > maxBytes_) {
    bytes_ -= entries_.back().bytes;
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
  // Holding the face keeps its address from being reused by another font while the key contains
  // it.
  entries_.push_front({key, std::move(face), std::move(bitmap), bytes});
  index_.emplace(key, entries_.begin());
  bytes_ += bytes;
  return entries_.front().bitmap;
}

}  // namespace toolkit::windows
