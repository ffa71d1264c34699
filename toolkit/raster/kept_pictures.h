// Pixels of recordings the software canvas drew before, kept to be drawn again: a repaint
// boundary whose drawing did not change (a scrolling name's text, moving by whole device pixels)
// is copied from them instead of drawn call by call. Each is kept at the scale and the fraction of
// a device pixel it was drawn at, over the one colour it was drawn over; the least recently drawn
// go first when the kept pixels would take more than their budget. A recording is kept once it is
// drawn a second time, so that those drawn once take nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "toolkit/raster/int_rect.h"
#include "toolkit/raster/pixmap.h"

namespace toolkit::raster {

class KeptPictures {
 public:
  struct Key {
    std::uint64_t picture = 0;  // Picture::id
    double scale = 1;
    int phaseX = 0, phaseY = 0;  // the fraction of a device pixel its origin lies at, in 1/1024
    std::uint32_t beneath = 0;    // the colour it was drawn over
    bool operator==(const Key&) const = default;
  };
  struct Kept {
    Pixmap pixels;  // premultiplied, clear where nothing was drawn
    IntRect box;    // where they lie, in device pixels from the whole pixel of the origin
  };
  // `bytes`: how much the kept pixels may take; `largest`: the most one of them may take.
  explicit KeptPictures(std::size_t bytes = std::size_t(4) << 20, std::size_t largest = std::size_t(1) << 20);

  const Kept* find(const Key& key);
  // Where the pixels of `key` lie, over whatever colour they were kept (none: not kept).
  const IntRect* boxOf(const Key& key) const;
  // Whether `key` was asked for before (and is worth keeping now); notes that it was.
  bool seenBefore(const Key& key);
  const Kept& keep(const Key& key, Kept kept);
  bool fits(const IntRect& box) const;

  std::size_t bytes() const { return bytes_; }
  std::size_t count() const { return entries_.size(); }
  int made() const { return made_; }

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  using Entries = std::list<std::pair<Key, Kept>>;  // the most recently drawn first
  std::size_t budget_, largest_;
  std::size_t bytes_ = 0;
  int made_ = 0;
  Entries entries_;
  std::unordered_map<Key, Entries::iterator, KeyHash> index_;
  std::unordered_set<Key, KeyHash> seen_;  // keys without the colour beneath
  std::unordered_map<Key, IntRect, KeyHash> boxes_;  // by keys without the colour, of those kept
};

}  // namespace toolkit::raster
