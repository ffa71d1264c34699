#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/rendering/canvas.h"

namespace toolkit {

enum class CanvasOpKind { rect, rrect, circle, line, path, shadow, image, text, clipRect, clipRRect, saveLayer };

// One drawing call with its bounds in surface coordinates (translation and scale applied).
struct CanvasOp {
  CanvasOpKind kind;
  Rect bounds;
  Paint paint;
  BorderRadius radius;
  BoxShadow shadow;
  ImageRef image;
  std::string text;  // text: the lines joined with '\n'
  double opacity = 1;
  Rect clip;  // the clip in force (surface coordinates)
};

// Records what is painted, for tests.
class RecordingCanvas : public Canvas {
 public:
  RecordingCanvas();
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

  const std::vector<CanvasOp>& ops() const { return ops_; }
  std::vector<const CanvasOp*> opsOf(CanvasOpKind kind) const;
  // Texts drawn and not wholly clipped away.
  std::vector<std::string> visibleTexts() const;
  void clear();
  // Draws only `area` from now on, as a partial frame does: the clip starts there (none: all).
  void setDrawnArea(std::optional<Rect> area);
  std::optional<Rect> drawnArea() const override { return drawnArea_; }

 private:
  struct Transform {
    double dx = 0, dy = 0, scale = 1;
    Rect clip{-1e9, -1e9, 2e9, 2e9};
  };
  Rect map(const Rect& r) const;
  void record(CanvasOp op);
  std::vector<Transform> stack_;
  std::vector<CanvasOp> ops_;
  std::optional<Rect> drawnArea_;
};

}  // namespace toolkit
