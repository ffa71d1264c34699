/*
 * Converts between code point positions in a laid-out text and layout coordinates, in both
 * directions. Carets and selections go from position to line, then to x by measuring the line's
 * prefix. Hit tests go from y to line by dividing by the uniform line height, then compare x with
 * the line's caret stops. Looking up a line needs a layout with at least one, so callers answer an
 * empty layout first.
 */
#include "toolkit/rendering/text_positions.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

namespace {

// Width of the first `count` code points of the line (trimmed spaces past its text count as
// spaces).
double prefixWidth(const TextShaper& shaper, const TextLayout& layout, const TextLine& line, int count) {
  if (count <= 0) return 0;
  const std::vector<std::size_t> starts = codePointStarts(line.text);
  // The starts hold one entry more than the code points. For "ab" and a count of 4, `shown` is 2
  // and two spaces are appended before measuring.
  const int shown = std::min<int>(count, int(starts.size()) - 1);
  std::string prefix = line.text.substr(0, starts[std::size_t(shown)]);
  prefix.append(std::size_t(count - shown), ' ');
  return shaper.measure(prefix, layout.style);
}

double lineHeightOf(const TextLayout& layout) { return layout.lineHeight; }

}  // namespace

int lineOfPosition(const TextLayout& layout, int position) {
  int found = 0;
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    if (layout.lines[i].start <= position) found = int(i);
  }
  return found;
}

Rect caretRect(const TextShaper& shaper, const TextLayout& layout, int position, double caretWidth) {
  if (layout.lines.empty()) return {0, 0, caretWidth, lineHeightOf(layout)};
  const TextLine& line = layout.lines[std::size_t(lineOfPosition(layout, position))];
  double x = line.left + prefixWidth(shaper, layout, line, position - line.start);
  return {x, line.top, caretWidth, lineHeightOf(layout)};
}

std::vector<Rect> selectionRects(const TextShaper& shaper, const TextLayout& layout, int start, int end) {
  std::vector<Rect> out;
  for (std::size_t i = 0; i < layout.lines.size() && start < end; ++i) {
    const TextLine& line = layout.lines[i];
    // A line owns its positions up to where the next one starts (its trimmed spaces or break).
    int owned = i + 1 < layout.lines.size() ? layout.lines[i + 1].start : line.end;
    // With lines starting at 0 and 6, the range [3, 8) splits into [3, 6) and [6, 8).
    int from = std::max(start, line.start);
    int to = std::min(end, owned);
    if (from >= to) continue;
    double x0 = line.left + prefixWidth(shaper, layout, line, from - line.start);
    double x1 = line.left + prefixWidth(shaper, layout, line, to - line.start);
    out.push_back({x0, line.top, x1 - x0, lineHeightOf(layout)});
  }
  return out;
}

static const TextLine& lineAt(const TextLayout& layout, double y) {
  int index = std::clamp(int(std::floor(y / std::max(lineHeightOf(layout), 1e-9))), 0, int(layout.lines.size()) - 1);
  return layout.lines[std::size_t(index)];
}

int characterAt(const TextShaper& shaper, const TextLayout& layout, Offset point) {
  if (layout.lines.empty()) return 0;
  const TextLine& line = lineAt(layout, point.dy);
  const std::vector<double> stops = shaper.caretOffsets(line.text, layout.style);
  const int length = std::min(line.end - line.start, int(stops.size()) - 1);
  // Stopping at `length` - 1 keeps the answer on a character, not at the line's end: with stops 0,
  // 10, 20, x 12 and x 25 both give 1.
  int at = 0;
  while (at + 1 < length && line.left + stops[std::size_t(at + 1)] <= point.dx) ++at;
  return line.start + at;
}

int positionAt(const TextShaper& shaper, const TextLayout& layout, Offset point) {
  if (layout.lines.empty()) return 0;
  const TextLine& line = lineAt(layout, point.dy);
  // One shaping of the line gives every caret stop on it.
  const std::vector<double> stops = shaper.caretOffsets(line.text, layout.style);
  const int length = std::min(line.end - line.start, int(stops.size()) - 1);
  int best = 0;
  double bestDistance = kInfinity;
  for (int n = 0; n <= length; ++n) {
    double d = std::abs(line.left + stops[std::size_t(n)] - point.dx);
    // The strict comparison keeps the earlier stop on a tie: x 5 between stops 0 and 10 gives 0.
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
    }
  }
  return line.start + best;
}

}  // namespace toolkit
