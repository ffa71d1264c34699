// Widgets that place keyboard focus in the tree: Focus makes its child a focus stop (with a ring
// while the keyboard is in use, and Enter or Space to press it); FocusGroup gathers stops that
// the arrow keys move between and that Tab passes as one stop.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/async/lifetime.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus.h"

namespace toolkit {

// The ring around a control focused by the keyboard, `outset` outside its box (inside when
// negative, for a control its parent clips). A negative radius rounds the shorter side fully (a
// pill, or a circle for a square).
struct FocusRing {
  double radius = -1;
  double outset = 2;
  double width = 2;
  // Its colour, looked up only while the ring shows (a theme's colour); none: black.
  Color (*color)(BuildContext& context) = nullptr;
};

struct FocusOptions {
  FocusNode* node = nullptr;  // none: the widget keeps one of its own
  // False: Tab and the arrow keys pass it by (a disabled control); it keeps its place in the order.
  bool canFocus = true;
  // Enter or Space while it has focus (and is not hidden under a route). Set: it takes those keys.
  std::function<void()> onActivate;
  std::optional<FocusRing> ring;  // none: no ring
  // Where Tab enters its group when nothing in the group was focused yet (a selected segment).
  bool selected = false;
  WidgetRef child;
  Key key;
};

class Focus : public StatefulWidget {
 public:
  explicit Focus(FocusOptions o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::unique_ptr<Element> createElement() const override;
  FocusOptions options;
};

class FocusState : public State<Focus> {
 public:
  void initState() override;
  void didUpdateWidget(const Focus& old) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;
  FocusNode& node() const;

 private:
  void attach();
  void detach();
  bool activate(const KeyEvent& event);

  mutable std::unique_ptr<FocusNode> ownNode_;  // made when no node is given
  FocusNode* attached_ = nullptr;
  ListenerId listener_ = 0;
  bool setsKeys_ = false;
};

class FocusElement : public StatefulElement {
 public:
  FocusNode& node() const { return static_cast<FocusState&>(state()).node(); }
  const FocusOptions& options() const { return static_cast<const Focus&>(widget()).options; }
};

struct FocusGroupOptions {
  bool arrowKeys = true;  // the arrow keys move between its members
  // Tab stops once in the group: at the member last focused (else the selected one, else the
  // first) and at the stops inside that member.
  bool singleTabStop = true;
  // Shown while the keyboard is in use (a menu opened with Enter): focus goes to its first stop.
  bool takesFocus = false;
  WidgetRef child;
  Key key;
};

// Members are the outermost Focus widgets below it; the focus stops inside a member belong to it.
class FocusGroup : public Widget {
 public:
  explicit FocusGroup(FocusGroupOptions o) : Widget(o.key), options(std::move(o)) {}
  std::unique_ptr<Element> createElement() const override;
  FocusGroupOptions options;
};

class FocusGroupElement : public ComponentElement {
 public:
  const FocusGroupOptions& options() const { return static_cast<const FocusGroup&>(widget()).options; }
  void mount(Element* parent) override;
  void unmount() override;
  void update(WidgetRef newWidget) override {
    Element::update(std::move(newWidget));
    rebuild();
  }
  // The member that had focus last; compared, never followed (it may be gone).
  const FocusNode* lastFocused = nullptr;

 protected:
  WidgetRef build() override { return options().child; }

 private:
  Lifetime lifetime_;  // ends at unmount
};

// Keeps the keyboard out of what is below it: the switch of a list tile that switches as a whole.
class ExcludeFocus : public Widget {
 public:
  explicit ExcludeFocus(WidgetRef child, Key key = {}) : Widget(std::move(key)), child(std::move(child)) {}
  std::unique_ptr<Element> createElement() const override;
  WidgetRef child;
};

}  // namespace toolkit
