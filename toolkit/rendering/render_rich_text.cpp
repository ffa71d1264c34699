/*
 * Breaks styled text and inline boxes into lines and paints the result. Layout cuts the runs into
 * measured pieces, fills lines greedily, applies the line limit and ellipsis, and then places each
 * piece. Text ends up in fragments_, while boxes get their offset in parentData. Paint reads those
 * stored results, so it depends on a finished layout.
 */
#include "toolkit/rendering/render_rich_text.h"

namespace toolkit {

namespace {

// Either a word or an inline box; box is null for text. Both carry a width and height, so line
// breaking treats them alike.
struct Piece {
  std::string text;
  TextStyle style;
  RenderBox* box = nullptr;
  double width = 0;
  double height = 0;
};

// A positive style height is a multiple of the font size: 1.5 at size 16 gives 24. Otherwise the
// font's own ascent and descent count.
double lineHeightOf(const TextShaper& shaper, const TextStyle& style) {
  FontMetrics m = shaper.metrics(style);
  return style.height > 0 ? style.height * style.fontSize : m.ascent + m.descent;
}

// Words with their trailing spaces, so lines break after spaces.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool inSpaces = false;
  for (const auto& cp : splitCodePoints(text)) {
    bool space = cp == " ";
    // A word ends where a non-space follows spaces, so "a  b c" gives "a  ", "b " and "c". Leading
    // spaces become a piece of their own.
    if (!space && inSpaces) {
      out.push_back(current);
      current.clear();
    }
    inSpaces = space;
    current += cp;
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace

std::string RenderRichParagraph::plainText() const {
  std::string out;
  for (const auto& r : runs) {
    if (!r.placeholder) out += r.text;
  }
  return out;
}

Size RenderRichParagraph::performLayout(const BoxConstraints& constraints) {
  const TextShaper& shaper = TextShaper::current();
  double maxWidth = constraints.maxWidth;
  std::vector<Piece> pieces;
  std::size_t child = 0;
  TextStyle lastStyle;
  for (const auto& run : runs) {
    if (run.placeholder) {
      // Placeholders take children in order; one without a child left is skipped.
      if (child >= children().size()) continue;
      RenderBox* box = children()[child++];
      box->layout(BoxConstraints{0, maxWidth, 0, kInfinity});
      pieces.push_back({"", run.style, box, box->size().width, box->size().height});
      continue;
    }
    lastStyle = run.style;
    for (auto& w : words(run.text)) {
      double width = shaper.measure(w, run.style);
      pieces.push_back({w, run.style, nullptr, width, lineHeightOf(shaper, run.style)});
    }
  }

  std::vector<std::vector<Piece>> lines(1);
  double lineWidth = 0;
  for (auto& p : pieces) {
    // The emptiness check puts a piece wider than maxWidth on a line by itself instead of adding
    // empty lines before it. Trailing spaces count towards the width.
    if (!lines.back().empty() && lineWidth + p.width > maxWidth) {
      lines.emplace_back();
      lineWidth = 0;
    }
    lineWidth += p.width;
    lines.back().push_back(std::move(p));
  }
  exceeded_ = maxLines > 0 && int(lines.size()) > maxLines;
  if (exceeded_) lines.resize(std::size_t(maxLines));
  auto widthOf = [](const std::vector<Piece>& line) {
    double w = 0;
    for (const auto& p : line) w += p.width;
    return w;
  };
  if (overflow == TextOverflow::ellipsis && !lines.empty() && (exceeded_ || widthOf(lines.back()) > maxWidth)) {
    auto& line = lines.back();
    TextStyle style = lastStyle;
    double ellipsis = shaper.measure(kEllipsis, style);
    // Cuts from the end until the ellipsis fits: with maxWidth 100 and an ellipsis of 12, the rest
    // must shrink to 88 or less. Text loses one code point at a time and is measured again; a box
    // is dropped whole.
    while (!line.empty() && widthOf(line) + ellipsis > maxWidth) {
      Piece& tail = line.back();
      if (tail.box || tail.text.empty()) {
        line.pop_back();
        continue;
      }
      auto cps = splitCodePoints(tail.text);
      cps.pop_back();
      tail.text.clear();
      for (auto& c : cps) tail.text += c;
      tail.width = shaper.measure(tail.text, tail.style);
      if (tail.text.empty()) line.pop_back();
    }
    // The ellipsis takes the style of the text it now follows, and is measured again because that
    // style may differ from lastStyle.
    if (!line.empty() && !line.back().box) style = line.back().style;
    line.push_back({kEllipsis, style, nullptr, shaper.measure(kEllipsis, style), lineHeightOf(shaper, style)});
    exceeded_ = true;
  }

  fragments_.clear();
  double top = 0, widest = 0;
  std::vector<double> widths;
  for (auto& line : lines) widths.push_back(widthOf(line));
  for (double w : widths) widest = std::max(widest, w);
  // Only the width of this size is used, for alignment; the height is not known until the lines
  // are stacked.
  Size size = constraints.constrain({widest, 0});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double height = 0;
    for (const auto& p : lines[i]) height = std::max(height, p.height);
    // A paragraph without pieces still has one empty line, which gets the height of the last text
    // style.
    if (lines[i].empty()) height = lineHeightOf(shaper, lastStyle);
    double x = 0;
    if (align == TextAlign::center) x = (size.width - widths[i]) / 2;
    if (align == TextAlign::right || align == TextAlign::end) x = size.width - widths[i];
    for (auto& p : lines[i]) {
      Offset at{x, top + (height - p.height) / 2};
      if (p.box) {
        p.box->parentData.offset = at;
      } else if (!fragments_.empty() && fragments_.back().style == p.style &&
                 fragments_.back().rect.right() == x && fragments_.back().rect.top == at.dy) {
        fragments_.back().text += p.text;
        fragments_.back().rect.width += p.width;
      } else {
        fragments_.push_back({p.text, p.style, Rect{at.dx, at.dy, p.width, p.height}});
      }
      x += p.width;
    }
    top += height;
  }
  return constraints.constrain({widest, top});
}

void RenderRichParagraph::paint(Canvas& canvas, Offset offset) {
  bool clip = overflow == TextOverflow::clip;
  if (clip) {
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  }
  const TextShaper& shaper = TextShaper::current();
  for (const auto& f : fragments_) {
    TextLayout layout;
    layout.style = f.style;
    layout.lineHeight = f.rect.height;
    FontMetrics m = shaper.metrics(f.style);
    // The last value is the baseline within the fragment: spare height is split evenly above and
    // below. For height 24, ascent 12 and descent 4 it is 4 + 12 = 16.
    layout.lines.push_back({f.text, 0, f.rect.width, 0, (f.rect.height - m.ascent - m.descent) / 2 + m.ascent});
    layout.size = f.rect.size();
    canvas.drawText(layout, offset + f.rect.topLeft());
  }
  paintChildren(canvas, offset);
  if (clip) canvas.restore();
}

}  // namespace toolkit
