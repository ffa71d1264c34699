#include "toolkit/material/theme.h"

namespace toolkit {

namespace {
TextStyle style(double size, int weight, Color color, const std::string& family, double height = 0) {
  TextStyle s;
  s.fontSize = size;
  s.fontWeight = weight;
  s.color = color;
  s.fontFamily = family;
  s.height = height;
  return s;
}
}  // namespace

TextTheme TextTheme::standard(const ColorScheme& c, const std::string& f) {
  TextTheme t;
  t.displayLarge = style(57, 400, c.onBackground, f);
  t.displayMedium = style(45, 400, c.onBackground, f);
  t.displaySmall = style(36, 400, c.onBackground, f);
  t.headlineLarge = style(32, 400, c.onBackground, f);
  t.headlineMedium = style(28, 400, c.onBackground, f);
  t.headlineSmall = style(24, 400, c.onBackground, f);
  t.titleLarge = style(22, 400, c.onSurface, f);
  t.titleMedium = style(16, 500, c.onSurface, f);
  t.titleSmall = style(14, 500, c.onSurface, f);
  t.bodyLarge = style(16, 400, c.onSurface, f);
  t.bodyMedium = style(14, 400, c.onSurface, f);
  t.bodySmall = style(12, 400, c.onSurfaceVariant, f);
  t.labelLarge = style(14, 500, c.onSurface, f);
  t.labelMedium = style(12, 500, c.onSurface, f);
  t.labelSmall = style(11, 500, c.onSurface, f);
  return t;
}

ThemeData ThemeData::from(const ColorScheme& scheme, const std::string& fontFamily) {
  ThemeData d;
  d.colorScheme = scheme;
  d.fontFamily = fontFamily;
  d.textTheme = TextTheme::standard(scheme, fontFamily);
  d.scaffoldBackgroundColor = scheme.background;
  d.cardColor = scheme.surface;
  return d;
}

const ThemeData& Theme::of(BuildContext& context) {
  static const ThemeData fallback = ThemeData::light();
  const ThemeData* d = InheritedValue<ThemeData>::maybeOf(context);
  return d ? *d : fallback;
}

}  // namespace toolkit
