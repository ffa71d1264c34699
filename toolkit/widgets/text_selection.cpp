/*
 * Works in code point indexes rather than bytes: wordAt classifies code points with kindOf and
 * widens from the pressed one over neighbours of the same kind, stopping at line breaks.
 * ClickCounter knows nothing of the text and tracks how presses follow one another.
 */
#include "toolkit/widgets/text_selection.h"

#include <algorithm>
#include <vector>

#include "toolkit/rendering/text.h"

namespace toolkit {

namespace {

enum class Kind { word, blank, sign };

Kind kindOf(std::string_view codePoint) {
  const unsigned char c = static_cast<unsigned char>(codePoint.front());
  if (c >= 0x80) return Kind::word;  // letters of other scripts
  if (c == ' ' || c == '\t') return Kind::blank;
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return Kind::word;
  return Kind::sign;
}

}  // namespace

TextSelection wordAt(std::string_view utf8, int position) {
  const std::vector<std::size_t> starts = codePointStarts(utf8);
  // The last entry of starts is the end of the text, so a code point's length is the next start
  // minus its own.
  const int count = int(starts.size()) - 1;
  if (count <= 0) return {};
  // In "ab cd", position 5 becomes 4 and yields {3, 5}.
  int at = std::clamp(position, 0, count - 1);
  auto codePoint = [&](int k) { return utf8.substr(starts[std::size_t(k)], starts[std::size_t(k) + 1] - starts[std::size_t(k)]); };
  // A line break is never part of a word; a press just past a line's end takes its last run.
  if (codePoint(at) == "\n" && at > 0 && position >= at) {
    if (codePoint(at - 1) == "\n") return TextSelection::collapsed(at);
    --at;
  }
  if (codePoint(at) == "\n") return TextSelection::collapsed(at);
  const Kind kind = kindOf(codePoint(at));
  if (kind == Kind::sign) return {at, at + 1};
  int from = at, to = at + 1;
  while (from > 0 && codePoint(from - 1) != "\n" && kindOf(codePoint(from - 1)) == kind) --from;
  while (to < count && codePoint(to) != "\n" && kindOf(codePoint(to)) == kind) ++to;
  return {from, to};
}

int ClickCounter::press(Duration now, Offset at) {
  // Measured from the previous press, not the first: presses at 0, 400 and 800 ms on one spot
  // count 1, 2, 3.
  const bool follows = count_ > 0 && now - last_ <= kDoubleClickTimeout && (at - at_).distance() <= kDoubleClickDistance;
  count_ = follows ? count_ + 1 : 1;
  last_ = now;
  at_ = at;
  return count_;
}

}  // namespace toolkit
