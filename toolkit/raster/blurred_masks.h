// Blurred masks of shapes (shadows, soft fills) kept by what made them, the least recently used
// dropped past a budget of bytes: a shadow drawn again in the next frame costs a copy.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "toolkit/raster/blurred_mask.h"

namespace toolkit::raster {

class BlurredMasks {
 public:
  // What a mask is made from, each number in 1/256 pixel.
  using Key = std::array<std::int64_t, 12>;

  explicit BlurredMasks(std::size_t budgetBytes) : budget_(budgetBytes) {}
  const BlurredMask* find(const Key& key);
  // Keeps `mask` (the newest is kept whatever its size).
  const BlurredMask& keep(const Key& key, BlurredMask mask);
  std::size_t bytes() const { return bytes_; }
  int made() const { return made_; }

  static std::int64_t quantized(double v) { return std::int64_t(std::llround(v * 256)); }

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::size_t h = 1469598103934665603ull;
      for (std::int64_t v : key) h = (h ^ std::size_t(v)) * 1099511628211ull;
      return h;
    }
  };
  struct Entry {
    Key key;
    BlurredMask mask;
  };
  std::size_t budget_;
  std::size_t bytes_ = 0;
  int made_ = 0;
  std::list<Entry> recent_;  // most recent first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace toolkit::raster
