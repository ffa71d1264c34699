// A frame's texts as the software canvas drew them: for every drawText, where the same text drawn
// alone and unclipped puts ink within the clips its painters declared, and what the frame showed
// there before and after the text. Screen checks read it (every text drawn whole, its contrast
// with what lies beneath) without drawing the frame again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/raster/software_canvas.h"
#include "toolkit/rendering/canvas.h"

namespace toolkit {

// One device pixel that the text alone inks with at least half coverage and that the declared
// clips (and the surface) keep.
struct TextInk {
  int x = 0;
  int y = 0;
  // Premultiplied: what the text puts there over nothing at full coverage (its colour, or a colour
  // glyph's own, with the open layers' opacity).
  std::uint32_t source = 0;
  std::uint8_t coverage = 0;
  std::uint32_t beneath = 0;  // what the frame showed there just before the text
  std::uint32_t shown = 0;    // and just after it
  bool colourGlyph = false;   // from a colour font: drawn in its own colours
};

struct TextRun {
  TextLayout layout;  // as drawn: its lines and style
  std::string text() const;  // the lines joined with '\n'
  // Logical pixels of the surface: the layout's top left, and the box its lines' ink boxes span
  // (each line from its left to its width, a line height tall).
  Offset topLeft;
  Rect linesBox;
  raster::DeviceTransform toDevice;  // logical pixels of the layout to device pixels
  double deviceScale = 1;            // device pixels of the surface to a logical one
  double opacity = 1;                // the open layers' opacity, multiplied
  std::vector<TextInk> ink;          // row by row
};

// Draws through `canvas` and records every text as it is drawn. Clips are followed here, from the
// calls, as the painters declared them: a text cut by anything else (a reach the canvas worked out
// for itself) shows as ink missing where no clip takes it.
class TextRunRecorder : public Canvas {
 public:
  // `surface`: the canvas's pixels (device); `glyphs` and `deviceScale` as the canvas was made with.
  TextRunRecorder(raster::SoftwareCanvas& canvas, const raster::GlyphSource& glyphs, double deviceScale,
                  const raster::IntRect& surface);

  void save() override;
  void restore() override;
  void saveLayer(double opacity) override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void clipRect(const Rect& rect) override;
  void clipRRect(const RRect& rrect) override;
  void drawRect(const Rect& rect, const Paint& paint) override { canvas_.drawRect(rect, paint); }
  void drawRRect(const RRect& rrect, const Paint& paint) override { canvas_.drawRRect(rrect, paint); }
  void drawCircle(Offset center, double radius, const Paint& paint) override {
    canvas_.drawCircle(center, radius, paint);
  }
  void drawLine(Offset from, Offset to, const Paint& paint) override { canvas_.drawLine(from, to, paint); }
  void drawPath(const Path& path, const Paint& paint) override { canvas_.drawPath(path, paint); }
  void drawShadow(const RRect& rrect, const BoxShadow& shadow) override { canvas_.drawShadow(rrect, shadow); }
  void drawImage(const ImageRef& image, const Rect& destination, double opacity) override {
    canvas_.drawImage(image, destination, opacity);
  }
  void drawText(const TextLayout& layout, Offset topLeft) override;
  std::optional<Rect> drawnArea() const override { return canvas_.drawnArea(); }

  const std::vector<TextRun>& runs() const { return runs_; }
  std::vector<TextRun> takeRuns() { return std::move(runs_); }

 private:
  // A rounded clip, kept in the logical pixels it was declared in.
  struct RoundedClip {
    RRect rrect;
    raster::DeviceTransform toDevice;
  };
  struct State {
    raster::DeviceTransform transform;
    Rect clip;  // device pixels; a pixel is kept when its centre lies inside (as the canvas keeps it)
    std::vector<RoundedClip> rounded;
    double opacity = 1;
  };
  Rect toDevice(const Rect& r) const;
  // Whether the declared clips keep the device pixel (x, y) whole; at a rounded clip's edge, where
  // the canvas keeps only part of a pixel, it counts as cut.
  bool keeps(int x, int y) const;

  raster::SoftwareCanvas& canvas_;
  const raster::GlyphSource& glyphs_;
  double deviceScale_;
  std::vector<State> states_;
  std::vector<TextRun> runs_;
  std::vector<std::uint32_t> before_, after_;
};

}  // namespace toolkit
