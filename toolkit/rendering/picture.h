// A recorded drawing: the calls made on a PictureRecorder, played back onto any canvas later.
// Repaint boundaries keep one per subtree; a boundary met while recording stays a reference, so
// what it paints is taken from it when the picture is played.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "toolkit/rendering/canvas.h"

namespace toolkit {

// A declaration is enough here, as pictures hold only pointers to boxes.
class RenderBox;

// Holds the calls in the order they were made, each as a small struct. The structs compare by
// value, so two recordings can be matched call by call; coordinates must be exactly equal, and
// there is no tolerance.
class Picture {
 public:
  // Carries no data, so two saves are equal whatever was drawn around them.
  struct Save {
    bool operator==(const Save&) const = default;
  };
  struct Restore {
    bool operator==(const Restore&) const = default;
  };
  struct SaveLayer {
    double opacity;
    bool operator==(const SaveLayer&) const = default;
  };
  // Kept as recorded, not multiplied into the coordinates of later calls; those stay local and
  // depend on the transforms before them.
  struct Translate {
    double dx, dy;
    bool operator==(const Translate&) const = default;
  };
  struct Scale {
    double sx, sy;
    bool operator==(const Scale&) const = default;
  };
  struct ClipRect {
    Rect rect;
    bool operator==(const ClipRect&) const = default;
  };
  struct ClipRRect {
    RRect rrect;
    bool operator==(const ClipRRect&) const = default;
  };
  struct DrawRect {
    Rect rect;
    Paint paint;
    bool operator==(const DrawRect&) const = default;
  };
  struct DrawRRect {
    RRect rrect;
    Paint paint;
    bool operator==(const DrawRRect&) const = default;
  };
  struct DrawCircle {
    Offset center;
    double radius;
    Paint paint;
    bool operator==(const DrawCircle&) const = default;
  };
  struct DrawLine {
    Offset from, to;
    Paint paint;
    bool operator==(const DrawLine&) const = default;
  };
  // Owns a copy of the path, and equality walks all its commands and arguments, so comparing long
  // paths costs time in proportion to their length.
  struct DrawPath {
    Path path;
    Paint paint;
    bool operator==(const DrawPath&) const = default;
  };
  struct DrawShadow {
    RRect rrect;
    BoxShadow shadow;
    bool operator==(const DrawShadow&) const = default;
  };
  // Pixels compare by pointer, not by content: the same picture decoded twice is unequal, and so
  // is an image before and after its pixels arrive.
  struct DrawImage {
    ImageRef image;
    Rect destination;
    double opacity;
    bool operator==(const DrawImage&) const = default;
  };
  struct DrawText {
    TextLayout layout;
    Offset topLeft;
    bool operator==(const DrawText&) const = default;
  };
  // Another boundary's subtree, painted by it at playback.
  struct ChildLayer {
    // Not owned; it must stay valid for as long as the picture may be played. Equality looks at
    // the pointer and offset alone, so equal entries can still paint different things if the
    // boundary's own drawing has changed.
    RenderBox* boundary;
    Offset offset;
    bool operator==(const ChildLayer&) const = default;
  };
  using Op = std::variant<Save, Restore, SaveLayer, Translate, Scale, ClipRect, ClipRRect, DrawRect, DrawRRect,
                          DrawCircle, DrawLine, DrawPath, DrawShadow, DrawImage, DrawText, ChildLayer>;

  // Plays at a zero offset, in the coordinates of the recording. The picture is not used up and
  // can be played again.
  void playback(Canvas& canvas) const;
  std::size_t size() const { return ops_.size(); }
  const std::vector<Op>& ops() const { return ops_; }
  // Names this recording among all made (0: none made); copies share it.
  std::uint64_t id() const { return id_; }
  // Whether it holds other boundaries' drawings, which change without it.
  bool hasChildLayers() const { return hasChildLayers_; }

 private:
  // The recorder is the one writer: it appends operations, sets the flag and stamps the id, while
  // the public methods here only read.
  friend class PictureRecorder;
  std::vector<Op> ops_;
  std::uint64_t id_ = 0;
  bool hasChildLayers_ = false;
};

// A canvas that draws nothing and appends each call to the picture in progress. It neither applies
// transforms nor checks that saves and restores balance; both are left to playback. After finish()
// the same recorder can start another recording.
class PictureRecorder : public Canvas {
 public:
  void save() override { add(Picture::Save{}); }
  void restore() override { add(Picture::Restore{}); }
  void saveLayer(double opacity) override { add(Picture::SaveLayer{opacity}); }
  void translate(double dx, double dy) override { add(Picture::Translate{dx, dy}); }
  void scale(double sx, double sy) override { add(Picture::Scale{sx, sy}); }
  void clipRect(const Rect& rect) override { add(Picture::ClipRect{rect}); }
  void clipRRect(const RRect& rrect) override { add(Picture::ClipRRect{rrect}); }
  // The arguments are copied into the operation, so the caller may change or drop its rectangle
  // and paint afterwards.
  void drawRect(const Rect& rect, const Paint& paint) override { add(Picture::DrawRect{rect, paint}); }
  void drawRRect(const RRect& rrect, const Paint& paint) override { add(Picture::DrawRRect{rrect, paint}); }
  void drawCircle(Offset center, double radius, const Paint& paint) override {
    add(Picture::DrawCircle{center, radius, paint});
  }
  void drawLine(Offset from, Offset to, const Paint& paint) override { add(Picture::DrawLine{from, to, paint}); }
  void drawPath(const Path& path, const Paint& paint) override { add(Picture::DrawPath{path, paint}); }
  void drawShadow(const RRect& rrect, const BoxShadow& shadow) override { add(Picture::DrawShadow{rrect, shadow}); }
  void drawImage(const ImageRef& image, const Rect& destination, double opacity) override {
    add(Picture::DrawImage{image, destination, opacity});
  }
  void drawText(const TextLayout& layout, Offset topLeft) override { add(Picture::DrawText{layout, topLeft}); }
  // Not part of Canvas, so the caller needs the recorder itself to leave a reference instead of
  // the child's calls.
  void drawChildLayer(RenderBox* boundary, Offset offset) {
    // Set along with the entry, so hasChildLayers() need not search the operations.
    picture_.hasChildLayers_ = true;
    add(Picture::ChildLayer{boundary, offset});
  }

  // Hands over the recording with a new id and leaves the recorder empty. Even a recording without
  // calls gets a nonzero id.
  Picture finish();

 private:
  // Taken by value and moved in, so the paths and strings an operation owns are not copied a
  // second time.
  void add(Picture::Op op) { picture_.ops_.push_back(std::move(op)); }
  Picture picture_;
};

}  // namespace toolkit
