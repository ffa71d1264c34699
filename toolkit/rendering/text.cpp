#include "toolkit/rendering/text.h"

namespace toolkit {

namespace {

// Without a platform shaper: every code point is 0.55 em wide.
class ApproximateShaper : public TextShaper {
 public:
  double measure(std::string_view utf8, const TextStyle& style) const override {
    double count = double(splitCodePoints(utf8).size());
    return count * style.fontSize * 0.55 + count * style.letterSpacing;
  }
  FontMetrics metrics(const TextStyle& style) const override { return {style.fontSize * 0.8, style.fontSize * 0.2}; }
};

const TextShaper* g_shaper = nullptr;

struct Breaker {
  const TextShaper& shaper;
  const TextStyle& style;
  double maxWidth;

  double width(const std::string& s) const { return s.empty() ? 0 : shaper.measure(s, style); }

  // Longest prefix (in code points) of `cps` from `from` up to `end` that fits in `limit`; at
  // least one. A prefix is never narrower than a shorter one, so it is searched by halves.
  std::size_t fitCount(const std::vector<std::string>& cps, std::size_t from, std::size_t end, double limit) const {
    auto fits = [&](std::size_t n) {
      std::string prefix;
      for (std::size_t k = from; k < from + n; ++k) prefix += cps[k];
      return width(prefix) <= limit;
    };
    std::size_t low = 1, high = end - from;  // low: fits or is the least; high + 1: does not fit
    if (high <= 1) return 1;
    while (low < high) {
      const std::size_t middle = low + (high - low + 1) / 2;
      if (fits(middle)) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }
};

// Where a word too long for its line (an address, a token) is cut: after the last of its
// separators ("/", "?", "&", ...) in the second half of the line, else where the line is full;
// never so that fewer than three of its characters are left alone on the next line.
std::size_t wordBreak(const std::vector<std::string>& cps, std::size_t lineStart, std::size_t full, std::size_t end) {
  constexpr std::size_t kShortestTail = 3;
  static const std::string kSeparators = "/?&=#-_.,:;@+";
  for (std::size_t at = full; at > lineStart + (full - lineStart) / 2; --at) {
    const std::string& before = cps[at - 1];
    if (before.size() == 1 && kSeparators.find(before[0]) != std::string::npos) return at;
  }
  std::size_t wordEnd = full;
  while (wordEnd < end && cps[wordEnd] != " ") ++wordEnd;
  const std::size_t tail = wordEnd - full;
  if (tail < kShortestTail && wordEnd == end && full - lineStart > 2 * kShortestTail) return wordEnd - kShortestTail;
  return full;
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

const TextShaper& TextShaper::current() {
  static ApproximateShaper approximate;
  return g_shaper ? *g_shaper : approximate;
}

void TextShaper::setCurrent(const TextShaper* shaper) { g_shaper = shaper; }

std::vector<std::string> splitCodePoints(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > utf8.size()) len = utf8.size() - i;
    out.emplace_back(utf8.substr(i, len));
    i += len;
  }
  return out;
}

TextLayout layoutText(const TextShaper& shaper, const std::string& text, const TextStyle& style, double maxWidth,
                      int maxLines, TextOverflow overflow, bool softWrap) {
  Breaker br{shaper, style, maxWidth};
  FontMetrics fm = shaper.metrics(style);
  double natural = fm.ascent + fm.descent;
  double lineHeight = style.height > 0 ? style.height * style.fontSize : natural;
  double wrapWidth = softWrap ? maxWidth : kInfinity;

  // Lines with the code point where each starts and where its paragraph ends.
  struct Piece {
    std::string text;
    std::size_t start;
    std::size_t paragraphEnd;
    std::size_t length;  // code points of `text` taken from the source
  };
  std::vector<Piece> lines;
  std::vector<std::string> cps = splitCodePoints(text);
  auto join = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to; ++k) out += cps[k];
    return out;
  };
  std::size_t i = 0;
  for (;;) {
    std::size_t end = i;
    while (end < cps.size() && cps[end] != "\n") ++end;
    std::size_t p = i;
    if (p == end) lines.push_back({"", p, end, 0});
    while (p < end) {
      std::string rest = join(p, end);
      if (br.width(rest) <= wrapWidth) {
        lines.push_back({rest, p, end, end - p});
        break;
      }
      std::size_t cut = p + br.fitCount(cps, p, end, wrapWidth);
      if (cut < end && cps[cut] != " ") {
        std::size_t space = cut;
        while (space > p && cps[space - 1] != " ") --space;
        cut = space > p ? space : wordBreak(cps, p, cut, end);
      }
      std::string kept = trimRight(join(p, cut));
      std::size_t length = splitCodePoints(kept).size();
      lines.push_back({std::move(kept), p, end, length});
      p = cut;
      while (p < end && cps[p] == " ") ++p;
    }
    if (end >= cps.size()) break;
    i = end + 1;
  }

  TextLayout layout;
  layout.style = style;
  layout.lineHeight = lineHeight;
  if (maxLines > 0 && int(lines.size()) > maxLines) {
    layout.didExceedMaxLines = true;
    lines.resize(maxLines);
  }
  if (overflow == TextOverflow::ellipsis && !lines.empty()) {
    Piece& last = lines.back();
    bool cut = layout.didExceedMaxLines || br.width(last.text) > maxWidth;
    if (cut) {
      // The last line takes as much of the rest of its paragraph as fits before the ellipsis.
      std::size_t n = last.paragraphEnd - last.start;
      std::string kept;
      for (;; --n) {
        kept = trimRight(join(last.start, last.start + n));
        if (n == 0 || br.width(kept + kEllipsis) <= maxWidth) break;
      }
      last.text = kept + kEllipsis;
      last.length = splitCodePoints(kept).size();
      layout.didExceedMaxLines = true;
    }
  }
  double widest = 0;
  double top = 0;
  double leading = (lineHeight - natural) / 2;
  for (auto& piece : lines) {
    TextLine line;
    line.width = br.width(piece.text);
    line.text = std::move(piece.text);
    line.top = top;
    line.start = int(piece.start);
    line.end = int(piece.start + piece.length);
    line.baseline = top + leading + fm.ascent;
    widest = std::max(widest, line.width);
    top += lineHeight;
    layout.lines.push_back(std::move(line));
  }
  layout.size = {std::min(widest, maxWidth), top};
  return layout;
}

}  // namespace toolkit
