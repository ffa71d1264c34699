#pragma once

#include "toolkit/rendering/painting.h"

namespace toolkit {

// `foreground` composited over `background` by its alpha.
Color alphaBlend(Color foreground, Color background);
inline Color lerpColor(Color a, Color b, double t) { return Color::lerp(a, b, t); }
// The luminance of an opaque colour, 0 (black) to 1 (white), as contrast is reckoned.
double relativeLuminance(Color color);
// How far `foreground` (composited over the opaque `background`) stands out from it: 1 to 21.
// Text wants 4.5 and more, icons and the parts of controls 3.
double contrastRatio(Color foreground, Color background);

namespace Colors {
inline constexpr Color white{0xFFFFFFFF};
inline constexpr Color black{0xFF000000};
inline constexpr Color transparent{0x00000000};
inline constexpr Color grey{0xFF9E9E9E};
inline constexpr Color red{0xFFF44336};
inline constexpr Color green{0xFF4CAF50};
inline constexpr Color orange{0xFFFF9800};
inline constexpr Color blue{0xFF2196F3};
inline constexpr Color amber{0xFFFFC107};
}  // namespace Colors

}  // namespace toolkit
