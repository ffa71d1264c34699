#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focusable.h"

namespace toolkit {

enum class ButtonKind { text, filled, tonal, outlined, elevated, gradient };

struct ButtonOptions {
  std::function<void()> onPressed;  // none: disabled, taps do nothing
  WidgetRef child;
  std::optional<Color> backgroundColor, foregroundColor;
  std::optional<LinearGradient> gradient;  // the gradient kind
  EdgeInsets padding = EdgeInsets::symmetric(24, 10);
  double radius = 20;
  Key key;
};

// A tappable labelled surface in one of the kinds; disabled without onPressed.
class Button : public StatelessWidget {
 public:
  Button(ButtonKind kind, ButtonOptions o) : StatelessWidget(o.key), kind(kind), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  bool enabled() const { return bool(options.onPressed); }
  ButtonKind kind;
  ButtonOptions options;
};

inline Button TextButton(ButtonOptions o) { return Button(ButtonKind::text, std::move(o)); }
inline Button FilledButton(ButtonOptions o) { return Button(ButtonKind::filled, std::move(o)); }
inline Button FilledTonalButton(ButtonOptions o) { return Button(ButtonKind::tonal, std::move(o)); }
inline Button OutlinedButton(ButtonOptions o) { return Button(ButtonKind::outlined, std::move(o)); }
inline Button ElevatedButton(ButtonOptions o) { return Button(ButtonKind::elevated, std::move(o)); }
inline Button GradientButton(ButtonOptions o) { return Button(ButtonKind::gradient, std::move(o)); }

struct IconButtonOptions {
  IconData icon;
  std::function<void()> onPressed;
  std::string tooltip;
  std::optional<double> size;
  std::optional<Color> color;
  Key key;
};

class IconButton : public StatelessWidget {
 public:
  explicit IconButton(IconButtonOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  IconButtonOptions options;
};

struct FloatingActionButtonOptions {
  std::function<void()> onPressed;
  std::optional<IconData> icon;
  WidgetRef label;  // set: the extended form with a label
  std::string tooltip;
  Key key;
};

class FloatingActionButton : public StatelessWidget {
 public:
  explicit FloatingActionButton(FloatingActionButtonOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  FloatingActionButtonOptions options;
};

// A focus stop in the theme's look: Tab and Shift+Tab reach it while `onActivate` is set, Enter
// and Space call it, and while the keyboard is in use a ring (in the primary colour unless it
// names one) shows around it. `selected`: where Tab enters the group around it first.
WidgetRef focusable(std::function<void()> onActivate, WidgetRef child, FocusRing ring = {}, bool selected = false);

enum class DisabledTaps { swallow, passToParent };

// Taps for enabled controls only. A disabled one swallows them, so they reach no tappable
// parent either, unless it is made to pass them on. An enabled one is a focus stop too.
WidgetRef tappable(std::function<void()> onTap, WidgetRef child, SemanticsOptions semantics = {},
                   DisabledTaps disabledTaps = DisabledTaps::swallow, FocusRing ring = {});

}  // namespace toolkit
