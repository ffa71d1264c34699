// Path geometries that the canvas draws (paths, lines, unevenly rounded boxes), kept across
// frames by what they trace: frames draw the same icons, lines and shapes again and again, and a
// path geometry that is made and let go costs more than drawing a kept one (Wine's Direct2D
// keeps a heap block of each for good). The least recently drawn go first past kKept.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <vector>

#include "toolkit/rendering/painting.h"
#include "toolkit/windows/graphics/graphics_factories.h"

namespace toolkit::windows {

class D2DGeometries {
 public:
  static constexpr std::size_t kKept = 256;

  // The geometry of `path` (its figures filled by the winding rule), of a line from `from` to
  // `to`, and of `rect` with corners of `radius` (fitted to it). Null when Direct2D fails.
  ComPtr<ID2D1Geometry> path(const Path& path);
  ComPtr<ID2D1Geometry> line(D2D1_POINT_2F from, D2D1_POINT_2F to);
  ComPtr<ID2D1Geometry> roundedRect(const Rect& rect, const BorderRadius& radius);

  void clear();
  // Geometries made so far, and those kept now.
  int made() const { return made_; }
  std::size_t kept() const { return recent_.size(); }

 private:
  // What a geometry traces, as numbers: its kind, then its points and sizes.
  using Key = std::vector<double>;
  // The kept geometry of `key`, else one that `trace` writes into.
  ComPtr<ID2D1Geometry> traced(Key key, const std::function<void(ID2D1GeometrySink*)>& trace);

  struct Kept {
    Key key;
    ComPtr<ID2D1PathGeometry> geometry;
  };
  std::list<Kept> recent_;  // the most recently drawn first
  std::map<Key, std::list<Kept>::iterator> index_;
  int made_ = 0;
};

}  // namespace toolkit::windows
