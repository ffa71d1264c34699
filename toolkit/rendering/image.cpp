/*
 * Keeps the process-wide choice of image decoder and shrinks decoded images by area averaging. The
 * scaler works out once which source columns and rows feed each output cell, then runs a
 * horizontal and a vertical pass over a float buffer that holds colours multiplied by alpha. The
 * division by alpha comes last, so the result is straight RGBA again.
 */
#include "toolkit/rendering/image.h"

#include <algorithm>
#include <cmath>

#include "toolkit/rendering/png_decoder.h"

namespace toolkit {

namespace {

// Not owned: a decoder set here must outlive its use. Access is not synchronised.
const ImageDecoder* g_current = nullptr;

struct Tap {
  int source;
  float weight;
};

// For each of `to` output cells, the source cells of `from` it covers and how much of each.
std::vector<std::vector<Tap>> coverage(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  // From 5 cells to 2 the step is 2.5: output 0 takes cells 0 and 1 at weight 0.4 each and half of
  // cell 2 at 0.2. The weights of one output cell add up to 1, within rounding.
  double step = double(from) / to;
  for (int o = 0; o < to; ++o) {
    double start = o * step, end = std::min(double(from), (o + 1) * step);
    for (int i = int(start); i < from && i < end; ++i) {
      double overlap = std::min(end, i + 1.0) - std::max(start, double(i));
      if (overlap > 0) taps[std::size_t(o)].push_back({i, float(overlap / step)});
    }
  }
  return taps;
}

}  // namespace

const ImageDecoder& ImageDecoder::current() {
  static const PngDecoder builtIn;
  return g_current ? *g_current : builtIn;
}

void ImageDecoder::setCurrent(const ImageDecoder* decoder) { g_current = decoder; }

std::shared_ptr<const ImagePixels> scaleToHeight(const ImagePixels& image, int targetHeight) {
  if (targetHeight <= 0 || targetHeight >= image.height || image.width <= 0) return std::make_shared<ImagePixels>(image);
  // 300x200 at height 50 becomes 75 wide; 3x1000 at height 100 would round to 0 and is kept at 1.
  const int w = std::max(1, int(std::lround(double(image.width) * targetHeight / image.height)));
  const int h = targetHeight;
  const auto across = coverage(image.width, w), down = coverage(image.height, h);
  // Horizontal pass into premultiplied floats, then the vertical one.
  std::vector<float> rows(std::size_t(image.height) * w * 4);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = image.rgba.data() + std::size_t(y) * image.width * 4;
    float* dst = rows.data() + std::size_t(y) * w * 4;
    for (int x = 0; x < w; ++x, dst += 4) {
      for (const Tap& t : across[std::size_t(x)]) {
        const uint8_t* p = src + std::size_t(t.source) * 4;
        // Colours are weighted by alpha so that the hidden colour of transparent pixels does not
        // bleed into their neighbours.
        float a = p[3] * t.weight;
        dst[0] += p[0] * a;
        dst[1] += p[1] * a;
        dst[2] += p[2] * a;
        dst[3] += a;
      }
    }
  }
  auto out = std::make_shared<ImagePixels>();
  out->width = w;
  out->height = h;
  out->rgba.resize(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (const Tap& t : down[std::size_t(y)]) {
        const float* p = rows.data() + (std::size_t(t.source) * w + x) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += p[c] * t.weight;
      }
      uint8_t* o = out->rgba.data() + (std::size_t(y) * w + x) * 4;
      // Undoes the alpha weighting. An opaque red and a transparent green pixel in equal parts
      // give red 255 with alpha 128; where the alpha sum is zero, the colour is set to black.
      for (int c = 0; c < 3; ++c) o[c] = sum[3] > 0 ? uint8_t(std::clamp(std::lround(sum[c] / sum[3]), 0L, 255L)) : 0;
      o[3] = uint8_t(std::clamp(std::lround(sum[3]), 0L, 255L));
    }
  }
  return out;
}

}  // namespace toolkit
