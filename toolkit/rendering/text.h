#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/rendering/painting.h"

namespace toolkit {

enum class TextAlign { left, center, right, start, end };
enum class TextOverflow { clip, ellipsis, visible };

struct TextStyle {
  Color color = Color(0xFF000000);
  double fontSize = 14;
  int fontWeight = 400;  // 100..900
  double height = 0;     // line height as a multiple of the font size; 0: the font's own
  double letterSpacing = 0;
  std::string fontFamily;
  bool italic = false;
  bool operator==(const TextStyle&) const = default;
};

struct FontMetrics {
  double ascent = 0;
  double descent = 0;
};

// Measures text in the platform's fonts. Line breaking and ellipsis are done by layoutText on
// top of these measurements, so every platform lays text out the same way.
class TextShaper {
 public:
  virtual ~TextShaper() = default;
  virtual double measure(std::string_view utf8, const TextStyle& style) const = 0;
  virtual FontMetrics metrics(const TextStyle& style) const = 0;
  // Where a caret stands before each code point of `utf8` and after the last one, measured
  // along the text as one line from its start: one more offset than code points, the first 0,
  // never decreasing. Shapers shape the text once for it; this default adds up the code points'
  // own widths.
  virtual std::vector<double> caretOffsets(std::string_view utf8, const TextStyle& style) const;

  static const TextShaper& current();
  static void setCurrent(const TextShaper* shaper);  // nullptr: the built-in approximate shaper
  // Changes whenever measurements may have changed (another shaper, fonts added): a layout
  // kept from an earlier generation is made again.
  static std::uint64_t generation();
  static void measurementsChanged();
};

struct TextLine {
  std::string text;
  double left = 0;  // from the layout's left (alignment)
  double width = 0;
  double top = 0;
  double baseline = 0;  // from the layout's top
  // Code points of the source text shown on this line: [start, end). Trimmed spaces at a
  // soft break and the '\n' of a hard one lie between a line's end and the next one's start.
  int start = 0;
  int end = 0;
  bool operator==(const TextLine&) const = default;
};

struct TextLayout {
  std::vector<TextLine> lines;
  Size size;
  double lineHeight = 0;
  bool didExceedMaxLines = false;
  TextStyle style;
  TextAlign align = TextAlign::left;
  bool operator==(const TextLayout&) const = default;
};

inline constexpr const char* kEllipsis = "\u2026";

// Where the layout's lines lie as placed (layout coordinates): its size, widened to each line at
// the left it was given, which alignment in a box wider than the text moves past that size.
Rect placedBounds(const TextLayout& layout);

// Breaks at spaces (or inside a word too long for a line) within `maxWidth`; keeps at most
// `maxLines` lines (0: any), ending the last kept one in an ellipsis when text was cut and
// `overflow` is ellipsis. Explicit '\n' starts a new line.
TextLayout layoutText(const TextShaper& shaper, const std::string& text, const TextStyle& style, double maxWidth,
                      int maxLines = 0, TextOverflow overflow = TextOverflow::clip, bool softWrap = true);

// The lines of `layout` that reach into [top, bottom) (layout coordinates): a box that shows
// part of a long text draws only those.
TextLayout linesWithin(const TextLayout& layout, double top, double bottom);

// The layout of one text box, made again only when its text, style, width or limits changed
// (or the shaper's measurements did); a change of colour alone is taken over without shaping.
class TextLayoutMemo {
 public:
  // True when the text was laid out afresh.
  bool update(const TextShaper& shaper, const std::string& text, const TextStyle& style, double maxWidth,
              int maxLines = 0, TextOverflow overflow = TextOverflow::clip, bool softWrap = true);
  TextLayout& layout() { return layout_; }
  const TextLayout& layout() const { return layout_; }

 private:
  struct Inputs {
    const TextShaper* shaper = nullptr;
    std::uint64_t generation = 0;
    TextStyle style;  // its colour is not compared
    double maxWidth = 0;
    int maxLines = 0;
    TextOverflow overflow = TextOverflow::clip;
    bool softWrap = true;
    bool operator==(const Inputs&) const = default;
  };
  std::optional<Inputs> inputs_;
  std::string text_;
  TextLayout layout_;
};

// UTF-8 helpers.
std::vector<std::string> splitCodePoints(std::string_view utf8);
// Byte offsets where each code point starts, then the text's size: one more than code points.
std::vector<std::size_t> codePointStarts(std::string_view utf8);

}  // namespace toolkit
