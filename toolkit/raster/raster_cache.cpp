/*
 * Hands out scratch buffers that keep their memory between uses, so repeated frames can draw
 * without enlarging them. Masks and layers are found by nesting depth and made on first use; each
 * is held by pointer, so references to them survive when the vectors grow. Each enlargement of a
 * row, mask or layer buffer is counted, and the total adds the counts of the rasterizer and the
 * outlines.
 */
#include "toolkit/raster/raster_cache.h"

#include <algorithm>

namespace toolkit::raster {

RasterCache::RasterCache(std::size_t blurredMaskBytes) : blurredMasks(blurredMaskBytes) {}

RasterCache::~RasterCache() = default;

RasterCache& RasterCache::forKeptPictures() {
  // Its own blurred masks stay few: most are the frame's, kept in this cache.
  if (!forKeptPictures_) forKeptPictures_ = std::make_unique<RasterCache>(std::size_t(1) << 20);
  return *forKeptPictures_;
}

int RasterCache::scratchGrowths() const {
  return growths_ + rasterizer.growths() + shape.growths() + stroke.growths() + clipShape.growths();
}

template <class T>
void RasterCache::fit(std::vector<T>& buffer, std::size_t size, T fill) {
  // Must come before the assign, which raises the capacity. A smaller size keeps the memory and
  // counts nothing.
  if (buffer.capacity() < size) ++growths_;
  buffer.assign(size, fill);
}

CoverageMask& RasterCache::cleared(CoverageMask& mask, const IntRect& bounds) {
  mask.bounds = bounds;
  fit(mask.values, std::size_t(bounds.width()) * std::size_t(bounds.height()), std::uint8_t(0));
  return mask;
}

std::uint32_t* RasterCache::row(int width) {
  // The row never shrinks and keeps old colours past what its user writes.
  if (row_.size() < std::size_t(width)) {
    ++growths_;
    row_.resize(std::size_t(width));
  }
  return row_.data();
}

CoverageMask& RasterCache::clipMask(std::size_t depth, const IntRect& bounds) {
  while (clipMasks_.size() <= depth) clipMasks_.push_back(std::make_unique<CoverageMask>());
  return cleared(*clipMasks_[depth], bounds);
}

LayerPixels& RasterCache::openLayer(std::size_t depth, const IntRect& bounds) {
  while (layers_.size() <= depth) layers_.push_back(std::make_unique<LayerPixels>());
  LayerPixels& layer = *layers_[depth];
  layer.bounds = bounds;
  fit(layer.values, std::size_t(bounds.width()) * std::size_t(bounds.height()), std::uint32_t(0));
  return layer;
}

CoverageMask& RasterCache::blurScratch(const IntRect& bounds) {
  return cleared(blurMask_, bounds);
}

}  // namespace toolkit::raster
