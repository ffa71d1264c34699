/*
 * Draws icons as vector shapes looked up by name. A table maps each name to a small function that
 * draws on a 24 x 24 grid with two ready-made paints, one for filling and one for stroking.
 * VectorIcon settles size and colour from its own values or the theme, and its painter calls
 * paintVectorIcon, which finds the glyph, prepares the paints, scales the canvas, runs the
 * function and restores the canvas. Glyph functions therefore know nothing of the real size or
 * colour, and a new icon needs only a new table entry.
 */
#include "toolkit/material/icons.h"

#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "toolkit/material/theme.h"

namespace toolkit {

namespace {

constexpr double kPi = std::numbers::pi;

// Each glyph is drawn on a 24 x 24 grid; the canvas is scaled to the wanted size.
using Glyph = void (*)(Canvas&, Paint&, Paint&);

// x0 is the column of the two open ends and x1 that of the tip, so their order sets the direction:
// 9 and 15 point right, 15 and 9 point left.
void chevron(Canvas& c, Paint&, Paint& s, double x0, double x1) {
  c.drawPath(Path().moveTo(x0, 6).lineTo(x1, 12).lineTo(x0, 18), s);
}

// The two halves mirror each other about x = 12: each x on one side and its partner on the other
// add up to 24, as 20 and 4 or 16.5 and 7.5 do. A change to one side needs the same on the other.
Path shieldOutline() {
  return Path().moveTo(12, 2.5).lineTo(20, 5.5).lineTo(20, 11).cubicTo(20, 16, 16.5, 19.5, 12, 21.5).cubicTo(7.5, 19.5, 4, 16, 4, 11).lineTo(4, 5.5).close();
}

// A closed ring of 2 * `points` corners alternating between radius `outer` and `inner` around (12, cy).
Path starRing(int points, double outer, double inner, double cy, double start) {
  // Corners are kPi / points apart, half the angle between two tips. Five points give ten corners
  // at 36 degree steps, the even ones on the outer radius. The first corner starts the path, the
  // others extend it, and close() draws the last edge, so no corner is repeated. With `start` at
  // -kPi / 2 the first tip points straight up, because y grows downwards.
  Path p;
  for (int i = 0; i < 2 * points; ++i) {
    double r = i % 2 ? inner : outer, a = start + i * kPi / points;
    i ? p.lineTo(12 + r * std::cos(a), cy + r * std::sin(a)) : p.moveTo(12 + r * std::cos(a), cy + r * std::sin(a));
  }
  return p.close();
}

// The table is built on the first call and kept for the rest of the run. Its lambdas capture
// nothing, which is what lets them convert to the plain function pointers of Glyph; whatever a
// glyph needs has to come through its parameters. Names must be unique, as the map keeps one entry
// per key.
const std::map<std::string, Glyph>& glyphs() {
  static const std::map<std::string, Glyph> table = {
      {"sun", [](Canvas& c, Paint& f, Paint& s) {
         // The rays start at radius 7 although the disc ends at 4.5: their round caps reach 1
         // further in, which leaves a gap of 1.5.
         c.drawCircle({12, 12}, 4.5, f);
         for (int i = 0; i < 8; ++i) {
           double a = i * kPi / 4;
           c.drawLine({12 + 7 * std::cos(a), 12 + 7 * std::sin(a)}, {12 + 10 * std::cos(a), 12 + 10 * std::sin(a)}, s);
         }
       }},
      {"moon", [](Canvas& c, Paint& f, Paint&) {
         // A crescent opening to the upper right: the outer arc, then the hollow back to its start.
         const double from = -80 * kPi / 180, to = 10 * kPi / 180;
         // From -80 to 10 degrees is a quarter turn; taking off a full turn makes the sweep -270
         // degrees, so the arc goes the long way round by the left. Without that it would be the
         // short piece at the upper right. The curve's last point repeats the arc's start,
         // computed from the same angle.
         c.drawPath(Path()
                        .arcTo({3, 3, 18, 18}, from, to - from - 2 * kPi)
                        .cubicTo(14.5, 15, 9, 9.5, 12 + 9 * std::cos(from), 12 + 9 * std::sin(from))
                        .close(),
                    f);
       }},
      {"refresh", [](Canvas& c, Paint&, Paint& s) {
         // Starts at the upper right, at -45 degrees, and runs back over the top, left and bottom
         // for 270 degrees, which leaves the right side open. The start is near (17, 7), where the
         // arrowhead below has its corner.
         c.drawPath(Path().arcTo({5, 5, 14, 14}, -kPi / 4, -3 * kPi / 2), s);
         c.drawPath(Path().moveTo(17, 3).lineTo(17, 7.5).lineTo(12.5, 7.5), s);
       }},
      {"sync", [](Canvas& c, Paint&, Paint& s) {
         // Two arcs of 162 degrees on one circle, starting at its left and right ends. The second
         // arc and its arrowhead are the first pair turned by half a circle: (16, 5) becomes (8,
         // 19).
         c.drawPath(Path().arcTo({5, 5, 14, 14}, kPi, kPi * 0.9), s);
         c.drawPath(Path().arcTo({5, 5, 14, 14}, 0, kPi * 0.9), s);
         c.drawPath(Path().moveTo(16, 5).lineTo(19, 8).lineTo(15, 9), s);
         c.drawPath(Path().moveTo(8, 19).lineTo(5, 16).lineTo(9, 15), s);
       }},
      {"sort", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({4, 7}, {20, 7}, s);
         c.drawLine({4, 12}, {15, 12}, s);
         c.drawLine({4, 17}, {10, 17}, s);
       }},
      {"cloud_off", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(7, 18).cubicTo(2, 18, 2, 11, 7, 11).cubicTo(8, 5, 17, 5, 18, 11).cubicTo(22, 11, 22, 18, 18, 18).close(), s);
         // The slash crosses the cloud's outline, the kind of overlap for which paintVectorIcon
         // draws see-through colours in a layer.
         c.drawLine({3, 3}, {21, 21}, s);
       }},
      {"add", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({12, 5}, {12, 19}, s);
         c.drawLine({5, 12}, {19, 12}, s);
       }},
      {"check", [](Canvas& c, Paint&, Paint& s) { c.drawPath(Path().moveTo(5, 12.5).lineTo(10, 17).lineTo(19, 7), s); }},
      {"close", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({6, 6}, {18, 18}, s);
         c.drawLine({18, 6}, {6, 18}, s);
       }},
      {"error", [](Canvas& c, Paint& f, Paint& s) {
         c.drawCircle({12, 12}, 9, s);
         c.drawLine({12, 7}, {12, 13}, s);
         // Dots take the fill paint. Stroked, this one would grow by half the line width, from a
         // radius of 1.2 to 2.2.
         c.drawCircle({12, 16.5}, 1.2, f);
       }},
      {"info", [](Canvas& c, Paint& f, Paint& s) {
         // The error glyph upside down: each y is 24 minus its counterpart there, so the bar from
         // 7 to 13 becomes 11 to 17 and the dot moves from 16.5 to 7.5.
         c.drawCircle({12, 12}, 9, s);
         c.drawLine({12, 11}, {12, 17}, s);
         c.drawCircle({12, 7.5}, 1.2, f);
       }},
      {"warning", [](Canvas& c, Paint& f, Paint& s) {
         c.drawPath(Path().moveTo(12, 3).lineTo(22, 20).lineTo(2, 20).close(), s);
         c.drawLine({12, 9}, {12, 14}, s);
         c.drawCircle({12, 17}, 1.1, f);
       }},
      {"star", [](Canvas& c, Paint& f, Paint&) { c.drawPath(starRing(5, 9.5, 4, 12.5, -kPi / 2), f); }},
      {"star_border", [](Canvas& c, Paint&, Paint& s) { c.drawPath(starRing(5, 9.5, 4, 12.5, -kPi / 2), s); }},
      {"copy", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{8, 8, 12, 13}, BorderRadius::circular(2)}, s);
         // Only the left and top edges of the rear sheet are drawn. The front sheet is an outline
         // and hides nothing, so the covered edges have to be left out by hand.
         c.drawPath(Path().moveTo(5, 16).lineTo(5, 4).lineTo(15, 4), s);
       }},
      {"delete", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({4, 6}, {20, 6}, s);
         c.drawPath(Path().moveTo(6, 6).lineTo(7, 20).lineTo(17, 20).lineTo(18, 6), s);
         c.drawLine({10, 3}, {14, 3}, s);
       }},
      {"chevron_right", [](Canvas& c, Paint& f, Paint& s) { chevron(c, f, s, 9, 15); }},
      {"chevron_left", [](Canvas& c, Paint& f, Paint& s) { chevron(c, f, s, 15, 9); }},
      {"expand_more", [](Canvas& c, Paint&, Paint& s) { c.drawPath(Path().moveTo(6, 9).lineTo(12, 15).lineTo(18, 9), s); }},
      {"expand_less", [](Canvas& c, Paint&, Paint& s) { c.drawPath(Path().moveTo(6, 15).lineTo(12, 9).lineTo(18, 15), s); }},
      {"arrow_back", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({5, 12}, {20, 12}, s);
         c.drawPath(Path().moveTo(11, 6).lineTo(5, 12).lineTo(11, 18), s);
       }},
      {"shield", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(shieldOutline(), s);
       }},
      {"person", [](Canvas& c, Paint& f, Paint&) {
         c.drawCircle({12, 8}, 4, f);
         // Both control points lie at y 13, but the curve rises only three quarters of the way
         // there, to 14.75, which keeps the shoulders clear of the head that ends at 12.
         c.drawPath(Path().moveTo(4, 20).cubicTo(4, 13, 20, 13, 20, 20).close(), f);
       }},
      {"person_outline", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({12, 8}, 3.6, s);
         c.drawPath(Path().moveTo(4.5, 20).cubicTo(4.5, 13.5, 19.5, 13.5, 19.5, 20).close(), s);
       }},
      {"settings", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({12, 12}, 3, s);
         c.drawCircle({12, 12}, 7.5, s);
         // Six teeth, 60 degrees apart, each starting on the outer ring's radius of 7.5 so that
         // they join it.
         for (int i = 0; i < 6; ++i) {
           double a = i * kPi / 3;
           c.drawLine({12 + 7.5 * std::cos(a), 12 + 7.5 * std::sin(a)}, {12 + 10 * std::cos(a), 12 + 10 * std::sin(a)}, s);
         }
       }},
      {"home", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(3, 11).lineTo(12, 3.5).lineTo(21, 11), s);
         // The walls start at 9.5, a little below the roof line, which is at about 8.9 there; the
         // difference is less than half the line width, so no gap shows.
         c.drawPath(Path().moveTo(5.5, 9.5).lineTo(5.5, 20).lineTo(18.5, 20).lineTo(18.5, 9.5), s);
       }},
      {"search", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({10, 10}, 6, s);
         // The handle starts about 6.4 from the lens's centre, just beyond its radius of 6 and
         // still inside the ring's stroke, so the two join.
         c.drawLine({14.5, 14.5}, {20, 20}, s);
       }},
      {"more_vert", [](Canvas& c, Paint& f, Paint&) {
         for (double y : {5.0, 12.0, 19.0}) c.drawCircle({12, y}, 1.8, f);
       }},
      {"list", [](Canvas& c, Paint&, Paint& s) {
         for (double y : {6.0, 12.0, 18.0}) c.drawLine({4, y}, {20, y}, s);
       }},
      {"edit", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(4, 20).lineTo(4.5, 16).lineTo(16, 4.5).lineTo(19.5, 8).lineTo(8, 19.5).close(), s);
       }},
      {"language", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({12, 12}, 9, s);
         c.drawLine({3, 12}, {21, 12}, s);
         // A full turn in a box 8 wide and 18 high gives an upright ellipse that touches the
         // circle at top and bottom.
         c.drawPath(Path().arcTo({8, 3, 8, 18}, 0, 2 * kPi), s);
       }},
      {"link", [](Canvas& c, Paint&, Paint& s) {
         // A radius of half the height makes the ends fully round. The first ring ends at x 13 and
         // the second starts at 11, so they interlock by 2.
         c.drawRRect({{2, 8.5, 11, 7}, BorderRadius::circular(3.5)}, s);
         c.drawRRect({{11, 8.5, 11, 7}, BorderRadius::circular(3.5)}, s);
       }},
      {"send", [](Canvas& c, Paint& f, Paint&) { c.drawPath(Path().moveTo(3, 20).lineTo(21, 12).lineTo(3, 4).lineTo(4, 10.5).lineTo(14, 12).lineTo(4, 13.5).close(), f); }},
      {"power", [](Canvas& c, Paint&, Paint& s) {
         // The circle's centre is (12, 13). Starting at -60 degrees and sweeping 300 leaves an
         // opening of 60 degrees centred on the top, and the upright line below passes through it.
         c.drawPath(Path().arcTo({4, 5, 16, 16}, -kPi / 3, 5 * kPi / 3), s);
         c.drawLine({12, 3}, {12, 12}, s);
       }},
      {"apps", [](Canvas& c, Paint& f, Paint&) {
         // Squares of 3.5 at steps of 6.5, which leaves 3 between neighbours.
         for (int i = 0; i < 3; ++i)
           for (int j = 0; j < 3; ++j) c.drawRect({4.25 + 6.5 * i, 4.25 + 6.5 * j, 3.5, 3.5}, f);
       }},
      {"calendar_today", [](Canvas& c, Paint& f, Paint& s) {
         // The same page, header line and two rings are drawn in event_available and event_busy;
         // change them in all three to keep the calendar icons alike.
         c.drawRRect({{3, 5, 18, 16}, BorderRadius::circular(2)}, s);
         c.drawLine({3, 10}, {21, 10}, s);
         c.drawLine({8, 3}, {8, 7}, s);
         c.drawLine({16, 3}, {16, 7}, s);
         c.drawRect({6.5, 13, 3, 3}, f);
       }},
      {"check_circle", [](Canvas& c, Paint& f, Paint&) {
         // The tick is a hole: it runs against the circle's direction (winding fill).
         c.drawPath(Path().arcTo({3, 3, 18, 18}, 0, 2 * kPi).close()
                        .moveTo(5.8, 12.6).lineTo(10.5, 17.3).lineTo(18.2, 9.6).lineTo(16.8, 8.2).lineTo(10.5, 14.5).lineTo(7.2, 11.2).close(), f);
       }},
      {"check_circle_outline", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({12, 12}, 9, s);
         c.drawPath(Path().moveTo(7.5, 12.5).lineTo(10.5, 15.5).lineTo(16.5, 9), s);
       }},
      {"schedule", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({12, 12}, 9, s);
         c.drawPath(Path().moveTo(12, 7).lineTo(12, 12).lineTo(15.5, 14), s);
       }},
      {"copy_all", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{8, 3, 12, 14}, BorderRadius::circular(2)}, s);
         c.drawPath(Path().moveTo(4, 7).lineTo(4, 21).lineTo(16, 21), s);
       }},
      {"data_usage", [](Canvas& c, Paint&, Paint& s) {
         // Two arcs on one circle, running from about -73 to 125 degrees and from 135 to 243. The
         // wide opening is thus near the top.
         c.drawPath(Path().arcTo({3, 3, 18, 18}, -kPi / 2 + 0.3, 1.1 * kPi), s);
         c.drawPath(Path().arcTo({3, 3, 18, 18}, 0.75 * kPi, 0.6 * kPi), s);
       }},
      {"delete_sweep", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({2, 7}, {12, 7}, s);
         c.drawPath(Path().moveTo(3.5, 7).lineTo(4.5, 19).lineTo(10.5, 19).lineTo(11.5, 7), s);
         c.drawLine({5.5, 4}, {8.5, 4}, s);
         c.drawLine({15, 8}, {21, 8}, s);
         c.drawLine({15, 13}, {20, 13}, s);
         c.drawLine({15, 18}, {18, 18}, s);
       }},
      {"hourglass_empty", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({6, 3}, {18, 3}, s);
         c.drawLine({6, 21}, {18, 21}, s);
         // One pass for each side: from the upper plate down to the waist at (12, 12) and out
         // again to the lower plate. The two sides touch only at the waist.
         for (double x : {7.0, 17.0}) c.drawPath(Path().moveTo(x, 3).lineTo(x, 7).lineTo(12, 12).lineTo(x, 17).lineTo(x, 21), s);
       }},
      {"flag", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({5, 3}, {5, 21}, s);
         // Left open towards the pole, which already draws that edge. The point at (16, 8.5) is
         // the notch in the free end.
         c.drawPath(Path().moveTo(5, 4).lineTo(19, 4).lineTo(16, 8.5).lineTo(19, 13).lineTo(5, 13), s);
       }},
      {"folder", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(3, 5.5).lineTo(9, 5.5).lineTo(11, 8).lineTo(21, 8).lineTo(21, 19).lineTo(3, 19).close(), s);
       }},
      {"public", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({12, 12}, 9, s);
         c.drawPath(Path().moveTo(4, 9).lineTo(8.5, 10.5).lineTo(9.5, 14).lineTo(8, 17.5), s);
         c.drawPath(Path().moveTo(14, 3.5).lineTo(13, 7.5).lineTo(17, 9.5).lineTo(20.5, 9), s);
         c.drawPath(Path().moveTo(15, 20.5).lineTo(16, 16.5).lineTo(19.5, 15.5), s);
       }},
      {"bolt", [](Canvas& c, Paint& f, Paint&) {
         c.drawPath(Path().moveTo(13.5, 2).lineTo(5, 13.5).lineTo(11, 13.5).lineTo(10, 22).lineTo(19, 10).lineTo(13, 10).close(), f);
       }},
      {"payments", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{2, 5, 17, 11}, BorderRadius::circular(1.5)}, s);
         c.drawCircle({10.5, 10.5}, 2.5, s);
         // The note behind shows only its bottom and right edges, set off from the front note,
         // which ends at x 19 and y 16.
         c.drawPath(Path().moveTo(5, 19.5).lineTo(22, 19.5).lineTo(22, 9), s);
       }},
      {"lan", [](Canvas& c, Paint&, Paint& s) {
         c.drawRect({9, 3, 6, 5}, s);
         for (double x : {2.0, 9.0, 16.0}) c.drawRect({x, 16, 6, 5}, s);
         c.drawLine({12, 8}, {12, 16}, s);
         // Branches off the upright line at y 12 and comes down on the middle of the outer boxes,
         // 2 + 3 = 5 and 16 + 3 = 19.
         c.drawPath(Path().moveTo(5, 16).lineTo(5, 12).lineTo(19, 12).lineTo(19, 16), s);
       }},
      {"palette", [](Canvas& c, Paint& f, Paint& s) {
         // The arc starts at the bottom of its circle, which is (12, 21), the point just moved to,
         // so no stray line joins them. It covers 288 degrees; the two curves then form the notch
         // and lead back to the start, which is why there is no close().
         c.drawPath(Path().moveTo(12, 21).arcTo({3, 3, 18, 18}, kPi / 2, 1.6 * kPi).cubicTo(21, 16, 17, 15, 15.5, 16).cubicTo(13.5, 17.5, 15, 21, 12, 21), s);
         // The first element names std::pair so that the list has a type; the bare braces after it
         // are then read as pairs of doubles.
         for (auto [x, y] : {std::pair{7.5, 11.5}, {9.5, 7.5}, {14.5, 7.5}, {17, 11}}) c.drawCircle({x, y}, 1.4, f);
       }},
      {"content_paste", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{5, 4, 14, 17}, BorderRadius::circular(2)}, s);
         c.drawRRect({{9, 2.5, 6, 3.5}, BorderRadius::circular(1)}, s);
       }},
      {"phone", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(6, 3).lineTo(9.5, 3).lineTo(11, 7.5).lineTo(8.5, 9.5).cubicTo(9.5, 12, 12, 14.5, 14.5, 15.5)
                        .lineTo(16.5, 13).lineTo(21, 14.5).lineTo(21, 18).cubicTo(21, 19.5, 19.5, 21, 18, 21)
                        .cubicTo(10, 21, 3, 14, 3, 6).cubicTo(3, 4.5, 4.5, 3, 6, 3).close(), s);
       }},
      {"speed", [](Canvas& c, Paint& f, Paint& s) {
         // The dial's centre is (12, 13), which the needle and the hub share. The arc runs from
         // 150 degrees over the top for 240, leaving 120 degrees open at the bottom.
         c.drawPath(Path().arcTo({3, 4, 18, 18}, 5 * kPi / 6, 4 * kPi / 3), s);
         c.drawLine({12, 13}, {16.5, 8.5}, s);
         c.drawCircle({12, 13}, 1.8, f);
       }},
      {"workspace_premium", [](Canvas& c, Paint& f, Paint& s) {
         c.drawCircle({12, 9.5}, 6, s);
         c.drawCircle({12, 9.5}, 2.5, f);
         // The ribbon's two ends start about 6.1 from the medal's centre, right at its rim of 6,
         // so it seems to hang from behind.
         c.drawPath(Path().moveTo(8.5, 14.5).lineTo(7.5, 21.5).lineTo(12, 19.5).lineTo(16.5, 21.5).lineTo(15.5, 14.5), s);
       }},
      {"privacy_tip", [](Canvas& c, Paint& f, Paint& s) {
         c.drawPath(shieldOutline(), s);
         c.drawLine({12, 11}, {12, 16}, s);
         c.drawCircle({12, 7.8}, 1.1, f);
       }},
      {"dns", [](Canvas& c, Paint& f, Paint& s) {
         for (double y : {4.0, 13.0}) {
           c.drawRRect({{3, y, 18, 7}, BorderRadius::circular(1.5)}, s);
           // Half of the box's height of 7 below its top, so the lamp is centred in either box.
           c.drawCircle({7, y + 3.5}, 1.2, f);
         }
       }},
      {"logout", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(10, 4).lineTo(5, 4).lineTo(5, 20).lineTo(10, 20), s);
         c.drawLine({10, 12}, {20, 12}, s);
         c.drawPath(Path().moveTo(16, 8).lineTo(20, 12).lineTo(16, 16), s);
       }},
      {"login", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(14, 4).lineTo(19, 4).lineTo(19, 20).lineTo(14, 20), s);
         c.drawLine({4, 12}, {14, 12}, s);
         c.drawPath(Path().moveTo(10, 8).lineTo(14, 12).lineTo(10, 16), s);
       }},
      {"support", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({12, 12}, 9, s);
         c.drawCircle({12, 12}, 4, s);
         for (int i = 0; i < 4; ++i) {
           // The offset of 45 degrees puts the four spokes on the diagonals; they run exactly from
           // the inner ring to the outer one.
           double a = kPi / 4 + i * kPi / 2;
           c.drawLine({12 + 4 * std::cos(a), 12 + 4 * std::sin(a)}, {12 + 9 * std::cos(a), 12 + 9 * std::sin(a)}, s);
         }
       }},
      {"support_agent", [](Canvas& c, Paint& f, Paint& s) {
         // The upper half of a circle around (12, 11). It ends at y 11, where the two filled ear
         // pieces begin.
         c.drawPath(Path().arcTo({4, 3, 16, 16}, kPi, kPi), s);
         c.drawRRect({{3, 11, 4, 6}, BorderRadius::circular(1.5)}, f);
         c.drawRRect({{17, 11, 4, 6}, BorderRadius::circular(1.5)}, f);
         c.drawPath(Path().moveTo(19, 17).cubicTo(19, 20, 17, 20.5, 14, 20.5), s);
         c.drawCircle({13, 20.5}, 1.3, f);
       }},
      {"tune", [](Canvas& c, Paint& f, Paint& s) {
         // Each pair is the height of a slider line and the x of its knob.
         for (auto [y, knob] : {std::pair{6.0, 15.0}, {12.0, 8.0}, {18.0, 17.0}}) {
           c.drawLine({3, y}, {21, y}, s);
           c.drawCircle({knob, y}, 2.2, f);
         }
       }},
      {"verified", [](Canvas& c, Paint&, Paint& s) {
         // Sixteen corners whose radii differ by only 1.7, which reads as a scalloped seal rather
         // than a star.
         c.drawPath(starRing(8, 9.5, 7.8, 12, 0), s);
         c.drawPath(Path().moveTo(8, 12.5).lineTo(11, 15).lineTo(16, 9.5), s);
       }},
      {"wallet", [](Canvas& c, Paint& f, Paint& s) {
         c.drawRRect({{3, 5, 18, 15}, BorderRadius::circular(2)}, s);
         c.drawRRect({{14, 9.5, 7, 6}, BorderRadius::circular(1)}, s);
         c.drawCircle({17, 12.5}, 1, f);
       }},
      {"radio_button_unchecked", [](Canvas& c, Paint&, Paint& s) { c.drawCircle({12, 12}, 9, s); }},
      {"chat_bubble", [](Canvas& c, Paint& f, Paint&) {
         c.drawPath(Path().moveTo(4, 4).lineTo(20, 4).lineTo(20, 16).lineTo(8, 16).lineTo(4, 20).close(), f);
       }},
      {"person_add", [](Canvas& c, Paint& f, Paint& s) {
         c.drawCircle({9, 8}, 3.5, f);
         c.drawPath(Path().moveTo(2, 20).cubicTo(2, 13.5, 16, 13.5, 16, 20).close(), f);
         // The person is drawn around x = 9 instead of 12 to make room for this plus sign, centred
         // on (19, 10).
         c.drawLine({19, 7}, {19, 13}, s);
         c.drawLine({16, 10}, {22, 10}, s);
       }},
      {"newspaper", [](Canvas& c, Paint& f, Paint& s) {
         c.drawRRect({{3, 4, 18, 16}, BorderRadius::circular(1.5)}, s);
         c.drawRect({6, 7, 5, 5}, f);
         c.drawLine({13.5, 8}, {18, 8}, s);
         c.drawLine({13.5, 11}, {18, 11}, s);
         c.drawLine({6, 15.5}, {18, 15.5}, s);
       }},
      {"article", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{4, 3, 16, 18}, BorderRadius::circular(2)}, s);
         c.drawLine({8, 8}, {16, 8}, s);
         c.drawLine({8, 12}, {16, 12}, s);
         c.drawLine({8, 16}, {13, 16}, s);
       }},
      {"feed", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(3, 3).lineTo(16, 3).lineTo(21, 8).lineTo(21, 21).lineTo(3, 21).close(), s);
         // Together with the slanted edge of the page's outline this closes the triangle of the
         // folded corner.
         c.drawPath(Path().moveTo(16, 3).lineTo(16, 8).lineTo(21, 8), s);
         c.drawLine({7, 8}, {12, 8}, s);
         c.drawLine({7, 12.5}, {17, 12.5}, s);
         c.drawLine({7, 17}, {17, 17}, s);
       }},
      {"fingerprint", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().arcTo({3, 3, 18, 18}, 1.1 * kPi, 0.8 * kPi), s);
         c.drawPath(Path().moveTo(6, 17).lineTo(6, 12).arcTo({6, 6, 12, 12}, kPi, kPi).lineTo(18, 15), s);
         c.drawPath(Path().moveTo(9, 21).lineTo(9, 12).arcTo({9, 9, 6, 6}, kPi, kPi).lineTo(15, 19), s);
         c.drawLine({12, 13}, {12, 21}, s);
       }},
      {"devices", [](Canvas& c, Paint&, Paint& s) {
         // The screen's outline and the base line stop short on the right to leave space for the
         // phone, as an outline would not cover them.
         c.drawPath(Path().moveTo(3, 16).lineTo(3, 5).lineTo(19, 5), s);
         c.drawLine({2, 19}, {11, 19}, s);
         c.drawRRect({{14, 9, 7, 11}, BorderRadius::circular(1.5)}, s);
       }},
      {"computer", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{3, 4, 18, 12}, BorderRadius::circular(1.5)}, s);
         c.drawLine({12, 16}, {12, 20}, s);
         c.drawLine({8, 20}, {16, 20}, s);
       }},
      {"smartphone", [](Canvas& c, Paint& f, Paint& s) {
         c.drawRRect({{7, 2.5, 10, 19}, BorderRadius::circular(2)}, s);
         c.drawCircle({12, 18}, 1, f);
       }},
      {"tablet", [](Canvas& c, Paint& f, Paint& s) {
         c.drawRRect({{4, 3, 16, 18}, BorderRadius::circular(2)}, s);
         c.drawCircle({12, 17.5}, 1, f);
       }},
      {"auto_mode", [](Canvas& c, Paint&, Paint& s) {
         // Runs from -72 degrees clockwise for 306, so the opening is at the top. It starts near
         // (14.8, 3.4), where the arrowhead below has its corner.
         c.drawPath(Path().arcTo({3, 3, 18, 18}, -0.4 * kPi, 1.7 * kPi), s);
         c.drawPath(Path().moveTo(15.5, 1.8).lineTo(14.8, 3.6).lineTo(17, 4.8), s);
         c.drawPath(Path().moveTo(9, 16).lineTo(12, 8).lineTo(15, 16), s);
         // At y 13 the legs of the letter are at about 10.1 and 13.9, so the bar ends on their
         // strokes.
         c.drawLine({10.2, 13}, {13.8, 13}, s);
       }},
      {"cloud", [](Canvas& c, Paint& f, Paint&) {
         c.drawPath(Path().moveTo(7, 19).cubicTo(1.5, 19, 1.5, 11, 7, 11).cubicTo(8, 4.5, 17, 4.5, 18, 11).cubicTo(23, 11, 23, 19, 18, 19).close(), f);
       }},
      {"vpn_key", [](Canvas& c, Paint& f, Paint& s) {
         c.drawCircle({7.5, 12}, 4, s);
         c.drawCircle({7.5, 12}, 1.2, f);
         // The shaft starts at 11.5, the right edge of the ring (7.5 + 4), and its bent end forms
         // one tooth; the line below adds the other.
         c.drawPath(Path().moveTo(11.5, 12).lineTo(21, 12).lineTo(21, 16), s);
         c.drawLine({17, 12}, {17, 15.5}, s);
       }},
      {"telegram", [](Canvas& c, Paint& f, Paint&) {
         // A paper plane flying up to the right.
         c.drawPath(Path().moveTo(2.5, 11.2).lineTo(21, 4).lineTo(17.8, 20).lineTo(12.2, 16.2).lineTo(9.3, 19).lineTo(9.6, 14.4).lineTo(17.5, 7.2).lineTo(7.8, 13.3).close(), f);
       }},
      {"code", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(8.5, 7).lineTo(3.5, 12).lineTo(8.5, 17), s);
         c.drawPath(Path().moveTo(15.5, 7).lineTo(20.5, 12).lineTo(15.5, 17), s);
       }},
      {"swap_vert", [](Canvas& c, Paint&, Paint& s) {
         c.drawLine({8, 4}, {8, 17}, s);
         c.drawPath(Path().moveTo(4.5, 7.5).lineTo(8, 4).lineTo(11.5, 7.5), s);
         // The second arrow is the first turned by half a circle about the centre: its tip at (16,
         // 20) answers the one at (8, 4).
         c.drawLine({16, 7}, {16, 20}, s);
         c.drawPath(Path().moveTo(12.5, 16.5).lineTo(16, 20).lineTo(19.5, 16.5), s);
       }},
      {"event_available", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{3, 5, 18, 16}, BorderRadius::circular(2)}, s);
         c.drawLine({3, 10}, {21, 10}, s);
         c.drawLine({8, 3}, {8, 7}, s);
         c.drawLine({16, 3}, {16, 7}, s);
         c.drawPath(Path().moveTo(8.5, 15).lineTo(11, 17.5).lineTo(15.5, 13), s);
       }},
      {"event_busy", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{3, 5, 18, 16}, BorderRadius::circular(2)}, s);
         c.drawLine({3, 10}, {21, 10}, s);
         c.drawLine({8, 3}, {8, 7}, s);
         c.drawLine({16, 3}, {16, 7}, s);
         c.drawLine({9.5, 13}, {14.5, 18}, s);
         c.drawLine({14.5, 13}, {9.5, 18}, s);
       }},
      {"network_ping", [](Canvas& c, Paint& f, Paint& s) {
         c.drawCircle({12, 8.5}, 3, f);
         c.drawPath(Path().moveTo(3, 15).lineTo(8.5, 15).lineTo(10.5, 11.5), s);
         c.drawPath(Path().moveTo(13.5, 11.5).lineTo(15.5, 15).lineTo(21, 15), s);
         c.drawLine({3, 19.5}, {21, 19.5}, s);
       }},
      {"volume_off", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(3, 9).lineTo(7, 9).lineTo(12, 4.5).lineTo(12, 19.5).lineTo(7, 15).lineTo(3, 15).close(), s);
         c.drawLine({15, 9}, {21, 15}, s);
         c.drawLine({21, 9}, {15, 15}, s);
       }},
  };
  return table;
}

}  // namespace

// Draws the glyph into a square of side `size` from the canvas's origin. An unknown name returns
// false before the canvas is touched, so a caller can draw something else in its place.
bool paintVectorIcon(Canvas& canvas, const IconData& icon, double size, Color color) {
  auto it = glyphs().find(icon.name);
  if (it == glyphs().end()) return false;
  // A see-through colour is laid over the glyph as a whole: strokes that meet or cross would
  // otherwise be darker where they overlap.
  const bool seeThrough = color.alpha() < 255;
  // In the layered case the glyph itself is drawn opaque and the transparency is applied once,
  // when the layer is laid down. Keeping the alpha in the paint as well would apply it twice.
  const Color ink = seeThrough ? color.withOpacity(1) : color;
  Paint fill{.color = ink};
  // The width is in grid units and is scaled with the shape: 2 at size 24, 4 at size 48.
  Paint stroke{.color = ink, .style = PaintStyle::stroke, .strokeWidth = 2, .strokeCap = StrokeCap::round};
  // Either branch saves the canvas state once, so the single restore() below fits both. With an
  // alpha of 128 the finished glyph is laid over what is beneath at about half strength.
  if (seeThrough) {
    canvas.saveLayer(color.opacity());
  } else {
    canvas.save();
  }
  // Comes after the save so that restore() undoes it. A size of 36 scales the grid by 1.5.
  canvas.scale(size / 24, size / 24);
  it->second(canvas, fill, stroke);
  canvas.restore();
  return true;
}

// The widget's own size and colour win, then the icon theme's; if that has no colour either, the
// scheme's onSurfaceVariant is used.
WidgetRef VectorIcon::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  double side = size.value_or(t.iconTheme.size);
  Color c = color.value_or(t.iconTheme.color.value_or(t.colorScheme.onSurfaceVariant));
  // The painter captures copies of the icon, side and colour rather than `this`, so it can run
  // later without depending on the widget being alive.
  IconData glyph = icon;
  // The semantics label is the icon's table name as it is, such as "arrow_back". The painter
  // ignores the result of paintVectorIcon, so an unknown name leaves an empty square that still
  // takes up its full size.
  return Semantics({.label = icon.name,
                    .child = CustomPaint({.painter = [glyph, side, c](Canvas& canvas, Size) { paintVectorIcon(canvas, glyph, side, c); },
                                          .size = {side, side}})});
}

}  // namespace toolkit
