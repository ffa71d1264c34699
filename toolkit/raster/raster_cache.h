// What the software canvas keeps from frame to frame: its scratch buffers (coverage cells, rows,
// masks of rounded clips, layers), images converted to premultiplied pixels, blurred masks and the
// pixels of recordings drawn again and again.
// The renderer owns one and hands it to each frame's canvas (one canvas at a time).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "toolkit/raster/blurred_masks.h"
#include "toolkit/raster/coverage_rasterizer.h"
#include "toolkit/raster/image_store.h"
#include "toolkit/raster/kept_pictures.h"
#include "toolkit/raster/outline.h"
#include "toolkit/raster/surface.h"

namespace toolkit::raster {

class RasterCache {
 public:
  // `blurredMaskBytes`: how much the kept blurred masks may take.
  explicit RasterCache(std::size_t blurredMaskBytes = std::size_t(8) << 20);
  ~RasterCache();

  // A frame like an earlier one makes none of these grow.
  int scratchGrowths() const;
  int imageConversions() const { return images.conversions(); }
  int blurredMasksMade() const { return blurredMasks.made(); }
  std::size_t blurredMaskBytes() const { return blurredMasks.bytes(); }

  // The buffers, for the canvas.
  CoverageRasterizer rasterizer;
  Outline shape, stroke, clipShape;
  ImageStore images;
  BlurredMasks blurredMasks;
  KeptPictures keptPictures;
  // The buffers a kept picture is drawn with, beside those of the frame it is drawn in.
  RasterCache& forKeptPictures();
  // A row of shader colours at least `width` long.
  std::uint32_t* row(int width);
  // A rounded clip of the frame; its mask is made when a drawing first needs it.
  struct RoundedClip {
    RRect rrect;
    DeviceTransform toDevice;
    IntRect bounds;               // of its mask
    IntRect wholeWide, wholeTall;  // bands of pixels it keeps whole
    int parent = -1;              // the rounded clip around it
    std::size_t depth = 0;        // of its mask
    bool masked = false;
  };
  std::vector<RoundedClip> roundedClips;
  // The mask of the rounded clip at `depth` (0: outermost), over `bounds`, every value 0; then as drawn.
  CoverageMask& clipMask(std::size_t depth, const IntRect& bounds);
  CoverageMask& clipMask(std::size_t depth) { return *clipMasks_[depth]; }
  // The pixels of the layer at `depth`, over `bounds`, every pixel clear; then as drawn.
  LayerPixels& openLayer(std::size_t depth, const IntRect& bounds);
  LayerPixels& layer(std::size_t depth) { return *layers_[depth]; }
  // A mask for making a blurred one, over `bounds`, every value 0; and the blur's own buffer.
  CoverageMask& blurScratch(const IntRect& bounds);
  std::vector<float> blurFloats;
  void noteGrowth() { ++growths_; }

 private:
  template <class T>
  void fit(std::vector<T>& buffer, std::size_t size, T fill);
  CoverageMask& cleared(CoverageMask& mask, const IntRect& bounds);

  std::vector<std::uint32_t> row_;
  std::vector<std::unique_ptr<CoverageMask>> clipMasks_;
  std::vector<std::unique_ptr<LayerPixels>> layers_;
  CoverageMask blurMask_;
  std::unique_ptr<RasterCache> forKeptPictures_;
  int growths_ = 0;
};

}  // namespace toolkit::raster
