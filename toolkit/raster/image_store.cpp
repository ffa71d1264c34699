/*
 * Caches premultiplied copies of decoded images, each with a chain of halved sizes that grows on
 * demand. level finds the entry by the address of the pixels, converts them on a miss, and halves
 * the smallest copy until the wanted level exists. Entries hold the decoded pixels weakly, so the
 * cache does not keep them alive.
 */
#include "toolkit/raster/image_store.h"

#include "toolkit/raster/pixel_math.h"

namespace toolkit::raster {
namespace {

// Reads four bytes for each output pixel unchecked; level compares the size of rgba first.
Pixmap premultiply(const ImagePixels& image) {
  Pixmap out(image.width, image.height);
  const std::size_t count = out.pixels.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = &image.rgba[i * 4];
    const unsigned a = s[3];
    out.pixels[i] = (a << 24) | (mul255(s[0], a) << 16) | (mul255(s[1], a) << 8) | mul255(s[2], a);
  }
  return out;
}

// Odd sizes round up and the last row or column is paired with itself: 5 by 3 becomes 3 by 2, then
// 2 by 1, then 1 by 1.
Pixmap halve(const Pixmap& in) {
  Pixmap out((in.width + 1) / 2, (in.height + 1) / 2);
  for (int y = 0; y < out.height; ++y) {
    const int y0 = 2 * y, y1 = std::min(2 * y + 1, in.height - 1);
    for (int x = 0; x < out.width; ++x) {
      const int x0 = 2 * x, x1 = std::min(2 * x + 1, in.width - 1);
      const std::uint32_t p[4] = {in.pixels[std::size_t(y0) * in.width + x0], in.pixels[std::size_t(y0) * in.width + x1],
                                  in.pixels[std::size_t(y1) * in.width + x0], in.pixels[std::size_t(y1) * in.width + x1]};
      std::uint32_t result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // Starting at 2 makes the division round to nearest: 10, 11, 11, 11 gives 45 / 4 = 11.
        unsigned sum = 2;
        for (std::uint32_t q : p) sum += (q >> shift) & 255;
        result |= std::uint32_t(sum / 4) << shift;
      }
      out.pixels[std::size_t(y) * out.width + x] = result;
    }
  }
  return out;
}

}  // namespace

// The result points into the entry's vector, so a later call that adds levels or drops the entry
// can invalidate it.
const Pixmap* ImageStore::level(const std::shared_ptr<const ImagePixels>& pixels, int level) {
  if (!pixels) return nullptr;
  auto it = entries_.find(pixels.get());
  if (it != entries_.end() && it->second.pixels.lock() != pixels) {
    entries_.erase(it);  // the address now holds other pixels
    it = entries_.end();
  }
  if (it == entries_.end()) {
    // Dead entries are swept only on a miss, which keeps hits cheap.
    std::erase_if(entries_, [](const auto& entry) { return entry.second.pixels.expired(); });
    const ImagePixels& image = *pixels;
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4) {
      return nullptr;
    }
    Entry entry{pixels, {}};
    entry.levels.push_back(premultiply(image));
    ++conversions_;
    it = entries_.emplace(pixels.get(), std::move(entry)).first;
  }
  std::vector<Pixmap>& levels = it->second.levels;
  while (int(levels.size()) <= level && (levels.back().width > 1 || levels.back().height > 1)) {
    Pixmap next = halve(levels.back());
    levels.push_back(std::move(next));
    ++conversions_;
  }
  return &levels[std::min(std::size_t(level), levels.size() - 1)];
}

}  // namespace toolkit::raster
