#include "toolkit/material/colors.h"

#include <cmath>

namespace toolkit {

Color alphaBlend(Color foreground, Color background) {
  double fa = foreground.opacity();
  if (fa >= 1) return foreground;
  if (fa <= 0) return background;
  double ba = background.opacity();
  double outA = fa + ba * (1 - fa);
  if (outA <= 0) return Colors::transparent;
  auto mix = [&](int f, int b) { return int(std::lround((f * fa + b * ba * (1 - fa)) / outA)); };
  return Color::fromARGB(int(std::lround(outA * 255)), mix(foreground.red(), background.red()),
                         mix(foreground.green(), background.green()), mix(foreground.blue(), background.blue()));
}

}  // namespace toolkit
