#pragma once

#include "toolkit/material/colors.h"
#include "toolkit/widgets/media_query.h"

namespace toolkit {

// The colour roles components read. fromSeed derives every role from one colour; callers then
// replace the roles they fix.
struct ColorScheme {
  Brightness brightness = Brightness::light;
  Color primary, onPrimary, primaryContainer, onPrimaryContainer;
  Color secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Color tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Color error, onError, errorContainer, onErrorContainer;
  Color background, onBackground;
  Color surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceTint;
  Color outline, outlineVariant, shadow, scrim;
  Color inverseSurface, onInverseSurface, inversePrimary;

  static ColorScheme fromSeed(Color seed, Brightness brightness = Brightness::light);
  bool operator==(const ColorScheme&) const = default;
};

// A colour of the seed's hue and (scaled) saturation at lightness `tone` (0..100).
Color toneOf(Color seed, double tone, double saturationScale = 1);

}  // namespace toolkit
