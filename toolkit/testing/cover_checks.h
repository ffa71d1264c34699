// Checks of what lies over what on a screen at rest (read by readScreen): floating buttons over
// the controls of the page beneath them, and modal barriers that leave part of the window
// undimmed. Each finding is a sentence naming the boxes (logical pixels of the window).
#pragma once

#include <string>
#include <vector>

#include "toolkit/rendering/geometry.h"
#include "toolkit/testing/screen_parts.h"

namespace toolkit {

// Whether `a` and `b` share more than a sliver (half a pixel each way): boxes that only touch
// do not overlap.
bool boxesOverlap(const Rect& a, const Rect& b);

// Whether a floating button at `button` covers the control: it hides part of what the control
// shows, or it takes half of the control's hit box or more. A button over an empty stretch of a
// large control (a tile's corner) leaves it to be pressed where it shows itself.
bool coversControl(const Rect& button, const ControlBoxes& control);
// The first of what the control shows that the button hides; none when it hides none.
const ControlBoxes::Shown* firstHidden(const Rect& button, const ControlBoxes& control);

// Every floating button not under a modal barrier that covers a control painted before it and
// not around it (of controls one inside the other, the innermost).
std::vector<std::string> floatingButtonsOverControls(const ScreenParts& screen);

// Every coloured modal barrier that does not cover all of `window`, with the part it leaves.
std::vector<std::string> barriersLeavingWindowUndimmed(const ScreenParts& screen, const Rect& window);

// "x,y w×h" of a box, rounded to whole logical pixels.
std::string describeBox(const Rect& box);

}  // namespace toolkit
