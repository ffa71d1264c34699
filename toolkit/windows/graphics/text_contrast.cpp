#include "toolkit/windows/graphics/text_contrast.h"

#include <algorithm>
#include <cmath>

#include <dwrite_1.h>

namespace toolkit::windows {

namespace {

// Coverage `a` of text whose luminance is `light` (0-1), blended in gamma space as a blend in
// linear light would come out: over the opposite extreme, dark text thins and light text thickens.
double GammaCorrected(double a, double light, double gamma) {
  const double dark = 1 - std::pow(1 - a, 1 / gamma);
  const double bright = std::pow(a, 1 / gamma);
  return dark + (bright - dark) * light;
}

}  // namespace

TextContrast::TextContrast(double gamma, double enhancedContrast)
    : gamma_(std::clamp(gamma, 1.0, 3.0)), enhancedContrast_(std::clamp(enhancedContrast, 0.0, 10.0)) {
  for (int level = 0; level < kLevels; ++level) {
    const double light = double(level) / (kLevels - 1);
    // Light text gets its weight from the gamma correction; the contrast fades out above mid grey.
    const double k = enhancedContrast_ * std::clamp(2 * (1 - light), 0.0, 1.0);
    for (int coverage = 0; coverage < 256; ++coverage) {
      const double a = coverage / 255.0;
      const double contrasted = a * (k + 1) / (a * k + 1);
      tables_[level][coverage] =
          std::uint8_t(std::lround(std::clamp(GammaCorrected(contrasted, light, gamma_), 0.0, 1.0) * 255));
    }
  }
}

TextContrast TextContrast::OfSystem(IDWriteFactory* factory) {
  if (RunningUnderWine()) return TextContrast(1, 0);
  ComPtr<IDWriteRenderingParams> params;
  if (factory == nullptr || FAILED(factory->CreateRenderingParams(&params))) return TextContrast(1, 0);
  ComPtr<IDWriteRenderingParams1> params1;
  const double contrast =
      SUCCEEDED(params.As(&params1)) ? params1->GetGrayscaleEnhancedContrast() : params->GetEnhancedContrast();
  return TextContrast(params->GetGamma(), contrast);
}

int TextContrast::levelOf(Color color) const {
  if (gamma_ == 1 && enhancedContrast_ == 0) return 0;
  const double luminance = (0.299 * color.red() + 0.587 * color.green() + 0.114 * color.blue()) / 255;
  return int(std::lround(luminance * (kLevels - 1)));
}

}  // namespace toolkit::windows
