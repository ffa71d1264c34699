// Glyph masks kept by what they were rasterized from, the least recently used dropped past a bound
// in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "toolkit/windows/graphics/graphics_factories.h"

namespace toolkit::windows {

struct GlyphKey {
  IDWriteFontFace* face = nullptr;
  std::uint16_t glyph = 0;
  float em = 0;  // logical pixels
  float scaleX = 1;  // logical to device pixels
  float scaleY = 1;
  std::uint8_t phase = 0;  // the origin's quarter device pixel
  std::uint8_t level = 0;  // TextContrast's level of the text's colour
  bool operator==(const GlyphKey&) const = default;
};

// Coverage 0-255, rows top-down; `left` and `top` from the pixel of the glyph's origin.
struct GlyphBitmap {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

class GlyphMaskCache {
 public:
  // What an entry costs besides its coverage.
  static constexpr std::size_t kEntryBytes = 96;

  explicit GlyphMaskCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  // Null when not kept; a hit becomes the most recently used.
  const GlyphBitmap* find(const GlyphKey& key);
  // Keeps `bitmap` (and `face` with it) under `key`, dropping the least recently used past the
  // bound; the one added stays even when it alone is larger.
  const GlyphBitmap& insert(const GlyphKey& key, ComPtr<IDWriteFontFace> face, GlyphBitmap bitmap);

  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct KeyHash {
    std::size_t operator()(const GlyphKey& key) const;
  };
  struct Entry {
    GlyphKey key;
    ComPtr<IDWriteFontFace> face;
    GlyphBitmap bitmap;
    std::size_t bytes = 0;
  };
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // the most recently used first
  std::unordered_map<GlyphKey, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace toolkit::windows
