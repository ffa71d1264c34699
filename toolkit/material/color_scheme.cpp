/*
 * Builds a whole set of colour roles from one seed by working in HSL: the seed's hue and
 * saturation are kept, turned or scaled, and each role is given a lightness of its own. Both
 * toneOf and fromSeed go through shiftedHue, which converts the seed, changes it and converts it
 * back. The seed's alpha takes no part, so the colours that come out are opaque.
 */
#include "toolkit/material/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

namespace {

struct Hsl {
  double h = 0, s = 0, l = 0;
};

// Hue comes out in degrees, saturation and lightness in 0..1. For 0xFFB3261E the channels are 179,
// 38 and 30, which gives a lightness of about 0.41, a saturation of 149/209 = 0.71 and a hue of
// about 3 degrees.
Hsl toHsl(Color c) {
  double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl out;
  out.l = (mx + mn) / 2;
  double d = mx - mn;
  // A grey has no hue; leaving here keeps hue and saturation at 0 and avoids dividing by zero
  // below.
  if (d == 0) return out;
  out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r) {
    // With more blue than green the quotient is negative; adding 6 sixths brings the hue back into
    // 0..360.
    out.h = (g - b) / d + (g < b ? 6 : 0);
  } else if (mx == g) {
    out.h = (b - r) / d + 2;
  } else {
    out.h = (r - g) / d + 4;
  }
  out.h *= 60;
  return out;
}

Color fromHsl(Hsl v) {
  auto hue = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double r, g, b;
  if (v.s == 0) {
    r = g = b = v.l;
  } else {
    // q is the highest channel and p the lowest, with the lightness midway: l 0.4 and s 0.5 give q
    // 0.6 and p 0.2.
    double q = v.l < 0.5 ? v.l * (1 + v.s) : v.l + v.s - v.l * v.s;
    double p = 2 * v.l - q;
    double h = v.h / 360;
    r = hue(p, q, h + 1.0 / 3);
    g = hue(p, q, h);
    b = hue(p, q, h - 1.0 / 3);
  }
  auto c = [](double x) { return int(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
  return Color::fromARGB(255, c(r), c(g), c(b));
}

Color shiftedHue(Color seed, double degrees, double tone, double satScale) {
  Hsl h = toHsl(seed);
  // The extra 360 is there because fmod keeps the sign of its argument. A hue of 330 turned by 60
  // becomes 750, then 30.
  h.h = std::fmod(h.h + degrees + 360, 360);
  h.s = std::clamp(h.s * satScale, 0.0, 1.0);
  h.l = tone / 100;
  return fromHsl(h);
}

}  // namespace

Color toneOf(Color seed, double tone, double saturationScale) { return shiftedHue(seed, 0, tone, saturationScale); }

ColorScheme ColorScheme::fromSeed(Color seed, Brightness brightness) {
  bool light = brightness == Brightness::light;
  auto p = [&](double t) { return shiftedHue(seed, 0, t, 1); };
  auto s = [&](double t) { return shiftedHue(seed, 0, t, 0.35); };
  auto t3 = [&](double t) { return shiftedHue(seed, 60, t, 0.5); };
  auto n = [&](double t) { return shiftedHue(seed, 0, t, 0.06); };
  auto nv = [&](double t) { return shiftedHue(seed, 0, t, 0.15); };
  auto e = [&](double t) { return shiftedHue(Color(0xFFB3261E), 0, t, 1); };
  ColorScheme c;
  c.brightness = brightness;
  c.primary = light ? p(40) : p(80);
  c.onPrimary = light ? p(100) : p(20);
  c.primaryContainer = light ? p(90) : p(30);
  c.onPrimaryContainer = light ? p(10) : p(90);
  c.secondary = light ? s(40) : s(80);
  c.onSecondary = light ? s(100) : s(20);
  c.secondaryContainer = light ? s(90) : s(30);
  c.onSecondaryContainer = light ? s(10) : s(90);
  c.tertiary = light ? t3(40) : t3(80);
  c.onTertiary = light ? t3(100) : t3(20);
  c.tertiaryContainer = light ? t3(90) : t3(30);
  c.onTertiaryContainer = light ? t3(10) : t3(90);
  c.error = light ? e(40) : e(80);
  c.onError = light ? e(100) : e(20);
  c.errorContainer = light ? e(90) : e(30);
  c.onErrorContainer = light ? e(10) : e(90);
  c.background = light ? n(99) : n(6);
  c.onBackground = light ? n(10) : n(90);
  // Copied, so the background has to be set first.
  c.surface = c.background;
  c.onSurface = c.onBackground;
  c.surfaceVariant = light ? nv(90) : nv(30);
  c.onSurfaceVariant = light ? nv(30) : nv(80);
  c.surfaceTint = c.primary;
  c.outline = light ? nv(50) : nv(60);
  c.outlineVariant = light ? nv(80) : nv(30);
  c.shadow = Colors::black;
  c.scrim = Colors::black;
  c.inverseSurface = light ? n(20) : n(90);
  c.onInverseSurface = light ? n(95) : n(20);
  c.inversePrimary = light ? p(80) : p(40);
  return c;
}

}  // namespace toolkit
