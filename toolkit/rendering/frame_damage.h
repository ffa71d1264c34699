// What a frame changes on the surface since the frame before it, and the canvas that finds out.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/rendering/canvas.h"
#include "toolkit/rendering/picture.h"

namespace toolkit {

// The areas of the surface (logical pixels) a frame changes, or all of it. A frame that is not
// whole and has no areas changes nothing that shows.
class FrameDamage {
 public:
  static FrameDamage whole() { return FrameDamage(true); }
  static FrameDamage none() { return FrameDamage(false); }

  bool isWhole() const { return whole_; }
  const std::vector<Rect>& areas() const { return areas_; }
  // Overlapping areas become one; past a few areas, all of them become their union.
  void add(const Rect& area);
  void makeWhole();

 private:
  explicit FrameDamage(bool whole) : whole_(whole) {}
  bool whole_;
  std::vector<Rect> areas_;
};

// Generous bounds of what one drawing call may touch, in the coordinates it draws in: antialiasing,
// blur, strokes and glyphs that reach past their boxes included.
Rect reachOf(const Rect& shape, const Paint& paint);
Rect reachOfLine(Offset from, Offset to, const Paint& paint);
std::optional<Rect> reachOfPath(const Path& path, const Paint& paint);  // none: an empty path
Rect reachOfShadow(const RRect& rrect, const BoxShadow& shadow);
Rect reachOfImage(const Rect& destination);
Rect reachOfText(const TextLayout& layout, Offset topLeft);

// Draws nothing: measures where what is painted through it lands on the surface, generously
// (antialiasing, blur, strokes, glyphs reaching past their boxes), for each repaint boundary it
// passes. Boundaries whose drawing changed add where they were and where they are now.
class DamageCanvas : public Canvas {
 public:
  explicit DamageCanvas(FrameDamage& damage);

  // A boundary's drawing starts; endBoundary ends it, adds its bounds to those of the boundary
  // around it and returns them (none: it drew nothing).
  void beginBoundary();
  std::optional<Rect> endBoundary();
  void addDamage(const std::optional<Rect>& area);
  // Adds where the drawing calls that differ between two recordings of a boundary, both played at
  // `offset` here, reach. False when the recordings differ in more than drawing calls (transforms,
  // clips, layers, nested boundaries, their number): the caller adds the damage then.
  bool addChangedCalls(const Picture& before, const Picture& after, Offset offset);
  // Where local `offset` and a unit step from it land on the surface (to tell a boundary moved).
  Rect placement(Offset offset) const { return toSurface({offset.dx, offset.dy, 1, 1}); }

  void save() override;
  void restore() override;
  void saveLayer(double opacity) override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void clipRect(const Rect& rect) override;
  void clipRRect(const RRect& rrect) override;
  void drawRect(const Rect& rect, const Paint& paint) override;
  void drawRRect(const RRect& rrect, const Paint& paint) override;
  void drawCircle(Offset center, double radius, const Paint& paint) override;
  void drawLine(Offset from, Offset to, const Paint& paint) override;
  void drawPath(const Path& path, const Paint& paint) override;
  void drawShadow(const RRect& rrect, const BoxShadow& shadow) override;
  void drawImage(const ImageRef& image, const Rect& destination, double opacity) override;
  void drawText(const TextLayout& layout, Offset topLeft) override;

 private:
  struct State {
    double dx = 0, dy = 0, sx = 1, sy = 1;
    std::optional<Rect> clip;  // on the surface
  };
  Rect toSurface(const Rect& local) const;
  // The reach of a drawing call, in local coordinates, joins the open bounds.
  void include(const Rect& reach);
  // A reach in local coordinates on the surface, within the clip (none: clipped away).
  std::optional<Rect> visible(const Rect& reach) const;

  FrameDamage& damage_;
  std::vector<State> states_;
  std::vector<std::optional<Rect>> open_;  // per boundary begun and not yet ended
};

}  // namespace toolkit
