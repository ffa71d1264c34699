/*
 * Holds the text and selection of an editable field and applies edits to them. Positions count
 * code points, so edits split the UTF-8 text, work on indexes and join the pieces again. Changes
 * end in setValue, which stores the new value and notifies listeners only if it differs.
 */
#include "toolkit/widgets/text_editing.h"

#include <algorithm>
#include <vector>

#include "toolkit/rendering/text.h"

namespace toolkit {

namespace {
std::string joinRange(const std::vector<std::string>& cps, int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += cps[std::size_t(i)];
  return out;
}
}  // namespace

TextEditingController::TextEditingController(std::string text) {
  value_.text = std::move(text);
  value_.selection = TextSelection::collapsed(length());
}

int TextEditingController::length() const { return int(splitCodePoints(value_.text).size()); }

void TextEditingController::setText(std::string text) {
  TextEditingValue v{std::move(text), {}};
  v.selection = TextSelection::collapsed(int(splitCodePoints(v.text).size()));
  setValue(std::move(v));
}

void TextEditingController::setSelection(TextSelection selection) {
  TextEditingValue v = value_;
  int n = length();
  // Both ends are clamped separately, which keeps the direction of a selection whose base lies
  // after its extent.
  v.selection = {std::clamp(selection.base, 0, n), std::clamp(selection.extent, 0, n)};
  setValue(std::move(v));
}

void TextEditingController::setValue(TextEditingValue value) {
  if (value == value_) return;
  value_ = std::move(value);
  notifyListeners();
}

std::string TextEditingController::selectedText() const {
  auto cps = splitCodePoints(value_.text);
  return joinRange(cps, selection().start(), selection().end());
}

void TextEditingController::replaceSelection(std::string_view with) {
  auto cps = splitCodePoints(value_.text);
  int s = std::clamp(selection().start(), 0, int(cps.size()));
  int e = std::clamp(selection().end(), 0, int(cps.size()));
  // With "hello" and selection 1 to 3, inserting "X" joins "h", "X" and "lo", and the caret lands
  // at 1 + 1 = 2.
  std::string text = joinRange(cps, 0, s) + std::string(with) + joinRange(cps, e, int(cps.size()));
  int caret = s + int(splitCodePoints(with).size());
  setValue({std::move(text), TextSelection::collapsed(caret)});
}

void TextEditingController::insert(std::string_view text) { replaceSelection(text); }

void TextEditingController::deleteBackward() {
  if (selection().isCollapsed()) {
    if (selection().start() == 0) return;
    // Selects the code point before the caret, for replaceSelection to remove. The field is set
    // directly, so listeners hear one change for the deletion and none for this temporary
    // selection.
    value_.selection = {selection().start() - 1, selection().start()};
  }
  replaceSelection("");
}

void TextEditingController::deleteForward() {
  if (selection().isCollapsed()) {
    if (selection().end() >= length()) return;
    value_.selection = {selection().start(), selection().start() + 1};
  }
  replaceSelection("");
}

void TextEditingController::moveCaret(int by, bool extend) {
  int n = length();
  int at;
  if (!extend && !selection().isCollapsed()) {
    // Without extending, a move first collapses the selection to its edge on that side, whatever
    // the distance: from 2 to 5, a step of -1 lands on 2, not 1.
    at = by < 0 ? selection().start() : selection().end();
  } else {
    at = std::clamp(selection().extent + by, 0, n);
  }
  // Extending moves only the extent; the base stays as the anchor, so the selection can shrink and
  // flip over it.
  setSelection(extend ? TextSelection{selection().base, at} : TextSelection::collapsed(at));
}

void TextEditingController::moveToStart(bool extend) {
  setSelection(extend ? TextSelection{selection().base, 0} : TextSelection::collapsed(0));
}

void TextEditingController::moveToEnd(bool extend) {
  int n = length();
  setSelection(extend ? TextSelection{selection().base, n} : TextSelection::collapsed(n));
}

void TextEditingController::selectAll() { setSelection({0, length()}); }

}  // namespace toolkit
