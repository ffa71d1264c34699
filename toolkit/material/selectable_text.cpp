/*
 * Shows read-only text and keeps a selection over it, counted in code points. Presses, drags, keys
 * and the menu work out a selection, which passes through select(): it clamps both ends, asks for
 * the focus and rebuilds. build() then hands the selection to the render paragraph, and the
 * pointer handlers look that same paragraph up again to turn screen positions into text positions.
 * A drag depends on the press before it, which leaves behind either a start position or a
 * double-clicked word.
 */
#include "toolkit/material/selectable_text.h"

#include "toolkit/material/material_localizations.h"
#include "toolkit/material/menus.h"
#include "toolkit/material/theme.h"
#include "toolkit/rendering/render_selectable_paragraph.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/mouse_region.h"
#include "toolkit/widgets/text_clipboard.h"

namespace toolkit {

namespace {

// A mouse selects from the first pixels it moves; a finger's slop would swallow short drags.
constexpr double kSelectionDragSlop = 2;

class SelectableParagraph : public RenderWidget<RenderSelectableParagraph> {
 public:
  SelectableParagraph(std::string text, TextStyle style, TextSelection selection, Color selectionColor)
      : text(std::move(text)), style(std::move(style)), selection(selection), selectionColor(selectionColor) {}
  void configure(RenderSelectableParagraph& r) const override {
    r.text = text;
    r.style = style;
    // start() and end() are passed, not base and extent: a drag towards the beginning leaves base
    // behind extent, and the render object takes the range in order.
    r.selectionStart = selection.start();
    r.selectionEnd = selection.end();
    r.selectionColor = selectionColor;
  }
  std::string text;
  TextStyle style;
  TextSelection selection;
  Color selectionColor;
};

// Depth first, and the first match wins. The state's own render object belongs to the outermost
// widget it builds, so the paragraph has to be searched for below it.
RenderSelectableParagraph* findParagraph(RenderBox* box) {
  if (!box) return nullptr;
  if (auto* p = dynamic_cast<RenderSelectableParagraph*>(box)) return p;
  for (RenderBox* c : box->children()) {
    if (auto* p = findParagraph(c)) return p;
  }
  return nullptr;
}

// codePointStarts ends with one extra entry, the byte length of the text, hence the minus one. Two
// code points of 1 and 2 bytes give 0, 1, 3 and so a count of 2.
int codePointCount(const std::string& text) { return int(codePointStarts(text).size()) - 1; }

}  // namespace

std::unique_ptr<StateBase> SelectableText::createState() const { return std::make_unique<SelectableTextState>(); }

void SelectableTextState::initState() {
  focus_.onKeyEvent = [this](const KeyEvent& e) { return handleKey(e); };
  // One selection is shown at a time: the text that lost the focus lets go of its own.
  focusListener_ = focus_.addListener([this] {
    // Only the loss of the focus is handled here. On gaining it, select() sets the selection
    // itself.
    if (!focus_.hasFocus()) setState([this] { selection_ = {}; });
  });
}

void SelectableTextState::didUpdateWidget(const SelectableText& old) {
  if (old.text == widget().text) return;
  const int length = codePointCount(widget().text);
  // The selection is kept across a text change as far as it still fits: 3 to 8 in a new text of 5
  // code points becomes 3 to 5.
  selection_ = {std::min(selection_.base, length), std::min(selection_.extent, length)};
}

void SelectableTextState::dispose() {
  // The listener goes first; otherwise unfocus() could call setState on a state that is being torn
  // down.
  focus_.removeListener(focusListener_);
  if (focus_.hasFocus()) focus_.unfocus();
}

std::string SelectableTextState::selectedText() const {
  const std::string& text = widget().text;
  const std::vector<std::size_t> starts = codePointStarts(text);
  // Turns a code point index into the byte offset that substr needs. The clamp keeps a stale index
  // inside the table, whose last entry is the end of the text.
  const auto at = [&](int k) { return starts[std::size_t(std::clamp(k, 0, int(starts.size()) - 1))]; };
  return text.substr(at(selection_.start()), at(selection_.end()) - at(selection_.start()));
}

void SelectableTextState::select(TextSelection selection) {
  const int length = codePointCount(widget().text);
  selection.base = std::clamp(selection.base, 0, length);
  selection.extent = std::clamp(selection.extent, 0, length);
  // build() highlights a selection only while the field has the focus, so one set from code has to
  // ask for it too.
  if (!focus_.hasFocus()) focus_.requestFocus();
  setState([&] { selection_ = selection; });
}

void SelectableTextState::selectAll() { select({0, codePointCount(widget().text)}); }

void SelectableTextState::copySelection() {
  // With nothing selected the clipboard keeps what it had, rather than being overwritten with an
  // empty string.
  if (!selection_.isCollapsed()) TextClipboard::current().write(selectedText());
}

bool SelectableTextState::handleKey(const KeyEvent& e) {
  switch (e.key) {
    case LogicalKey::selectAll: selectAll(); return true;
    // Counts as handled even when nothing was selected and nothing was copied.
    case LogicalKey::copy: copySelection(); return true;
    default: return false;  // Tab, Escape and the rest go on
  }
}

RenderSelectableParagraph* SelectableTextState::paragraph() const {
  if (!mounted()) return nullptr;
  RenderSelectableParagraph* p = findParagraph(context().renderObject());
  // A paragraph without a size has not been laid out yet, so positions cannot be looked up in it.
  // Callers take nullptr as a reason to do nothing.
  return p && p->hasSize() ? p : nullptr;
}

void SelectableTextState::pressAt(Offset globalPosition) {
  RenderSelectableParagraph* p = paragraph();
  if (!p) return;
  const Offset local = globalPosition - p->localToGlobal();
  const int clicks = clicks_.press(WidgetsBinding::instance().now(), globalPosition);
  // A third click in a row also lands here and takes the word again.
  if (clicks >= 2) {
    const TextSelection word = wordAt(widget().text, p->characterAt(local));
    anchorWord_ = word;
    select(word);
    return;
  }
  // Forgets the word of an earlier double click; otherwise the next drag would still go word by
  // word.
  anchorWord_.reset();
  anchor_ = p->positionAt(local);
  select(TextSelection::collapsed(anchor_));
}

void SelectableTextState::dragTo(Offset globalPosition) {
  RenderSelectableParagraph* p = paragraph();
  if (!p) return;
  const Offset local = globalPosition - p->localToGlobal();
  if (!anchorWord_) {
    // The pressed position stays as base while extent follows the pointer, so the drag can cross
    // over it in either direction.
    select({anchor_, p->positionAt(local)});
    return;
  }
  // Word by word from the double-clicked one, whichever way the drag goes.
  const TextSelection word = wordAt(widget().text, p->characterAt(local));
  // The double-clicked word stays selected whole on both sides. With that word at 6 to 11,
  // dragging back to a word at 0 to 5 selects from 11 to 0, and dragging on to one at 12 to 15
  // selects from 6 to 15.
  if (word.start() < anchorWord_->start()) {
    select({anchorWord_->end(), word.start()});
  } else {
    select({anchorWord_->start(), std::max(word.end(), anchorWord_->end())});
  }
}

void SelectableTextState::openMenu(Offset globalPosition) {
  // A right click leaves the selection as it is, but the focus is needed for it to be visible
  // while choosing Copy.
  if (!focus_.hasFocus()) focus_.requestFocus();
  const MaterialLocalizations& texts = MaterialLocalizations::of(context());
  const bool canCopy = !selection_.isCollapsed();
  TextStyle copyStyle = DefaultTextStyle::of(context());
  // The label is dimmed by hand to match the disabled entry; the flag that disables it is passed
  // with the item below.
  if (!canCopy) copyStyle.color = Theme::of(context()).colorScheme.onSurface.withOpacity(0.38);
  std::vector<MenuItem<MenuChoice>> items{
      {MenuChoice::copy, Text(texts.copyButtonLabel, {.style = copyStyle, .key = Key("selectable-text-copy")}), canCopy},
      {MenuChoice::selectAll, Text(texts.selectAllButtonLabel, {.key = Key("selectable-text-select-all")})},
  };
  // The menu may outlive this state, so the lifetime token is checked before self is touched.
  // Everything the coroutine needs comes in as parameters, which its frame keeps; captures would
  // die with the temporary lambda at the first suspension. A menu closed without a choice does
  // nothing.
  unawaited([](SelectableTextState* self, LifetimeToken alive, Future<std::optional<MenuChoice>> chosen) -> Future<void> {
    const std::optional<MenuChoice> choice = co_await chosen;
    if (!alive.alive() || !choice) co_return;
    if (*choice == MenuChoice::copy) self->copySelection();
    if (*choice == MenuChoice::selectAll) self->selectAll();
  }(this, lifetime(), showMenuAt<MenuChoice>(context(), globalPosition, std::move(items))));
}

WidgetRef SelectableTextState::build(BuildContext& context) {
  const SelectableText& w = widget();
  TextStyle style = w.style.value_or(DefaultTextStyle::of(context));
  if (w.monospace) style.fontFamily = Theme::of(context).monospaceFontFamily;
  const Color selectionColor = Theme::of(context).colorScheme.primary.withOpacity(0.4);
  // selection_ may hold a range while the focus is elsewhere; an empty one is drawn then.
  const TextSelection shown = focus_.hasFocus() ? selection_ : TextSelection{};
  return MouseRegion(
      {.cursor = MouseCursor::text,
       .child = GestureDetector({.onDragStart = [this](const DragDetails& d) { dragTo(d.globalPosition); },
                                 .onDragUpdate = [this](const DragDetails& d) { dragTo(d.globalPosition); },
                                 .onPointerDown = [this](Offset at) { pressAt(at); },
                                 .onSecondaryTapUp = [this](Offset at) { openMenu(at); },
                                 .dragSlop = kSelectionDragSlop,
                                 .behavior = HitTestBehavior::opaque,
                                 .child = SelectableParagraph(w.text, style, shown, selectionColor)})});
}

}  // namespace toolkit
