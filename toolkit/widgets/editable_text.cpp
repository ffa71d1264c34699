/*
 * Edits a text from key presses and taps, and redraws it with its selection and blinking caret.
 * The state hooks handleKey into the focus node and listens to the controller, so an edit runs
 * from the key to the controller, from there to a listener and setState, and build then hands the
 * new text and selection to the render box. Taps go the other way, from a screen position through
 * the laid-out box to a caret position. Listeners are tied to the exact controller and node
 * recorded by attach, so detach has to come before either is swapped or dropped.
 */
#include "toolkit/widgets/editable_text.h"

#include "toolkit/rendering/text.h"
#include "toolkit/rendering/text_positions.h"
#include "toolkit/widgets/focusable.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/mouse_region.h"
#include "toolkit/widgets/text_clipboard.h"

namespace toolkit {

namespace {

class EditableBox : public RenderWidget<RenderEditable> {
 public:
  EditableBox(std::string text, TextStyle style, int maxLines, TextSelection selection, bool focused, bool caret,
              Color caretColor, std::optional<Color> selectionColor)
      : text(std::move(text)),
        style(std::move(style)),
        maxLines(maxLines),
        selection(selection),
        focused(focused),
        caret(caret),
        caretColor(caretColor),
        selectionColor(selectionColor) {}
  void configure(RenderEditable& r) const override {
    r.text = text;
    r.style = style;
    r.maxLines = maxLines;
    r.selectionBase = selection.base;
    r.selectionExtent = selection.extent;
    r.showSelection = focused;
    r.showCaret = caret;
    r.caretColor = caretColor;
    if (selectionColor) r.selectionColor = *selectionColor;
  }
  std::string text;
  TextStyle style;
  int maxLines;
  TextSelection selection;
  bool focused, caret;
  Color caretColor;
  std::optional<Color> selectionColor;
};

// Depth-first search, needed because the state's own render object may be one of the wrappers that
// build puts around the text box. The first match wins, and a null box gives null.
RenderEditable* findEditable(RenderBox* box) {
  if (!box) return nullptr;
  if (auto* e = dynamic_cast<RenderEditable*>(box)) return e;
  for (RenderBox* c : box->children()) {
    if (auto* e = findEditable(c)) return e;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<StateBase> EditableText::createState() const { return std::make_unique<EditableTextState>(); }

// Both fallbacks are made even when the options bring their own, so that controller() and
// focusNode() still have something to return if a later widget leaves them out.
void EditableTextState::initState() {
  ownController_ = std::make_unique<TextEditingController>();
  ownFocus_ = std::make_unique<FocusNode>();
  attach();
  if (widget().options.autofocus) focusNode().requestFocus();
}

// The options are already the new ones here, so detach works from the pointers attach stored and
// not from controller() or focusNode().
void EditableTextState::didUpdateWidget(const EditableText&) {
  detach();
  attach();
}

// The listeners go before the focus does: unfocus notifies the node's listeners, and ours would
// call setState on a state being disposed.
void EditableTextState::dispose() {
  blink_.cancel();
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
  controllerListener_ = listenedController_->addListener([this] {
    // Typing or moving the caret keeps it solid for a full interval; without focus there is no
    // caret to blink.
    if (focusNode().hasFocus()) restartBlink();
    setState();
  });
  focusListener_ = listenedFocus_->addListener([this] {
    if (focusNode().hasFocus()) {
      restartBlink();
    } else {
      blink_.cancel();
      caretVisible_ = false;
    }
    setState();
  });
  listenedFocus_->onKeyEvent = [this](const KeyEvent& e) { return handleKey(e); };
  // A node that already has focus when it is attached sends no notification, so the blinking is
  // started here. A running timer is left alone, or each rebuild by the parent would reset its
  // phase.
  if (listenedFocus_->hasFocus() && !blink_.isActive()) restartBlink();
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

void EditableTextState::restartBlink() {
  blink_.cancel();
  caretVisible_ = true;
  blink_ = Timer::periodic(kCaretBlinkInterval, [this] { setState([this] { caretVisible_ = !caretVisible_; }); });
}

// Null until the box is mounted and laid out, since text positions need a layout. Callers have to
// check for it.
RenderEditable* EditableTextState::renderEditable() const {
  if (!mounted()) return nullptr;
  RenderEditable* r = findEditable(context().renderObject());
  return r && r->hasSize() ? r : nullptr;
}

void EditableTextState::tapAt(Offset globalPosition) {
  focusNode().requestFocus();
  if (RenderEditable* r = renderEditable()) {
    // Global to local: a tap at x 130 on a box whose origin is at x 100 asks for the position at
    // 30.
    int at = r->positionAt(globalPosition - r->localToGlobal());
    controller().setSelection(TextSelection::collapsed(at));
  }
  // Tapping a field that already has focus brings no focus notification, so the caret is made
  // solid here too.
  restartBlink();
}

// Unlike handleKey, this reports through onChanged even if the text is the same as before.
void EditableTextState::replaceText(const std::string& text) {
  if (widget().options.readOnly || !widget().options.enabled) return;
  controller().setText(text);
  if (widget().options.onChanged) widget().options.onChanged(controller().text());
}

void EditableTextState::submit() {
  if (widget().options.onSubmitted) widget().options.onSubmitted(controller().text());
}

// True means the key is used up. False lets FocusManager::dispatchKey go on, which is how Tab and,
// in a single-line field, the up and down arrows move focus.
bool EditableTextState::handleKey(const KeyEvent& e) {
  const auto& o = widget().options;
  if (!o.enabled) return false;
  TextEditingController& c = controller();
  // Compared at the end, so that keys which only move the caret or select do not call onChanged.
  std::string before = c.text();
  // Null for a single-line field or before layout. Up and Down are then not handled, and Home and
  // End go to the ends of the whole text instead of the line.
  RenderEditable* box = o.maxLines != 1 ? renderEditable() : nullptr;
  // Dereferences box, so it may be called only after box was checked. A layout without lines falls
  // back to the ends of the text.
  auto lineEdge = [&](bool end) {
    const TextLayout& layout = box->textLayout();
    if (layout.lines.empty()) return end ? c.length() : 0;
    const TextLine& line = layout.lines[std::size_t(lineOfPosition(layout, c.selection().extent))];
    return end ? line.end : line.start;
  };
  // Shift keeps the base and moves the extent: with base 3 and extent 5, moving to 9 selects 3 to
  // 9, while without Shift the caret collapses at 9.
  auto moveTo = [&](int at) {
    c.setSelection(e.shift ? TextSelection{c.selection().base, at} : TextSelection::collapsed(at));
  };
  switch (e.key) {
    case LogicalKey::character:
      if (o.readOnly) return false;
      c.insert(e.text);
      break;
    case LogicalKey::enter:
      // Submitting is tested before readOnly, so a read-only field still submits. Shift makes no
      // difference when maxLines is 1.
      if (o.maxLines == 1 || (o.enterSubmits && !e.shift)) {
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
    case LogicalKey::arrowUp:
    case LogicalKey::arrowDown:
      if (!box) return false;
      moveTo(box->positionOnAdjacentLine(e.key == LogicalKey::arrowUp ? -1 : 1));
      break;
    case LogicalKey::home:
      if (box && !e.control) {
        moveTo(lineEdge(false));
      } else {
        c.moveToStart(e.shift);
      }
      break;
    case LogicalKey::end:
      if (box && !e.control) {
        moveTo(lineEdge(true));
      } else {
        c.moveToEnd(e.shift);
      }
      break;
    case LogicalKey::selectAll: c.selectAll(); break;
    case LogicalKey::copy:
    case LogicalKey::cut:
      // A hidden text never leaves its field.
      if (o.obscureText || c.selection().isCollapsed()) return true;
      TextClipboard::current().write(c.selectedText());
      // On a read-only field, cut stops after the copy.
      if (e.key == LogicalKey::cut && !o.readOnly) c.insert("");
      break;
    case LogicalKey::paste: {
      if (o.readOnly) return false;
      std::string text = TextClipboard::current().read();
      // A single-line field joins pasted lines: "a\r\nb" goes in as "ab".
      if (o.maxLines == 1) std::erase_if(text, [](char ch) { return ch == '\n' || ch == '\r'; });
      c.insert(text);
      break;
    }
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
    // One bullet for a code point, not for a byte: "né" is three bytes in UTF-8 but shows two
    // bullets.
    for (std::size_t i = 0, n = splitCodePoints(shown).size(); i < n; ++i) dots += "\u2022";
    shown = dots;
  }
  bool focused = focusNode().hasFocus();
  bool enabled = o.enabled;
  auto box = EditableBox(shown, style, o.maxLines, controller().selection(), focused && enabled,
                         focused && enabled && caretVisible_, o.caretColor.value_or(style.color), o.selectionColor);
  // A focus stop for Tab; its field shows the focus (the caret, the field's border).
  return Focus({.node = &focusNode(),
                .canFocus = enabled,
                .child = MouseRegion({.cursor = enabled ? MouseCursor::text : MouseCursor::basic,
                                      .child = GestureDetector(
                                          {.onTapUp = enabled ? std::function<void(Offset)>([this](Offset at) { tapAt(at); }) : nullptr,
                                           .behavior = HitTestBehavior::opaque,
                                           .child = box})})});
}

}  // namespace toolkit
