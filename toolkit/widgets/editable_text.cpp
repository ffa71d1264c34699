#include "toolkit/widgets/editable_text.h"

#include "toolkit/rendering/text.h"
#include "toolkit/widgets/gesture_detector.h"

namespace toolkit {

std::unique_ptr<StateBase> EditableText::createState() const { return std::make_unique<EditableTextState>(); }

void EditableTextState::initState() {
  ownController_ = std::make_unique<TextEditingController>();
  ownFocus_ = std::make_unique<FocusNode>();
  attach();
  if (widget().options.autofocus) focusNode().requestFocus();
}

void EditableTextState::didUpdateWidget(const EditableText&) {
  detach();
  attach();
}

void EditableTextState::dispose() {
  detach();
  if (focusNode().hasFocus()) focusNode().unfocus();
}

TextEditingController& EditableTextState::controller() const {
  return widget().options.controller ? *widget().options.controller : *ownController_;
}

FocusNode& EditableTextState::focusNode() const {
  return widget().options.focusNode ? *widget().options.focusNode : *ownFocus_;
}

void EditableTextState::attach() {
  listenedController_ = &controller();
  listenedFocus_ = &focusNode();
  controllerListener_ = listenedController_->addListener([this] { setState(); });
  focusListener_ = listenedFocus_->addListener([this] { setState(); });
  listenedFocus_->onKeyEvent = [this](const KeyEvent& e) { return handleKey(e); };
}

void EditableTextState::detach() {
  if (listenedController_) listenedController_->removeListener(controllerListener_);
  if (listenedFocus_) {
    listenedFocus_->removeListener(focusListener_);
    listenedFocus_->onKeyEvent = nullptr;
  }
  listenedController_ = nullptr;
  listenedFocus_ = nullptr;
}

void EditableTextState::replaceText(const std::string& text) {
  if (widget().options.readOnly || !widget().options.enabled) return;
  controller().setText(text);
  if (widget().options.onChanged) widget().options.onChanged(controller().text());
}

void EditableTextState::submit() {
  if (widget().options.onSubmitted) widget().options.onSubmitted(controller().text());
}

bool EditableTextState::handleKey(const KeyEvent& e) {
  const auto& o = widget().options;
  if (!o.enabled) return false;
  TextEditingController& c = controller();
  std::string before = c.text();
  switch (e.key) {
    case LogicalKey::character:
      if (o.readOnly) return false;
      c.insert(e.text);
      break;
    case LogicalKey::enter:
      if (o.maxLines == 1) {
        submit();
        return true;
      }
      if (o.readOnly) return false;
      c.insert("\n");
      break;
    case LogicalKey::backspace:
      if (o.readOnly) return false;
      c.deleteBackward();
      break;
    case LogicalKey::deleteForward:
      if (o.readOnly) return false;
      c.deleteForward();
      break;
    case LogicalKey::arrowLeft: c.moveCaret(-1, e.shift); break;
    case LogicalKey::arrowRight: c.moveCaret(1, e.shift); break;
    case LogicalKey::home: c.moveToStart(e.shift); break;
    case LogicalKey::end: c.moveToEnd(e.shift); break;
    case LogicalKey::selectAll: c.selectAll(); break;
    default: return false;
  }
  if (c.text() != before && o.onChanged) o.onChanged(c.text());
  return true;
}

WidgetRef EditableTextState::build(BuildContext& context) {
  const auto& o = widget().options;
  TextStyle style = o.style ? *o.style : DefaultTextStyle::of(context);
  std::string shown = controller().text();
  if (o.obscureText) {
    std::string dots;
    for (std::size_t i = 0, n = splitCodePoints(shown).size(); i < n; ++i) dots += "\u2022";
    shown = dots;
  }
  FocusNode* focus = &focusNode();
  bool enabled = o.enabled;
  return GestureDetector({.onTap = enabled ? std::function<void()>([focus] { focus->requestFocus(); }) : nullptr,
                          .behavior = HitTestBehavior::opaque,
                          // As wide as allowed, like a field.
                          .child = ConstrainedBox(BoxConstraints{kInfinity, kInfinity, 0, kInfinity},
                                                  RawText(shown, style, TextOptions{.maxLines = o.maxLines, .softWrap = o.maxLines != 1}))});
}

}  // namespace toolkit
