// Where the keyboard moves focus: Tab and Shift+Tab go through the focus stops in tree order
// (wrapping around), the arrow keys to the nearest member of the same group in that direction.
// Only what the keyboard can reach counts: the top route of a navigator, the shown tab.
#pragma once

#include "toolkit/widgets/focus.h"

namespace toolkit {

class Element;

// Whether each parent on the way up to the root lets the keyboard into `element`.
bool isReachable(const Element& element);

// The node the keyboard moves to from `from` (none: from no stop, so Tab starts at the first and
// Shift+Tab at the last), or none when there is nowhere to go. The groups of the node returned
// remember it as their last focused member.
FocusNode* findFocusTarget(Element& root, const FocusNode* from, TraversalDirection direction);

}  // namespace toolkit
