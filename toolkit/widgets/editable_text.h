#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/async/timer.h"
#include "toolkit/rendering/render_editable.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus.h"
#include "toolkit/widgets/text_editing.h"

namespace toolkit {

// The caret of a focused field is shown and hidden in turn, each for this long; an edit or a
// caret move shows it again for a full period.
inline constexpr Duration kCaretBlinkInterval{500};

struct EditableTextOptions {
  TextEditingController* controller = nullptr;  // none: the field keeps its own
  FocusNode* focusNode = nullptr;
  std::optional<TextStyle> style;
  int maxLines = 1;  // 0: as many as the text needs; > 1 or 0: Enter starts a new line
  bool obscureText = false;
  bool readOnly = false;
  bool enabled = true;
  bool autofocus = false;
  std::optional<Color> caretColor;  // none: the text colour
  std::optional<Color> selectionColor;
  std::function<void(const std::string&)> onChanged;
  std::function<void(const std::string&)> onSubmitted;
  // A field of several lines submits on Enter too; Shift+Enter starts a new line.
  bool enterSubmits = false;
  Key key;
};

// The editing core of a text field: focus on tap (the caret goes where the tap was), keys edit
// the controller, Enter submits a single-line field; paints the selection and a blinking caret.
// Decoration belongs to the component layer.
class EditableText : public StatefulWidget {
 public:
  explicit EditableText(EditableTextOptions o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  EditableTextOptions options;
};

class EditableTextState : public State<EditableText> {
 public:
  void initState() override;
  void didUpdateWidget(const EditableText& old) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  TextEditingController& controller() const;
  FocusNode& focusNode() const;
  // What typing and the Enter key do; also used by tests.
  void replaceText(const std::string& text);
  bool handleKey(const KeyEvent& event);
  void submit();
  bool caretVisible() const { return caretVisible_; }
  // The field's text box after the last layout (none before it).
  RenderEditable* renderEditable() const;

 private:
  void attach();
  void detach();
  void restartBlink();
  void tapAt(Offset globalPosition);
  std::unique_ptr<TextEditingController> ownController_;
  std::unique_ptr<FocusNode> ownFocus_;
  TextEditingController* listenedController_ = nullptr;
  FocusNode* listenedFocus_ = nullptr;
  ListenerId controllerListener_ = 0, focusListener_ = 0;
  bool caretVisible_ = false;
  Timer blink_;
};

}  // namespace toolkit
