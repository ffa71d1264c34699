// What a desktop user's clicks select in a text: a double click takes the word under it.
#pragma once

#include <string_view>

#include "toolkit/async/event_loop.h"
#include "toolkit/rendering/geometry.h"
#include "toolkit/widgets/text_editing.h"

namespace toolkit {

// Presses this close in time and place count as one double click.
inline constexpr Duration kDoubleClickTimeout{500};
inline constexpr double kDoubleClickDistance = 4;

// The run of text around code point `position` that a double click selects: letters and digits
// of any script (with '_'), or blanks, or a single other sign. A position at the end of the
// text takes the run before it.
TextSelection wordAt(std::string_view utf8, int position);

// Counts the presses of a click: 1 for a single, 2 for a double click, and so on.
class ClickCounter {
 public:
  int press(Duration now, Offset at);
  void reset() { count_ = 0; }

 private:
  int count_ = 0;
  Duration last_{0};
  Offset at_;
};

}  // namespace toolkit
