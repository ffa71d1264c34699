/*
 * Tracks which node holds the keyboard focus, offers keys to it first, and turns unhandled Tab and
 * arrow keys into focus moves. Nodes forward their requests to the manager of the current binding,
 * which flips their flags and notifies them. When focus enters a route that covers the old
 * control, that control is kept in returnTo_, and focus goes back to it after the frame in which
 * the covering control disappears.
 */
#include "toolkit/widgets/focus.h"

#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_traversal.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {

bool isActivationKey(const KeyEvent& event) {
  if (event.control) return false;
  return event.key == LogicalKey::enter || (event.key == LogicalKey::character && event.text == " ");
}

// A node may outlive the binding, hence the lookup that can come back empty instead of instance().
FocusNode::~FocusNode() {
  if (auto* b = WidgetsBinding::maybeInstance()) b->focusManager().forget(this);
}

void FocusNode::requestFocus() { FocusManager::instance().focus(this); }

void FocusNode::unfocus() { FocusManager::instance().unfocus(this); }

FocusManager& FocusManager::instance() { return WidgetsBinding::instance().focusManager(); }

// primary_ changes before anyone is notified, so a listener that asks already sees the new holder.
// The old node hears first; null just clears the focus.
void FocusManager::focus(FocusNode* node) {
  if (primary_ == node) return;
  FocusNode* old = primary_;
  primary_ = node;
  if (old) {
    old->hasFocus_ = false;
    old->notifyListeners();
  }
  if (node) {
    node->hasFocus_ = true;
    node->notifyListeners();
  }
}

void FocusManager::unfocus(FocusNode* node) {
  if (primary_ != node || !node) return;
  primary_ = nullptr;
  node->hasFocus_ = false;
  node->notifyListeners();
}

void FocusManager::setKeyboardUsedLast(bool value) {
  if (keyboardUsedLast_ == value) return;
  keyboardUsedLast_ = value;
  // The focused control shows or hides its ring.
  if (primary_) primary_->notifyListeners();
}

bool FocusManager::dispatchKey(const KeyEvent& event) {
  setKeyboardUsedLast(true);
  if (primary_ && primary_->onKeyEvent && primary_->onKeyEvent(event)) return true;
  // Ctrl with Tab or an arrow is not traversal, so it is reported as unhandled.
  if (event.control) return false;
  switch (event.key) {
    case LogicalKey::tab: return moveFocus(event.shift ? TraversalDirection::previous : TraversalDirection::next);
    case LogicalKey::arrowLeft: return moveFocus(TraversalDirection::left);
    case LogicalKey::arrowRight: return moveFocus(TraversalDirection::right);
    case LogicalKey::arrowUp: return moveFocus(TraversalDirection::up);
    case LogicalKey::arrowDown: return moveFocus(TraversalDirection::down);
    default: return false;
  }
}

bool FocusManager::moveFocus(TraversalDirection direction) {
  Element* root = binding_ ? binding_->rootElement() : nullptr;
  if (root == nullptr) return false;
  FocusNode* target = findFocusTarget(*root, primary_, direction);
  if (target == nullptr) return false;
  // Only a holder that the keyboard can no longer reach, such as one under a dialog, is worth
  // returning to. A move within the same route passes null and leaves returnTo_ as it was.
  FocusNode* below = primary_ && primary_->context() && !isReachable(*primary_->context()) ? primary_ : nullptr;
  enterFrom(below, target);
  if (Element* at = target->context()) showOnScreen(*at);
  return true;
}

void FocusManager::enterFrom(FocusNode* below, FocusNode* node) {
  if (below != nullptr && below != node) returnTo_ = below;
  focus(node);
}

// Clears both pointers the manager may hold to the node, which would otherwise dangle once it is
// destroyed.
void FocusManager::forget(FocusNode* node) {
  if (returnTo_ == node) returnTo_ = nullptr;
  unfocus(node);
}

// The flag keeps several controls going in one frame from scheduling several returns.
void FocusManager::focusedControlGone() {
  if (returnTo_ == nullptr || returnScheduled_ || binding_ == nullptr) return;
  // Once the frame that takes the route away is over, the tree is whole again.
  returnScheduled_ = true;
  binding_->addPostFrameCallback([this](Duration) { returnFocus(); });
  binding_->scheduleFrame();
}

void FocusManager::returnFocus() {
  returnScheduled_ = false;
  FocusNode* back = returnTo_;
  if (back == nullptr) return;
  const bool focusShown = primary_ && primary_->context() && isReachable(*primary_->context());
  if (focusShown) {
    returnTo_ = nullptr;  // the focus went on elsewhere
    return;
  }
  // Still covered or detached: returnTo_ is kept, so the next focused control to go away tries
  // again.
  if (!back->context() || !isReachable(*back->context())) return;
  returnTo_ = nullptr;
  focus(back);
}

}  // namespace toolkit
