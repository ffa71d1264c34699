#pragma once

#include <vector>

#include "toolkit/rendering/text.h"

namespace toolkit {

// Geometry of positions in a laid-out text, for carets and selections. Positions count code
// points of the source text (TextLine::start/end), as TextEditingController's do.

// The line a caret at `position` sits on: the last line starting at or before it.
int lineOfPosition(const TextLayout& layout, int position);
// Where a caret at `position` stands: x from the layout's left, top and height of its line.
Rect caretRect(const TextShaper& shaper, const TextLayout& layout, int position, double caretWidth);
// One rectangle per line over the glyphs of [start, end); a line break inside the range
// shows as a space's width at the end of its line.
std::vector<Rect> selectionRects(const TextShaper& shaper, const TextLayout& layout, int start, int end);
// The position nearest to `point` (layout coordinates).
int positionAt(const TextShaper& shaper, const TextLayout& layout, Offset point);
// The code point drawn under `point`: on its line, the last one starting at or before it.
int characterAt(const TextShaper& shaper, const TextLayout& layout, Offset point);

}  // namespace toolkit
