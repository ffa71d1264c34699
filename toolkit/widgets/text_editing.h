#pragma once

#include <string>
#include <string_view>

#include "toolkit/foundation/change_notifier.h"

namespace toolkit {

// Positions count code points, not bytes.
struct TextSelection {
  int base = 0;
  int extent = 0;
  static TextSelection collapsed(int at) { return {at, at}; }
  int start() const { return std::min(base, extent); }
  int end() const { return std::max(base, extent); }
  bool isCollapsed() const { return base == extent; }
  bool operator==(const TextSelection&) const = default;
};

struct TextEditingValue {
  std::string text;
  TextSelection selection;
  bool operator==(const TextEditingValue&) const = default;
};

// The text of an editable field with its caret and selection. Notifies on every change.
class TextEditingController : public ChangeNotifier {
 public:
  explicit TextEditingController(std::string text = {});

  const std::string& text() const { return value_.text; }
  void setText(std::string text);  // caret at the end
  const TextSelection& selection() const { return value_.selection; }
  void setSelection(TextSelection selection);
  const TextEditingValue& value() const { return value_; }
  void setValue(TextEditingValue value);
  void clear() { setText({}); }
  int length() const;
  std::string selectedText() const;

  // Editing at the caret: typing replaces the selection.
  void insert(std::string_view text);
  void deleteBackward();
  void deleteForward();
  void moveCaret(int by, bool extendSelection = false);
  void moveToStart(bool extendSelection = false);
  void moveToEnd(bool extendSelection = false);
  void selectAll();

 private:
  void replaceSelection(std::string_view with);
  TextEditingValue value_;
};

}  // namespace toolkit
