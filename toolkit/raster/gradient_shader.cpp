/*
 * Draws linear and radial gradients from a table of premultiplied colours. prepare maps the
 * geometry to device pixels, reduces it to an origin and a step per axis, and has fillTable build
 * the table. shade then turns each pixel centre into a position t and copies the nearest entry, so
 * it needs a prepare that returned true before it.
 */
#include <algorithm>
#include <cmath>

#include "toolkit/raster/pixel_math.h"
#include "toolkit/raster/row_shader.h"

namespace toolkit::raster {

// A radial gradient with colours goes before a linear one; with colours in neither, the earlier
// state stays as it was.
bool GradientShader::prepare(const Paint& paint, const Rect& bounds, const DeviceTransform& m) {
  auto at = [&](Alignment a) {
    return m.apply({bounds.left + (a.x + 1) / 2 * bounds.width, bounds.top + (a.y + 1) / 2 * bounds.height});
  };
  if (paint.radialGradient && !paint.radialGradient->colors.empty()) {
    const RadialGradient& g = *paint.radialGradient;
    const double radius = g.radius * std::min(bounds.width, bounds.height);
    const Offset c = at(g.center);
    radial_ = true;
    x0_ = c.dx;
    y0_ = c.dy;
    // t reaches 1 at the radius; without a radius the huge step sends pixels off the centre to the
    // last colour.
    ux_ = radius > 0 ? 1 / (radius * std::abs(m.sx)) : 1e9;
    uy_ = radius > 0 ? 1 / (radius * std::abs(m.sy)) : 1e9;
    fillTable(g.colors, g.stops);
    return true;
  }
  if (!paint.gradient || paint.gradient->colors.empty()) return false;
  const LinearGradient& g = *paint.gradient;
  const Offset b = at(g.begin), e = at(g.end);
  const double dx = e.dx - b.dx, dy = e.dy - b.dy, length2 = dx * dx + dy * dy;
  radial_ = false;
  x0_ = b.dx;
  y0_ = b.dy;
  // Projects onto the line from begin to end: for a level line of 100 pixels ux_ is 100 / 10000 =
  // 0.01, so 50 pixels in gives t = 0.5.
  ux_ = length2 > 0 ? dx / length2 : 0;
  uy_ = length2 > 0 ? dy / length2 : 0;
  fillTable(g.colors, g.stops);
  return true;
}

void GradientShader::fillTable(const std::vector<Color>& colors, const std::vector<double>& stops) {
  auto where = [&](std::size_t i) {
    const double at = i < stops.size() ? stops[i] : colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1);
    return std::clamp(at, 0.0, 1.0);
  };
  struct Premultiplied {
    double a, r, g, b;
  };
  auto premultiply = [](Color c) {
    const double a = c.opacity();
    return Premultiplied{a, c.red() * a, c.green() * a, c.blue() * a};
  };
  // t only rises, so next never goes back. Past two equal stops the later colour applies at once,
  // a hard edge.
  std::size_t next = 0;
  for (int i = 0; i < kSteps; ++i) {
    const double t = double(i) / (kSteps - 1);
    while (next < colors.size() && where(next) < t) ++next;
    Premultiplied p;
    if (next == 0) {
      p = premultiply(colors.front());
    } else if (next >= colors.size()) {
      p = premultiply(colors.back());
    } else {
      const double from = where(next - 1), to = where(next);
      const double k = to > from ? (t - from) / (to - from) : 1.0;
      // Mixed after premultiplying, so a clear end lends no colour: halfway from opaque red to
      // clear gives alpha 128 and red 128.
      const Premultiplied a = premultiply(colors[next - 1]), b = premultiply(colors[next]);
      p = {a.a + (b.a - a.a) * k, a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k};
    }
    auto byte = [](double v) { return std::uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    const std::uint32_t alpha = byte(p.a * 255);
    auto channel = [&](double v) { return std::min(alpha, byte(v)); };
    table_[std::size_t(i)] = (alpha << 24) | (channel(p.r) << 16) | (channel(p.g) << 8) | channel(p.b);
  }
}

void GradientShader::shade(int y, int x, int count, std::uint32_t* out) const {
  const double py = y + 0.5 - y0_;
  double px = x + 0.5 - x0_;
  constexpr double kLast = kSteps - 1;
  if (!radial_) {
    double t = px * ux_ + py * uy_;
    for (int i = 0; i < count; ++i, t += ux_) {
      out[i] = table_[std::size_t(std::clamp(t, 0.0, 1.0) * kLast + 0.5)];
    }
    return;
  }
  const double v2 = (py * uy_) * (py * uy_);
  for (int i = 0; i < count; ++i, px += 1) {
    const double u = px * ux_;
    const double t = std::sqrt(u * u + v2);
    out[i] = table_[std::size_t(std::min(t, 1.0) * kLast + 0.5)];
  }
}

}  // namespace toolkit::raster
