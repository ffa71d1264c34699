#include "toolkit/material/icons.h"

#include <cmath>
#include <map>
#include <numbers>

#include "toolkit/material/theme.h"

namespace toolkit {

namespace {

constexpr double kPi = std::numbers::pi;

// Each glyph is drawn on a 24 x 24 grid; the canvas is scaled to the wanted size.
using Glyph = void (*)(Canvas&, Paint&, Paint&);

void chevron(Canvas& c, Paint&, Paint& s, double x0, double x1) {
  c.drawPath(Path().moveTo(x0, 6).lineTo(x1, 12).lineTo(x0, 18), s);
}

const std::map<std::string, Glyph>& glyphs() {
  static const std::map<std::string, Glyph> table = {
      {"sun", [](Canvas& c, Paint& f, Paint& s) {
         c.drawCircle({12, 12}, 4.5, f);
         for (int i = 0; i < 8; ++i) {
           double a = i * kPi / 4;
           c.drawLine({12 + 7 * std::cos(a), 12 + 7 * std::sin(a)}, {12 + 10 * std::cos(a), 12 + 10 * std::sin(a)}, s);
         }
       }},
      {"moon", [](Canvas& c, Paint& f, Paint&) {
         c.drawPath(Path().arcTo({3, 3, 18, 18}, -kPi / 3, 5 * kPi / 3).cubicTo(12, 14, 10, 8, 13.5, 3.2).close(), f);
       }},
      {"refresh", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().arcTo({5, 5, 14, 14}, -kPi / 4, -3 * kPi / 2), s);
         c.drawPath(Path().moveTo(17, 3).lineTo(17, 7.5).lineTo(12.5, 7.5), s);
       }},
      {"sync", [](Canvas& c, Paint&, Paint& s) {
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
         c.drawCircle({12, 16.5}, 1.2, f);
       }},
      {"info", [](Canvas& c, Paint& f, Paint& s) {
         c.drawCircle({12, 12}, 9, s);
         c.drawLine({12, 11}, {12, 17}, s);
         c.drawCircle({12, 7.5}, 1.2, f);
       }},
      {"warning", [](Canvas& c, Paint& f, Paint& s) {
         c.drawPath(Path().moveTo(12, 3).lineTo(22, 20).lineTo(2, 20).close(), s);
         c.drawLine({12, 9}, {12, 14}, s);
         c.drawCircle({12, 17}, 1.1, f);
       }},
      {"star", [](Canvas& c, Paint& f, Paint&) {
         Path p;
         for (int i = 0; i < 10; ++i) {
           double r = i % 2 ? 4 : 9.5, a = -kPi / 2 + i * kPi / 5;
           i ? p.lineTo(12 + r * std::cos(a), 12.5 + r * std::sin(a)) : p.moveTo(12 + r * std::cos(a), 12.5 + r * std::sin(a));
         }
         c.drawPath(p.close(), f);
       }},
      {"star_border", [](Canvas& c, Paint&, Paint& s) {
         Path p;
         for (int i = 0; i < 10; ++i) {
           double r = i % 2 ? 4 : 9.5, a = -kPi / 2 + i * kPi / 5;
           i ? p.lineTo(12 + r * std::cos(a), 12.5 + r * std::sin(a)) : p.moveTo(12 + r * std::cos(a), 12.5 + r * std::sin(a));
         }
         c.drawPath(p.close(), s);
       }},
      {"copy", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{8, 8, 12, 13}, BorderRadius::circular(2)}, s);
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
         c.drawPath(Path().moveTo(12, 2.5).lineTo(20, 5.5).lineTo(20, 11).cubicTo(20, 16, 16.5, 19.5, 12, 21.5).cubicTo(7.5, 19.5, 4, 16, 4, 11).lineTo(4, 5.5).close(), s);
       }},
      {"person", [](Canvas& c, Paint& f, Paint&) {
         c.drawCircle({12, 8}, 4, f);
         c.drawPath(Path().moveTo(4, 20).cubicTo(4, 13, 20, 13, 20, 20).close(), f);
       }},
      {"settings", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({12, 12}, 3, s);
         c.drawCircle({12, 12}, 7.5, s);
         for (int i = 0; i < 6; ++i) {
           double a = i * kPi / 3;
           c.drawLine({12 + 7.5 * std::cos(a), 12 + 7.5 * std::sin(a)}, {12 + 10 * std::cos(a), 12 + 10 * std::sin(a)}, s);
         }
       }},
      {"home", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().moveTo(3, 11).lineTo(12, 3.5).lineTo(21, 11), s);
         c.drawPath(Path().moveTo(5.5, 9.5).lineTo(5.5, 20).lineTo(18.5, 20).lineTo(18.5, 9.5), s);
       }},
      {"search", [](Canvas& c, Paint&, Paint& s) {
         c.drawCircle({10, 10}, 6, s);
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
         c.drawPath(Path().arcTo({8, 3, 8, 18}, 0, 2 * kPi), s);
       }},
      {"link", [](Canvas& c, Paint&, Paint& s) {
         c.drawRRect({{2, 8.5, 11, 7}, BorderRadius::circular(3.5)}, s);
         c.drawRRect({{11, 8.5, 11, 7}, BorderRadius::circular(3.5)}, s);
       }},
      {"send", [](Canvas& c, Paint& f, Paint&) { c.drawPath(Path().moveTo(3, 20).lineTo(21, 12).lineTo(3, 4).lineTo(4, 10.5).lineTo(14, 12).lineTo(4, 13.5).close(), f); }},
      {"power", [](Canvas& c, Paint&, Paint& s) {
         c.drawPath(Path().arcTo({4, 5, 16, 16}, -kPi / 3, 5 * kPi / 3), s);
         c.drawLine({12, 3}, {12, 12}, s);
       }},
  };
  return table;
}

}  // namespace

bool paintVectorIcon(Canvas& canvas, const IconData& icon, double size, Color color) {
  auto it = glyphs().find(icon.name);
  if (it == glyphs().end()) return false;
  Paint fill{.color = color};
  Paint stroke{.color = color, .style = PaintStyle::stroke, .strokeWidth = 2, .strokeCap = StrokeCap::round};
  canvas.save();
  canvas.scale(size / 24, size / 24);
  it->second(canvas, fill, stroke);
  canvas.restore();
  return true;
}

WidgetRef VectorIcon::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  double side = size.value_or(t.iconTheme.size);
  Color c = color.value_or(t.iconTheme.color.value_or(t.colorScheme.onSurfaceVariant));
  IconData glyph = icon;
  return Semantics({.label = icon.name,
                    .child = CustomPaint({.painter = [glyph, side, c](Canvas& canvas, Size) { paintVectorIcon(canvas, glyph, side, c); },
                                          .size = {side, side}})});
}

}  // namespace toolkit
