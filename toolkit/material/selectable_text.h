// Text the user can select and copy as on a desktop: a press and drag selects, a double click
// takes a word, Ctrl+A everything, Ctrl+C copies, and a right click offers Copy and Select all.
#pragma once

#include <optional>
#include <string>

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus.h"
#include "toolkit/widgets/text_editing.h"
#include "toolkit/widgets/text_selection.h"

namespace toolkit {

class RenderSelectableParagraph;

// `monospace` (logs, addresses, keys): in the theme's fixed-width face, whatever family `style` names.
class SelectableText : public StatefulWidget {
 public:
  explicit SelectableText(std::string text, bool monospace = false, std::optional<TextStyle> style = {}, Key key = {})
      : StatefulWidget(std::move(key)), text(std::move(text)), monospace(monospace), style(std::move(style)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::string text;
  bool monospace;
  std::optional<TextStyle> style;
};

class SelectableTextState : public State<SelectableText> {
 public:
  void initState() override;
  void didUpdateWidget(const SelectableText& old) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  // Code points of the text; collapsed when nothing is selected.
  TextSelection selection() const { return selection_; }
  std::string selectedText() const;
  void select(TextSelection selection);
  void selectAll();
  // Puts the selected text on the clipboard; nothing when none is selected.
  void copySelection();
  bool handleKey(const KeyEvent& event);
  FocusNode& focusNode() { return focus_; }

 private:
  enum class MenuChoice { copy, selectAll };
  RenderSelectableParagraph* paragraph() const;
  void pressAt(Offset globalPosition);
  void dragTo(Offset globalPosition);
  void openMenu(Offset globalPosition);

  FocusNode focus_;
  ListenerId focusListener_ = 0;
  TextSelection selection_;
  ClickCounter clicks_;
  // A drag after a double click selects whole words from this one on.
  std::optional<TextSelection> anchorWord_;
  int anchor_ = 0;
};

}  // namespace toolkit
