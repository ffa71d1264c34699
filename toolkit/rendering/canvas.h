#pragma once

#include <optional>

#include "toolkit/rendering/painting.h"
#include "toolkit/rendering/text.h"

namespace toolkit {

class Picture;

// Where render objects paint. The Windows embedding draws with Direct2D; tests record.
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void save() = 0;
  virtual void restore() = 0;
  // Like save, but what is drawn until the matching restore is composited with `opacity`.
  virtual void saveLayer(double opacity) = 0;
  virtual void translate(double dx, double dy) = 0;
  virtual void scale(double sx, double sy) = 0;
  virtual void clipRect(const Rect& rect) = 0;
  virtual void clipRRect(const RRect& rrect) = 0;

  virtual void drawRect(const Rect& rect, const Paint& paint) = 0;
  virtual void drawRRect(const RRect& rrect, const Paint& paint) = 0;
  virtual void drawCircle(Offset center, double radius, const Paint& paint) = 0;
  virtual void drawLine(Offset from, Offset to, const Paint& paint) = 0;
  virtual void drawPath(const Path& path, const Paint& paint) = 0;
  virtual void drawShadow(const RRect& rrect, const BoxShadow& shadow) = 0;
  virtual void drawImage(const ImageRef& image, const Rect& destination, double opacity) = 0;
  virtual void drawText(const TextLayout& layout, Offset topLeft) = 0;

  // The part of the surface this frame draws, in the surface's logical pixels (none: all of it).
  // Drawing outside it is clipped away, so a painter may leave out what lies wholly outside.
  virtual std::optional<Rect> drawnArea() const { return std::nullopt; }

  // Draws `picture` played at `at` (as playPictureAt would) from pixels the canvas kept of an
  // earlier drawing of it, where it keeps them; false: the caller plays it. A recording never
  // changes once made, and its id names it (a repaint boundary's, played again and again).
  virtual bool drawKeptPicture(const Picture&, Offset) { return false; }
};

}  // namespace toolkit
