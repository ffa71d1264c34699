#include "toolkit/widgets/focus.h"

#include "toolkit/widgets/binding.h"

namespace toolkit {

FocusNode::~FocusNode() {
  if (auto* b = WidgetsBinding::maybeInstance()) {
    if (b->focusManager().primaryFocus() == this) b->focusManager().unfocus(this);
  }
}

void FocusNode::requestFocus() { FocusManager::instance().focus(this); }

void FocusNode::unfocus() { FocusManager::instance().unfocus(this); }

FocusManager& FocusManager::instance() { return WidgetsBinding::instance().focusManager(); }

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

bool FocusManager::dispatchKey(const KeyEvent& event) {
  if (primary_ && primary_->onKeyEvent) return primary_->onKeyEvent(event);
  return false;
}

}  // namespace toolkit
