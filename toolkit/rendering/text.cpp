#include "toolkit/rendering/text.h"

#include <algorithm>
#include <atomic>

namespace toolkit {

namespace {

// Without a platform shaper: every code point is 0.55 em wide.
class ApproximateShaper : public TextShaper {
 public:
  double measure(std::string_view utf8, const TextStyle& style) const override {
    return double(codePointStarts(utf8).size() - 1) * advance(style);
  }
  FontMetrics metrics(const TextStyle& style) const override { return {style.fontSize * 0.8, style.fontSize * 0.2}; }
  std::vector<double> caretOffsets(std::string_view utf8, const TextStyle& style) const override {
    std::vector<double> offsets(codePointStarts(utf8).size());
    for (std::size_t k = 0; k < offsets.size(); ++k) offsets[k] = double(k) * advance(style);
    return offsets;
  }

 private:
  static double advance(const TextStyle& style) { return style.fontSize * 0.55 + style.letterSpacing; }
};

const TextShaper* g_shaper = nullptr;
std::atomic<std::uint64_t> g_generation{1};

std::size_t codePointLength(std::string_view utf8, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(utf8[at]);
  const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(length, utf8.size() - at);
}

// Code points of a text with the caret offsets of a stretch of one paragraph at a time: a line
// is found within the stretch, so a long paragraph is shaped in pieces about as long as its
// lines, never as a whole rest for each line.
class LineBreaker {
 public:
  LineBreaker(const TextShaper& shaper, const std::string& text, const TextStyle& style)
      : shaper_(shaper), text_(text), style_(style), starts_(codePointStarts(text)) {}

  std::size_t size() const { return starts_.size() - 1; }
  std::string_view slice(std::size_t from, std::size_t to) const {
    return std::string_view(text_).substr(starts_[from], starts_[to] - starts_[from]);
  }
  bool isSpace(std::size_t k) const { return text_[starts_[k]] == ' '; }
  bool isBreak(std::size_t k) const { return text_[starts_[k]] == '\n'; }
  double width(std::size_t from, std::size_t to) const { return from == to ? 0 : shaper_.measure(slice(from, to), style_); }
  // The width of [from, to) by the caret offsets when the stretch shaped last holds it.
  std::optional<double> spanWidth(std::size_t from, std::size_t to) const {
    if (from < stretchStart_ || to > stretchEnd()) return std::nullopt;
    return at(to) - at(from);
  }

  // The last position q in [from, end] whose run [from, q) spans at most `limit` by the caret
  // offsets; `end` lies within the paragraph of `from`.
  std::size_t fitEnd(std::size_t from, std::size_t end, double limit) {
    std::size_t want = kFirstStretch;
    for (;;) {
      if (from < stretchStart_ || from > stretchEnd() || (stretchEnd() < end && stretchEnd() - from < want / 2)) {
        shape(from, std::min(end, from + want));
      }
      const double base = at(from);
      const std::size_t last = std::min(stretchEnd(), end);
      if (at(last) - base > limit || last == end) {
        // Offsets never decrease: the first one past the limit is searched by halves.
        auto first = offsets_.begin() + std::ptrdiff_t(from - stretchStart_);
        auto past = std::upper_bound(first, offsets_.begin() + std::ptrdiff_t(last - stretchStart_) + 1, base + limit);
        return from + std::size_t(past - first) - 1;
      }
      want = std::max(want, last - from) * 2;
      shape(from, std::min(end, from + want));
    }
  }

 private:
  static constexpr std::size_t kFirstStretch = 1024;

  void shape(std::size_t from, std::size_t to) {
    stretchStart_ = from;
    offsets_ = shaper_.caretOffsets(slice(from, to), style_);
    offsets_.resize(to - from + 1, offsets_.empty() ? 0 : offsets_.back());
  }
  std::size_t stretchEnd() const { return stretchStart_ + offsets_.size() - 1; }
  double at(std::size_t k) const { return offsets_[k - stretchStart_]; }

  const TextShaper& shaper_;
  const std::string& text_;
  const TextStyle& style_;
  std::vector<std::size_t> starts_;
  std::size_t stretchStart_ = 0;
  std::vector<double> offsets_{0};
};

// Where a word too long for its line (an address, a token) is cut: after the last of its
// separators ("/", "?", "&", ...) in the second half of the line, else where the line is full;
// never so that fewer than three of its characters are left alone on the next line.
std::size_t wordBreak(const LineBreaker& br, std::size_t lineStart, std::size_t full, std::size_t end) {
  constexpr std::size_t kShortestTail = 3;
  constexpr std::string_view kSeparators = "/?&=#-_.,:;@+";
  for (std::size_t at = full; at > lineStart + (full - lineStart) / 2; --at) {
    const std::string_view before = br.slice(at - 1, at);
    if (before.size() == 1 && kSeparators.find(before[0]) != std::string_view::npos) return at;
  }
  std::size_t wordEnd = full;
  while (wordEnd < end && wordEnd - full < kShortestTail && !br.isSpace(wordEnd)) ++wordEnd;
  const std::size_t tail = wordEnd - full;
  if (tail < kShortestTail && wordEnd == end && full - lineStart > 2 * kShortestTail) return wordEnd - kShortestTail;
  return full;
}

// One line of the layout: code points [start, end) of the source, and where its paragraph ends.
struct Piece {
  std::size_t start;
  std::size_t end;
  std::size_t paragraphEnd;
  double width = -1;  // below 0: not measured yet
  bool ellipsis = false;
};

// A paragraph this short is measured whole first: it most often fits on one line.
constexpr std::size_t kMeasuredWhole = 512;
// A line whose offsets come this close to the width is measured by itself.
constexpr double kMeasuredMargin = 1;

void breakParagraph(LineBreaker& br, std::size_t from, std::size_t end, double wrapWidth, std::size_t lineLimit,
                    std::vector<Piece>& lines) {
  if (from == end) {
    lines.push_back({from, end, end});
    return;
  }
  std::size_t p = from;
  while (p < end && lines.size() < lineLimit) {
    if (wrapWidth >= kInfinity) {
      lines.push_back({p, end, end});
      return;
    }
    if (p == from && end - p <= kMeasuredWhole) {
      const double whole = br.width(p, end);
      if (whole <= wrapWidth) {
        lines.push_back({p, end, end, whole});
        return;
      }
    }
    // The longest run that fits (at least one code point), cut back to its last space when a
    // word goes on past it; measured, and shortened while the measurement disagrees.
    std::size_t fit = std::max(br.fitEnd(p, end, wrapWidth), p + 1);
    std::size_t cut = 0, kept = 0;
    double width = 0;
    for (;;) {
      cut = fit;
      if (cut < end && !br.isSpace(cut)) {
        std::size_t space = cut;
        while (space > p && !br.isSpace(space - 1)) --space;
        cut = space > p ? space : wordBreak(br, p, cut, end);
      }
      kept = cut;
      if (cut < end) {
        while (kept > p && br.isSpace(kept - 1)) --kept;
      }
      // Shaped alone, a line differs from its stretch only by the kerning at its ends: one
      // well inside the width is taken as the offsets give it, one near it is measured.
      const std::optional<double> span = br.spanWidth(p, kept);
      width = span && *span <= wrapWidth - kMeasuredMargin ? *span : br.width(p, kept);
      if (width <= wrapWidth || fit <= p + 1) break;
      --fit;
    }
    lines.push_back({p, kept, end, width});
    if (cut >= end) return;
    p = cut;
    while (p < end && br.isSpace(p)) ++p;
  }
}

// The last kept line takes as much of the rest of its paragraph as fits before the ellipsis.
void endInEllipsis(LineBreaker& br, const TextShaper& shaper, const TextStyle& style, double maxWidth, Piece& last) {
  auto widthWithEllipsis = [&](std::size_t to) {
    return shaper.measure(std::string(br.slice(last.start, to)) + kEllipsis, style);
  };
  auto trimmed = [&](std::size_t to) {
    while (to > last.start && br.isSpace(to - 1)) --to;
    return to;
  };
  const double ellipsis = shaper.measure(kEllipsis, style);
  std::size_t fit = last.paragraphEnd == last.start
                        ? last.start
                        : br.fitEnd(last.start, last.paragraphEnd, std::max(0.0, maxWidth - ellipsis));
  std::size_t kept = trimmed(fit);
  while (kept > last.start && widthWithEllipsis(kept) > maxWidth) kept = trimmed(--fit);
  last.end = kept;
  last.width = -1;
  last.ellipsis = true;
}

}  // namespace

const TextShaper& TextShaper::current() {
  static ApproximateShaper approximate;
  return g_shaper ? *g_shaper : approximate;
}

void TextShaper::setCurrent(const TextShaper* shaper) {
  g_shaper = shaper;
  measurementsChanged();
}

std::uint64_t TextShaper::generation() { return g_generation.load(); }

void TextShaper::measurementsChanged() { ++g_generation; }

std::vector<double> TextShaper::caretOffsets(std::string_view utf8, const TextStyle& style) const {
  const std::vector<std::size_t> starts = codePointStarts(utf8);
  std::vector<double> offsets(starts.size(), 0);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    offsets[k + 1] = offsets[k] + measure(utf8.substr(starts[k], starts[k + 1] - starts[k]), style);
  }
  return offsets;
}

std::vector<std::size_t> codePointStarts(std::string_view utf8) {
  std::vector<std::size_t> starts;
  starts.reserve(utf8.size() + 1);
  for (std::size_t i = 0; i < utf8.size(); i += codePointLength(utf8, i)) starts.push_back(i);
  starts.push_back(utf8.size());
  return starts;
}

std::vector<std::string> splitCodePoints(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = codePointLength(utf8, i);
    out.emplace_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

TextLayout layoutText(const TextShaper& shaper, const std::string& text, const TextStyle& style, double maxWidth,
                      int maxLines, TextOverflow overflow, bool softWrap) {
  LineBreaker br(shaper, text, style);
  FontMetrics fm = shaper.metrics(style);
  double natural = fm.ascent + fm.descent;
  double lineHeight = style.height > 0 ? style.height * style.fontSize : natural;
  double wrapWidth = softWrap ? maxWidth : kInfinity;
  // One line past the limit tells that text was cut; the rest is never broken.
  const std::size_t lineLimit = maxLines > 0 ? std::size_t(maxLines) + 1 : SIZE_MAX;

  std::vector<Piece> lines;
  for (std::size_t i = 0;;) {
    std::size_t end = i;
    while (end < br.size() && !br.isBreak(end)) ++end;
    breakParagraph(br, i, end, wrapWidth, lineLimit, lines);
    if (end >= br.size() || lines.size() >= lineLimit) break;
    i = end + 1;
  }

  TextLayout layout;
  layout.style = style;
  layout.lineHeight = lineHeight;
  if (maxLines > 0 && int(lines.size()) > maxLines) {
    layout.didExceedMaxLines = true;
    lines.resize(std::size_t(maxLines));
  }
  if (overflow == TextOverflow::ellipsis && !lines.empty()) {
    Piece& last = lines.back();
    if (last.width < 0) last.width = br.width(last.start, last.end);
    if (layout.didExceedMaxLines || last.width > maxWidth) {
      endInEllipsis(br, shaper, style, maxWidth, last);
      layout.didExceedMaxLines = true;
    }
  }
  double widest = 0;
  double top = 0;
  double leading = (lineHeight - natural) / 2;
  layout.lines.reserve(lines.size());
  for (const Piece& piece : lines) {
    TextLine line;
    line.text = br.slice(piece.start, piece.end);
    if (piece.ellipsis) line.text += kEllipsis;
    line.width = piece.width >= 0 ? piece.width : line.text.empty() ? 0 : shaper.measure(line.text, style);
    line.top = top;
    line.start = int(piece.start);
    line.end = int(piece.end);
    line.baseline = top + leading + fm.ascent;
    widest = std::max(widest, line.width);
    top += lineHeight;
    layout.lines.push_back(std::move(line));
  }
  layout.size = {std::min(widest, maxWidth), top};
  return layout;
}

Rect placedBounds(const TextLayout& layout) {
  double left = 0, right = layout.size.width;
  for (const TextLine& line : layout.lines) {
    left = std::min(left, line.left);
    right = std::max(right, line.left + line.width);
  }
  return {left, 0, right - left, layout.size.height};
}

TextLayout linesWithin(const TextLayout& layout, double top, double bottom) {
  TextLayout shown;
  shown.size = layout.size;
  shown.lineHeight = layout.lineHeight;
  shown.didExceedMaxLines = layout.didExceedMaxLines;
  shown.style = layout.style;
  shown.align = layout.align;
  for (const TextLine& line : layout.lines) {
    if (line.top + layout.lineHeight > top && line.top < bottom) shown.lines.push_back(line);
  }
  return shown;
}

bool TextLayoutMemo::update(const TextShaper& shaper, const std::string& text, const TextStyle& style, double maxWidth,
                            int maxLines, TextOverflow overflow, bool softWrap) {
  Inputs inputs{&shaper, TextShaper::generation(), style, maxWidth, maxLines, overflow, softWrap};
  inputs.style.color = Color();
  if (inputs_ == inputs && text_ == text) {
    layout_.style.color = style.color;
    return false;
  }
  layout_ = layoutText(shaper, text, style, maxWidth, maxLines, overflow, softWrap);
  inputs_ = inputs;
  text_ = text;
  return true;
}

}  // namespace toolkit
