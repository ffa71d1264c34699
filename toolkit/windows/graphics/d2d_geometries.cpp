/*
 * Turns paths, lines and rounded boxes into Direct2D path geometries and reuses those already
 * traced. Each public maker flattens its arguments into a key of numbers and passes traced() that
 * key and a callback. On a hit, traced() returns the kept geometry; on a miss it opens a sink,
 * lets the callback write the figures, closes the sink and stores the result. A list holds the
 * geometries in order of use and a map finds them by key, so the two must change together.
 */
#include "toolkit/windows/graphics/d2d_geometries.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace toolkit::windows {

namespace {

// The first number of every key, so that a line and a path whose remaining numbers agree still get
// separate geometries.
enum class Kind { path, line, roundedRect };

D2D1_POINT_2F toPoint(double x, double y) { return D2D1::Point2F(FLOAT(x), FLOAT(y)); }

// Replays the commands into figures. A sink takes segments only between BeginFigure and EndFigure,
// so `open` tracks that state and a segment without a moveTo begins its own figure at `current`.
// Commands with too few arguments are skipped.
void tracePath(ID2D1GeometrySink* sink, const Path& path) {
  sink->SetFillMode(D2D1_FILL_MODE_WINDING);
  bool open = false;
  D2D1_POINT_2F current = toPoint(0, 0), start = current;
  auto begin = [&](D2D1_POINT_2F at) {
    // A moveTo in the middle of a figure ends it without a closing segment, so a stroke shows no
    // line back to its start.
    if (open) sink->EndFigure(D2D1_FIGURE_END_OPEN);
    sink->BeginFigure(at, D2D1_FIGURE_BEGIN_FILLED);
    open = true;
    start = current = at;
  };
  for (const auto& command : path.commands()) {
    const auto& a = command.args;
    switch (command.verb) {
      case Path::Verb::moveTo:
        if (a.size() >= 2) begin(toPoint(a[0], a[1]));
        break;
      case Path::Verb::lineTo:
        if (a.size() < 2) break;
        if (!open) begin(current);
        current = toPoint(a[0], a[1]);
        sink->AddLine(current);
        break;
      case Path::Verb::cubicTo:
        if (a.size() < 6) break;
        if (!open) begin(current);
        current = toPoint(a[4], a[5]);
        sink->AddBezier(D2D1::BezierSegment(toPoint(a[0], a[1]), toPoint(a[2], a[3]), current));
        break;
      case Path::Verb::arcTo: {
        if (a.size() < 6) break;
        // The arguments are the left, top, width and height of the ellipse's box, then the start
        // angle and sweep in radians: 10, 20, 40, 30 gives radii 20 and 15 around (30, 35).
        const double rx = a[2] / 2, ry = a[3] / 2, cx = a[0] + rx, cy = a[1] + ry;
        const double startAngle = a[4], sweep = a[5];
        auto on = [&](double angle) { return toPoint(cx + rx * std::cos(angle), cy + ry * std::sin(angle)); };
        const D2D1_POINT_2F from = on(startAngle);
        if (!open) {
          begin(from);
        } else {
          // An arc that continues a figure is joined to it by a straight line. With no sweep or an
          // empty box, this line is all the arc adds.
          sink->AddLine(from);
          current = from;
        }
        if (sweep == 0 || rx <= 0 || ry <= 0) break;
        // Quarter turns at most, each drawn as the cubic curve that follows it (Wine's Direct2D
        // draws no arc segments).
        const int pieces = std::clamp(int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)), 1, 64);
        // The length of the control arms relative to the radius: a quarter turn gives 4/3 *
        // tan(pi/8), about 0.5523. A negative sweep makes both step and k negative, so the arms
        // turn with it.
        const double step = sweep / pieces, k = 4.0 / 3.0 * std::tan(step / 4);
        auto tangentFrom = [&](double angle, double by) {
          return toPoint(cx + rx * (std::cos(angle) - by * std::sin(angle)), cy + ry * (std::sin(angle) + by * std::cos(angle)));
        };
        for (int i = 1; i <= pieces; ++i) {
          const double a0 = startAngle + step * (i - 1), a1 = startAngle + step * i;
          current = on(a1);
          sink->AddBezier(D2D1::BezierSegment(tangentFrom(a0, k), tangentFrom(a1, -k), current));
        }
        break;
      }
      case Path::Verb::close:
        if (open) {
          sink->EndFigure(D2D1_FIGURE_END_CLOSED);
          open = false;
          // A segment that follows a close without a moveTo starts where the closed figure began.
          current = start;
        }
        break;
    }
  }
  if (open) sink->EndFigure(D2D1_FIGURE_END_OPEN);
}

// As Direct2D's own DrawLine traces its line.
void traceLine(ID2D1GeometrySink* sink, D2D1_POINT_2F from, D2D1_POINT_2F to) {
  // Hollow, since a line encloses nothing to fill: it shows only when stroked.
  sink->BeginFigure(from, D2D1_FIGURE_BEGIN_HOLLOW);
  sink->AddLine(to);
  sink->EndFigure(D2D1_FIGURE_END_OPEN);
}

// Runs clockwise from the end of the top left corner. The radii are used as they come, so two on
// one side must not add up to more than its length, or the outline would double back.
void traceRoundedRect(ID2D1GeometrySink* sink, const Rect& b, const BorderRadius& r) {
  // A quarter turn around the corner (cx, cy) from `from` to `to`, as the cubic curve that follows
  // it (Wine's Direct2D draws no arc segments): the control points lie towards the corner.
  constexpr double kQuarter = 0.5522847498;
  auto corner = [sink](double fromX, double fromY, double cx, double cy, double toX, double toY) {
    // A radius of zero makes both ends the same point, and the corner stays sharp without an empty
    // curve.
    if (fromX == toX && fromY == toY) return;
    sink->AddBezier(D2D1::BezierSegment(toPoint(fromX + (cx - fromX) * kQuarter, fromY + (cy - fromY) * kQuarter),
                                        toPoint(toX + (cx - toX) * kQuarter, toY + (cy - toY) * kQuarter),
                                        toPoint(toX, toY)));
  };
  sink->BeginFigure(toPoint(b.left + r.topLeft, b.top), D2D1_FIGURE_BEGIN_FILLED);
  sink->AddLine(toPoint(b.right() - r.topRight, b.top));
  // With right 100, top 0 and radius 8, the curve runs from (92, 0) to (100, 8) with control
  // points near (96.42, 0) and (100, 3.58).
  corner(b.right() - r.topRight, b.top, b.right(), b.top, b.right(), b.top + r.topRight);
  sink->AddLine(toPoint(b.right(), b.bottom() - r.bottomRight));
  corner(b.right(), b.bottom() - r.bottomRight, b.right(), b.bottom(), b.right() - r.bottomRight, b.bottom());
  sink->AddLine(toPoint(b.left + r.bottomLeft, b.bottom()));
  corner(b.left + r.bottomLeft, b.bottom(), b.left, b.bottom(), b.left, b.bottom() - r.bottomLeft);
  sink->AddLine(toPoint(b.left, b.top + r.topLeft));
  corner(b.left, b.top + r.topLeft, b.left, b.top, b.left + r.topLeft, b.top);
  sink->EndFigure(D2D1_FIGURE_END_CLOSED);
}

}  // namespace

ComPtr<ID2D1Geometry> D2DGeometries::path(const Path& path) {
  Key key{double(Kind::path)};
  for (const Path::Command& command : path.commands()) {
    // The verb and the argument count come before the arguments, so different command lists cannot
    // run together into the same numbers.
    key.push_back(double(command.verb));
    key.push_back(double(command.args.size()));
    key.insert(key.end(), command.args.begin(), command.args.end());
  }
  return traced(std::move(key), [&path](ID2D1GeometrySink* sink) { tracePath(sink, path); });
}

ComPtr<ID2D1Geometry> D2DGeometries::line(D2D1_POINT_2F from, D2D1_POINT_2F to) {
  return traced({double(Kind::line), from.x, from.y, to.x, to.y},
                [from, to](ID2D1GeometrySink* sink) { traceLine(sink, from, to); });
}

ComPtr<ID2D1Geometry> D2DGeometries::roundedRect(const Rect& rect, const BorderRadius& radius) {
  return traced({double(Kind::roundedRect), rect.left, rect.top, rect.width, rect.height, radius.topLeft,
                 radius.topRight, radius.bottomRight, radius.bottomLeft},
                [&](ID2D1GeometrySink* sink) { traceRoundedRect(sink, rect, radius); });
}

ComPtr<ID2D1Geometry> D2DGeometries::traced(Key key, const std::function<void(ID2D1GeometrySink*)>& trace) {
  if (auto hit = index_.find(key); hit != index_.end()) {
    // Splicing moves the list node without copying it, so the iterator stored in the index stays
    // valid.
    recent_.splice(recent_.begin(), recent_, hit->second);
    return hit->second->geometry;
  }
  ID2D1Factory* factory = D2DFactory();
  ComPtr<ID2D1PathGeometry> geometry;
  ComPtr<ID2D1GeometrySink> sink;
  // Failures are not kept, so the next request for the same key tries again.
  if (!factory || FAILED(factory->CreatePathGeometry(&geometry)) || FAILED(geometry->Open(&sink))) return nullptr;
  trace(sink.Get());
  // The sink's drawing methods return nothing; an error in any of them shows up here.
  if (FAILED(sink->Close())) return nullptr;
  ++made_;
  if (recent_.size() >= kKept) {
    // The index entry goes first, because its key is read from the list node that pop_back
    // destroys. Callers that still hold the geometry keep it alive through their own reference.
    index_.erase(recent_.back().key);
    recent_.pop_back();
  }
  recent_.push_front({key, geometry});
  index_.emplace(std::move(key), recent_.begin());
  return geometry;
}

void D2DGeometries::clear() {
  index_.clear();
  recent_.clear();
}

}  // namespace toolkit::windows
