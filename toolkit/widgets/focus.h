#pragma once

#include <functional>
#include <string>

#include "toolkit/foundation/change_notifier.h"

namespace toolkit {

class Element;
class WidgetsBinding;

// selectAll, copy, cut and paste are the editing shortcuts (Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V).
enum class LogicalKey { character, enter, backspace, deleteForward, arrowLeft, arrowRight, arrowUp, arrowDown,
                        home, end, tab, escape, selectAll, copy, cut, paste };

struct KeyEvent {
  LogicalKey key = LogicalKey::character;
  std::string text;  // the typed text for `character`
  bool shift = false;
  bool control = false;
};

// Enter, or Space (typed as a blank): what presses a focused control.
bool isActivationKey(const KeyEvent& event);

class FocusManager;

// One focusable place. Notifies when it gains or loses focus, and when the focus highlight of
// its focus is switched on or off.
class FocusNode : public ChangeNotifier {
 public:
  FocusNode() = default;
  ~FocusNode() override;

  bool hasFocus() const { return hasFocus_; }
  void requestFocus();
  void unfocus();
  // Keys reach the focused node first; return true when handled.
  std::function<bool(const KeyEvent&)> onKeyEvent;

  // Where the node stands in the tree: set by the Focus widget that shows it. A node without
  // one takes keys but is never reached by Tab or the arrow keys.
  Element* context() const { return context_; }
  // Whether Tab and the arrow keys may move focus here (an enabled control).
  bool canTraverse() const { return context_ != nullptr && traversable_; }

 private:
  friend class FocusManager;
  friend class FocusState;
  bool hasFocus_ = false;
  Element* context_ = nullptr;
  bool traversable_ = true;
};

// What the keyboard asks of the focus: the next or previous stop (Tab, Shift+Tab), or the
// neighbour in a direction inside an arrow-key group.
enum class TraversalDirection { next, previous, left, right, up, down };

// Keyboard focus of one binding. The focus ring is shown only while the keyboard was used last:
// a pointer press hides it (as on Windows), the next key shows it again.
class FocusManager {
 public:
  explicit FocusManager(WidgetsBinding* binding = nullptr) : binding_(binding) {}

  FocusNode* primaryFocus() const { return primary_; }
  void focus(FocusNode* node);
  void unfocus(FocusNode* node);
  // The focused node first; then Tab and Shift+Tab move through the stops and the arrow keys
  // inside an arrow-key group. Other keys nobody took return false.
  bool dispatchKey(const KeyEvent& event);
  // Moves focus as the keyboard would and scrolls the new focus into view; false when there is
  // nowhere to go.
  bool moveFocus(TraversalDirection direction);

  // Focus into a route above the focused control (a dialog, a menu): when the focused control
  // there goes away with its route, focus goes back to the control below, as on Windows.
  void enterFrom(FocusNode* below, FocusNode* node);
  // By a Focus widget that goes while its node has focus.
  void focusedControlGone();
  // By a node as it is destroyed.
  void forget(FocusNode* node);

  // Whether a focused control draws its ring now.
  bool highlightsFocus() const { return keyboardUsedLast_; }
  void notePointerDown() { setKeyboardUsedLast(false); }

  static FocusManager& instance();  // the current binding's

 private:
  void setKeyboardUsedLast(bool value);
  void returnFocus();

  WidgetsBinding* binding_;
  FocusNode* primary_ = nullptr;
  FocusNode* returnTo_ = nullptr;
  bool returnScheduled_ = false;
  bool keyboardUsedLast_ = false;
};

}  // namespace toolkit
