/*
 * Blends colours by alpha and measures contrast on the blended result.
 */
#include "toolkit/material/colors.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

Color alphaBlend(Color foreground, Color background) {
  double fa = foreground.opacity();
  if (fa >= 1) return foreground;
  if (fa <= 0) return background;
  double ba = background.opacity();
  double outA = fa + ba * (1 - fa);
  if (outA <= 0) return Colors::transparent;
  // Each channel is weighted by its alpha, then divided by the resulting alpha because colours are
  // not premultiplied. White at half opacity over opaque black gives 127.5, rounded to 128.
  auto mix = [&](int f, int b) { return int(std::lround((f * fa + b * ba * (1 - fa)) / outA)); };
  return Color::fromARGB(int(std::lround(outA * 255)), mix(foreground.red(), background.red()),
                         mix(foreground.green(), background.green()), mix(foreground.blue(), background.blue()));
}

double relativeLuminance(Color color) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

double contrastRatio(Color foreground, Color background) {
  const double a = relativeLuminance(alphaBlend(foreground, background));
  const double b = relativeLuminance(background);
  // Taking the larger luminance on top makes the order of light and dark irrelevant. Black on
  // white is 1.05 / 0.05 = 21.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace toolkit
