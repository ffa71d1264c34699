#pragma once

#include <functional>
#include <string>

#include "toolkit/foundation/change_notifier.h"

namespace toolkit {

// selectAll, copy, cut and paste are the editing shortcuts (Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V).
enum class LogicalKey { character, enter, backspace, deleteForward, arrowLeft, arrowRight, arrowUp, arrowDown,
                        home, end, tab, escape, selectAll, copy, cut, paste };

struct KeyEvent {
  LogicalKey key = LogicalKey::character;
  std::string text;  // the typed text for `character`
  bool shift = false;
  bool control = false;
};

class FocusManager;

// One focusable place. Notifies when it gains or loses focus.
class FocusNode : public ChangeNotifier {
 public:
  FocusNode() = default;
  ~FocusNode() override;

  bool hasFocus() const { return hasFocus_; }
  void requestFocus();
  void unfocus();
  // Keys reach the focused node first; return true when handled.
  std::function<bool(const KeyEvent&)> onKeyEvent;

 private:
  friend class FocusManager;
  bool hasFocus_ = false;
};

class FocusManager {
 public:
  FocusNode* primaryFocus() const { return primary_; }
  void focus(FocusNode* node);
  void unfocus(FocusNode* node);
  bool dispatchKey(const KeyEvent& event);

  static FocusManager& instance();  // the current binding's

 private:
  FocusNode* primary_ = nullptr;
};

}  // namespace toolkit
