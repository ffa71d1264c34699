#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/rendering/geometry.h"

namespace toolkit {

struct Color {
  std::uint32_t argb = 0xFF000000;
  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t value) : argb(value) {}
  static constexpr Color fromARGB(int a, int r, int g, int b) {
    return Color((std::uint32_t(a & 255) << 24) | (std::uint32_t(r & 255) << 16) | (std::uint32_t(g & 255) << 8) |
                 std::uint32_t(b & 255));
  }
  static constexpr Color transparent() { return Color(0); }
  int alpha() const { return int(argb >> 24); }
  int red() const { return int((argb >> 16) & 255); }
  int green() const { return int((argb >> 8) & 255); }
  int blue() const { return int(argb & 255); }
  double opacity() const { return alpha() / 255.0; }
  Color withOpacity(double o) const { return fromARGB(int(std::lround(std::clamp(o, 0.0, 1.0) * 255)), red(), green(), blue()); }
  Color withAlpha(int a) const { return fromARGB(a, red(), green(), blue()); }
  bool operator==(const Color&) const = default;
  static Color lerp(Color a, Color b, double t) {
    auto mix = [t](int x, int y) { return int(std::lround(lerpDouble(x, y, t))); };
    return fromARGB(mix(a.alpha(), b.alpha()), mix(a.red(), b.red()), mix(a.green(), b.green()),
                    mix(a.blue(), b.blue()));
  }
};

struct BorderRadius {
  double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
  static BorderRadius circular(double r) { return {r, r, r, r}; }
  bool isZero() const { return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0; }
  bool operator==(const BorderRadius&) const = default;
};

struct RRect {
  Rect rect;
  BorderRadius radius;
  bool operator==(const RRect&) const = default;
};

// Radii scaled down together so that neighbouring corners never overlap (as Direct2D draws them).
BorderRadius fittedRadius(const RRect& rrect);

struct BorderSide {
  Color color;
  double width = 1;
  bool operator==(const BorderSide&) const = default;
};

struct LinearGradient {
  Alignment begin = Alignment::centerLeft();
  Alignment end = Alignment::centerRight();
  std::vector<Color> colors;
  std::vector<double> stops;  // empty: evenly spread
  bool operator==(const LinearGradient&) const = default;
};

// Colours from `center` outwards to `radius` (a share of the shorter side of the drawn shape's
// bounds); beyond it the last colour.
struct RadialGradient {
  Alignment center = Alignment::center();
  double radius = 0.5;
  std::vector<Color> colors;
  std::vector<double> stops;  // empty: evenly spread
  bool operator==(const RadialGradient&) const = default;
};

struct BoxShadow {
  Color color = Color(0x33000000);
  Offset offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  bool operator==(const BoxShadow&) const = default;
};

enum class BoxShape { rectangle, circle };

struct BoxDecoration {
  std::optional<Color> color;
  std::optional<BorderSide> border;  // the same on all sides
  BorderRadius borderRadius;
  std::optional<LinearGradient> gradient;
  std::vector<BoxShadow> boxShadow;
  BoxShape shape = BoxShape::rectangle;
  bool operator==(const BoxDecoration&) const = default;
};

enum class PaintStyle { fill, stroke };
enum class StrokeCap { butt, round, square };

struct Paint {
  Color color;
  PaintStyle style = PaintStyle::fill;
  double strokeWidth = 1;
  StrokeCap strokeCap = StrokeCap::butt;
  std::optional<LinearGradient> gradient;  // over the drawn shape's bounds
  double blurSigma = 0;                    // a blurred mask (shadows)
  std::optional<RadialGradient> radialGradient;  // over the drawn shape's bounds, instead of `gradient`
  bool operator==(const Paint&) const = default;
};

class Path {
 public:
  enum class Verb { moveTo, lineTo, cubicTo, arcTo, close };
  struct Command {
    Verb verb;
    std::vector<double> args;
    bool operator==(const Command&) const = default;
  };
  Path& moveTo(double x, double y) { return add(Verb::moveTo, {x, y}); }
  Path& lineTo(double x, double y) { return add(Verb::lineTo, {x, y}); }
  Path& cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    return add(Verb::cubicTo, {x1, y1, x2, y2, x3, y3});
  }
  // An arc of the oval in `oval`, angles in radians, clockwise from the x axis.
  Path& arcTo(Rect oval, double startAngle, double sweepAngle) {
    return add(Verb::arcTo, {oval.left, oval.top, oval.width, oval.height, startAngle, sweepAngle});
  }
  Path& close() { return add(Verb::close, {}); }
  const std::vector<Command>& commands() const { return commands_; }
  bool operator==(const Path&) const = default;

 private:
  Path& add(Verb verb, std::vector<double> args) {
    commands_.push_back({verb, std::move(args)});
    return *this;
  }
  std::vector<Command> commands_;
};

struct ImagePixels;

// An image to draw: its name, natural size and, once decoded, its pixels.
struct ImageRef {
  std::string source;  // asset name, file path or data key
  Size naturalSize;
  std::shared_ptr<const ImagePixels> pixels;  // null: not decoded (yet)
  bool operator==(const ImageRef&) const = default;
};

}  // namespace toolkit
