#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus.h"
#include "toolkit/widgets/text_editing.h"

namespace toolkit {

struct EditableTextOptions {
  TextEditingController* controller = nullptr;  // none: the field keeps its own
  FocusNode* focusNode = nullptr;
  std::optional<TextStyle> style;
  int maxLines = 1;  // 0: as many as the text needs; > 1 or 0: Enter starts a new line
  bool obscureText = false;
  bool readOnly = false;
  bool enabled = true;
  bool autofocus = false;
  std::function<void(const std::string&)> onChanged;
  std::function<void(const std::string&)> onSubmitted;
  Key key;
};

// The editing core of a text field: focus on tap, keys edit the controller, Enter submits a
// single-line field. Decoration belongs to the component layer.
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

 private:
  void attach();
  void detach();
  std::unique_ptr<TextEditingController> ownController_;
  std::unique_ptr<FocusNode> ownFocus_;
  TextEditingController* listenedController_ = nullptr;
  FocusNode* listenedFocus_ = nullptr;
  ListenerId controllerListener_ = 0, focusListener_ = 0;
};

}  // namespace toolkit
