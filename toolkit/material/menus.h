/*
 * Shows menus as routes over the page and builds the buttons that use them. showMenu and
 * showMenuAt convert a global position to the navigator's own coordinates, push a MenuRoute and
 * return its future; a tapped row pops its item's value, which completes that future. The popup
 * and drop-down buttons await it in a static coroutine and pass a choice to their callback.
 * DropdownButtonFormField wraps the drop-down with a stored value, an error text and a place in
 * the nearest Form. SegmentedButton opens no menu and leaves its selection to the owner.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/text_field.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/focusable.h"

namespace toolkit {

// A list of choices shown over the page at a place; a tap outside closes it with no value.
// Given the page's size, it stays inside it: a context menu near the bottom opens upwards, one
// near the right edge leftwards.
class MenuRoute : public PopupRoute {
 public:
  // Without a page size the menu opens rightwards and downwards from the given point, as
  // layoutContent has nothing to measure against.
  MenuRoute(std::function<WidgetRef(BuildContext&)> builder, Offset at, std::optional<Size> page = {})
      : PopupRoute(std::move(builder), true, Color::transparent()), at_(at), page_(page) {}
  WidgetRef layoutContent(BuildContext& context, WidgetRef content) override;

 private:
  // Relative to the navigator's origin, not to the screen; the show functions subtract that origin
  // before they build the route.
  Offset at_;
  std::optional<Size> page_;
};

template <class T>
struct MenuItem {
  T value;
  WidgetRef child;
  bool enabled = true;
};

namespace detail {
template <class T>
WidgetRef menuItems(BuildContext& menu, const std::vector<MenuItem<T>>& items) {
  Widgets rows;
  for (const auto& item : items) {
    std::function<void()> tap;
    // The value is copied into the handler, and it is popped as a T, the same type that the show
    // functions give to push. A disabled item keeps an empty tap and so cannot complete the menu.
    if (item.enabled) tap = [&menu, v = item.value] { Navigator::of(menu).pop(v); };
    rows.push_back(tappable(tap, Padding(EdgeInsets::symmetric(12, 12), item.child), {}, DisabledTaps::swallow,
                            {.radius = 4, .outset = -2}));
  }
  return FocusGroup({.singleTabStop = false,
                     .takesFocus = true,
                     .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min})});
}
}  // namespace detail

// Shows `items` below `anchor` on the nearest navigator; completes with the chosen value.
template <class T>
Future<std::optional<T>> showMenu(BuildContext& anchor, std::vector<MenuItem<T>> items) {
  // An anchor without a render object counts as an empty rectangle at the global origin.
  Rect r = anchor.renderObject() ? anchor.renderObject()->globalRect() : Rect{};
  NavigatorState& nav = Navigator::of(anchor);
  Offset origin = nav.context().renderObject() ? nav.context().renderObject()->localToGlobal() : Offset{};
  // The builder holds its own copy of the items because the route outlives this call. For the
  // position, an anchor with left 120 and bottom 80 in a navigator at (20, 30) gives (100, 50). No
  // page size is passed, so this menu does not flip.
  auto route = std::make_shared<MenuRoute>([items](BuildContext& mc) { return detail::menuItems(mc, items); },
                                           Offset{r.left, r.bottom()} - origin);
  return nav.push<T>(route);
}

// Shows `items` at `globalPosition` (where a right click was) on the nearest navigator of
// `context`, opening towards the larger room; completes with the chosen value.
template <class T>
Future<std::optional<T>> showMenuAt(BuildContext& context, Offset globalPosition, std::vector<MenuItem<T>> items) {
  NavigatorState& nav = Navigator::of(context);
  RenderBox* page = nav.context().renderObject();
  Offset origin = page ? page->localToGlobal() : Offset{};
  std::optional<Size> size;
  // The size is read only once the box has one; otherwise the menu opens without flipping.
  if (page && page->hasSize()) size = page->size();
  auto route = std::make_shared<MenuRoute>([items](BuildContext& mc) { return detail::menuItems(mc, items); },
                                           globalPosition - origin, size);
  return nav.push<T>(route);
}

template <class T>
struct PopupMenuButtonOptions {
  // Called at each opening, so the items can reflect the state at that moment.
  std::function<std::vector<MenuItem<T>>()> itemBuilder;
  std::function<void(T)> onSelected;
  IconData icon;
  std::string tooltip;
  WidgetRef child;  // instead of the icon
  Key key;
};

template <class T>
class PopupMenuButton : public StatelessWidget {
 public:
  explicit PopupMenuButton(PopupMenuButtonOptions<T> o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext&) const override {
    // The Builder's closure and the tap handler work on copies of the options, so neither refers
    // back to this widget.
    auto o = options;
    return Builder([o](BuildContext& c) -> WidgetRef {
      // Here c is the Builder's own context, which makes the button the anchor the menu opens
      // under.
      auto open = [&c, o] { unawaited(choose(c, o)); };
      if (o.child) return tappable(open, o.child, {.label = o.tooltip});
      return IconButton({.icon = o.icon, .onPressed = open, .tooltip = o.tooltip});
    });
  }
  PopupMenuButtonOptions<T> options;

 private:
  // The options are taken by value so that the coroutine still owns them after it resumes. The
  // context is a reference and is used only before the wait; keep it that way, since the button
  // may be gone when the menu closes.
  static Future<void> choose(BuildContext& c, PopupMenuButtonOptions<T> o) {
    std::optional<T> v = co_await showMenu<T>(c, o.itemBuilder());
    // Closing the menu without a choice gives no value, and then nothing is reported.
    if (v && o.onSelected) o.onSelected(*v);
  }
};

template <class T>
struct DropdownButtonOptions {
  // Matched against the items with ==; when it is empty or matches none of them, the hint is
  // shown, or an empty box if there is no hint.
  std::optional<T> value;
  std::vector<MenuItem<T>> items;
  std::function<void(std::optional<T>)> onChanged;  // none: disabled
  WidgetRef hint;
  Key key;
};

// Shows the chosen item; a tap opens the list, a choice reports its value.
template <class T>
class DropdownButton : public StatelessWidget {
 public:
  explicit DropdownButton(DropdownButtonOptions<T> o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext&) const override {
    auto o = options;
    return Builder([o](BuildContext& c) -> WidgetRef {
      WidgetRef shown = o.hint ? o.hint : WidgetRef(SizedBox::shrink());
      // The loop does not stop at a match, so among items with equal values the last one is shown.
      for (const auto& item : o.items) {
        if (o.value && item.value == *o.value) shown = item.child;
      }
      std::function<void()> open;
      // The list can open only when onChanged is set, which is why choose calls it without
      // checking.
      if (o.onChanged) open = [&c, o] { unawaited(choose(c, o)); };
      const ColorScheme& scheme = Theme::of(c).colorScheme;
      const Color arrow = o.onChanged ? scheme.onSurfaceVariant : scheme.onSurface.withOpacity(0.38);
      return tappable(open, Padding(EdgeInsets::symmetric(12, 8),
                                    Row({Expanded(shown), Icon(Icons::expandMore, 20, arrow)}, {.spacing = 4})));
    });
  }
  DropdownButtonOptions<T> options;

 private:
  static Future<void> choose(BuildContext& c, DropdownButtonOptions<T> o) {
    std::optional<T> v = co_await showMenu<T>(c, o.items);
    if (v) o.onChanged(v);
  }
};
template <class T>
struct DropdownButtonFormFieldOptions {
  std::optional<T> value;
  std::vector<MenuItem<T>> items;
  std::function<void(std::optional<T>)> onChanged;  // none: disabled
  WidgetRef hint;
  std::string labelText;
  // An error text for the chosen value, or none; run by the nearest Form's validate().
  std::function<std::optional<std::string>(const std::optional<T>&)> validator;
  Key key;
};

template <class T>
class DropdownButtonFormField : public StatefulWidget {
 public:
  explicit DropdownButtonFormField(DropdownButtonFormFieldOptions<T> o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  DropdownButtonFormFieldOptions<T> options;
};

// A drop-down with a label that takes part in its Form: the validator's text shows below it.
template <class T>
class DropdownButtonFormFieldState : public State<DropdownButtonFormField<T>>, public FormFieldBase {
 public:
  void initState() override {
    value_ = this->widget().options.value;
    // Without a Form above, the field works alone and form_ stays null.
    if ((form_ = Form::maybeOf(this->context()))) form_->add(this);
  }
  void didUpdateWidget(const DropdownButtonFormField<T>& old) override {
    // Only a change in the owner's value replaces the stored one. If the owner passes 1, the user
    // picks 2 and the owner rebuilds with 1 again, the field keeps 2; a rebuild with 3 sets it to
    // 3.
    if (old.options.value != this->widget().options.value) value_ = this->widget().options.value;
  }
  void dispose() override {
    // The form was given a bare pointer to this state, so it has to be withdrawn before the state
    // goes away.
    if (form_) form_->remove(this);
  }
  // Stores the outcome as well as returning it, so a passing check also clears an earlier error. A
  // field without a validator passes.
  bool validate() override {
    const auto& check = this->widget().options.validator;
    std::optional<std::string> e = check ? check(value_) : std::nullopt;
    this->setState([&] { error_ = e; });
    return !e;
  }
  // Goes back to the value the widget currently carries, not to the one it first had, and does not
  // call onChanged.
  void reset() override {
    this->setState([&] {
      error_.reset();
      value_ = this->widget().options.value;
    });
  }
  const std::optional<T>& value() const { return value_; }

  WidgetRef build(BuildContext& context) override {
    const auto& o = this->widget().options;
    const ThemeData& t = Theme::of(context);
    std::function<void(std::optional<T>)> changed;
    if (o.onChanged) {
      // The value is stored first so that validate() checks the new choice. That check runs only
      // while an error is showing: a field not yet found wrong stays quiet, and a corrected one
      // loses its message at once. The owner's callback is looked up again at this point because
      // the widget may have been replaced since the build.
      changed = [this](std::optional<T> v) {
        this->setState([&] { value_ = v; });
        if (error_) validate();
        if (this->widget().options.onChanged) this->widget().options.onChanged(v);
      };
    }
    // Drawn as the text fields are: the input decoration theme's label, fill and border.
    const InputDecorationTheme& d = t.inputDecorationTheme;
    Widgets column;
    if (!o.labelText.empty()) column.push_back(Text(o.labelText, {.style = d.labelStyle.value_or(t.textTheme.bodySmall)}));
    BoxDecoration box{.color = d.filled ? d.fillColor : std::nullopt, .borderRadius = BorderRadius::circular(d.radius)};
    // An error takes precedence over the theme's border; without one, the theme's enabledBorder is
    // used if set, else a plain outline.
    if (error_) {
      box.border = BorderSide{t.colorScheme.error, 1};
    } else {
      box.border = d.enabledBorder ? d.enabledBorder : std::optional<BorderSide>(BorderSide{t.colorScheme.outline, 1});
    }
    column.push_back(Container(
        {.decoration = box,
         .child = DefaultTextStyle(t.textTheme.bodyLarge, DropdownButton<T>({.value = value_,
                                                                              .items = o.items,
                                                                              .onChanged = changed,
                                                                              .hint = o.hint}))}));
    if (error_) {
      TextStyle es = t.textTheme.bodySmall;
      es.color = t.colorScheme.error;
      column.push_back(Text(*error_, {.style = es}));
    }
    return Semantics({.label = o.labelText,
                      .enabled = bool(o.onChanged),
                      .child = Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 4})});
  }

 private:
  // What the drop-down shows; it runs ahead of the widget's value between a choice and the owner's
  // next change.
  std::optional<T> value_;
  // Set only by validate() and cleared by reset(); while it holds a text, the border and the line
  // below the field show the error.
  std::optional<std::string> error_;
  FormState* form_ = nullptr;
};

// Defined after the state class because make_unique needs the complete type.
template <class T>
std::unique_ptr<StateBase> DropdownButtonFormField<T>::createState() const {
  return std::make_unique<DropdownButtonFormFieldState<T>>();
}

inline constexpr double kSegmentedButtonHeight = 40;

template <class T>
struct ButtonSegment {
  T value;
  WidgetRef label;
  std::optional<IconData> icon;
};

template <class T>
struct SegmentedButtonOptions {
  std::vector<ButtonSegment<T>> segments;
  // Being a std::set, it needs an ordering on T, and a value can be in it only once.
  std::set<T> selected;
  std::function<void(std::set<T>)> onSelectionChanged;  // none: disabled
  bool multiSelectionEnabled = false;
  // A check mark in place of a selected segment's icon.
  bool showSelectedIcon = true;
  Key key;
};

// Segments side by side in one outlined pill, the selected ones filled; each shows its icon
// (or the check mark when selected) before its label.
template <class T>
class SegmentedButton : public StatelessWidget {
 public:
  explicit SegmentedButton(SegmentedButtonOptions<T> o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override {
    const ThemeData& t = Theme::of(context);
    const SegmentedButtonTheme& st = t.segmentedButtonTheme;
    const ColorScheme& c = t.colorScheme;
    const bool enabled = bool(options.onSelectionChanged);
    const Color outline = enabled ? c.outline : c.onSurface.withOpacity(0.12);
    Widgets row;
    for (std::size_t i = 0; i < options.segments.size(); ++i) {
      const ButtonSegment<T>& s = options.segments[i];
      const bool on = options.selected.count(s.value) > 0;
      std::function<void()> tap;
      if (enabled) {
        // Works out the next selection from copies and leaves storing it to the owner. With
        // several allowed, tapping 2 in {1, 2} gives {1}, and tapping the last selected value
        // gives an empty set. With one allowed, tapping 2 in {1} gives {2}, and tapping 2 again
        // reports {2} once more instead of clearing it.
        tap = [o = options, v = s.value, on] {
          std::set<T> next = o.multiSelectionEnabled ? o.selected : std::set<T>{};
          if (o.multiSelectionEnabled && on) next.erase(v); else next.insert(v);
          o.onSelectionChanged(next);
        };
      }
      Color fg = on ? c.onSecondaryContainer : c.onSurface;
      // Applied after the selected colour so that a disabled button looks disabled in its selected
      // segments too.
      if (!enabled) fg = c.onSurface.withOpacity(0.38);
      TextStyle label = st.textStyle.value_or(t.textTheme.labelLarge);
      label.color = fg;
      Widgets content;
      // The check mark takes the place of the icon, so a segment never shows both; a selected
      // segment without an icon still gets the mark.
      if (on && options.showSelectedIcon) {
        content.push_back(Icon(Icons::check, 18, fg));
      } else if (s.icon) {
        content.push_back(Icon(*s.icon, 18, fg));
      }
      if (s.label) {
        content.push_back(Flexible(DefaultTextStyle(label, s.label)));
      }
      // Only the outer ends are rounded: of three segments the first is round on one side, the
      // middle one is square and the last is round on the other, while a single segment is both
      // first and last and gets all its corners rounded.
      const bool first = i == 0, last = i + 1 == options.segments.size();
      const double r = st.radius;
      BoxDecoration fill{.color = on ? std::optional<Color>(c.secondaryContainer) : std::nullopt,
                         .borderRadius = BorderRadius{first ? r : 0, last ? r : 0, last ? r : 0, first ? r : 0}};
      // The theme's left padding is used on both sides but capped at 8, which leaves more room for
      // the label.
      WidgetRef segment = Container({.padding = EdgeInsets::symmetric(std::min(st.padding.left, 8.0), 0),
                                     .decoration = fill,
                                     .child = Center(Row(content, {.mainAxisAlignment = MainAxisAlignment::center,
                                                                   .mainAxisSize = MainAxisSize::min,
                                                                   .spacing = 6}))});
      row.push_back(Expanded(tappable(tap, segment, {.selected = on}, DisabledTaps::swallow, {.radius = 4, .outset = -4})));
      // Lines go between segments only, so three segments give two lines. They set a width but no
      // height and rely on the row's stretch alignment to fill the button.
      if (!last) row.push_back(Container({.color = outline, .width = st.borderWidth}));
    }
    // Clipping keeps the segments' content within the button's bounds.
    return Container({.decoration = BoxDecoration{.border = BorderSide{outline, st.borderWidth},
                                                  .borderRadius = BorderRadius::circular(st.radius)},
                      .height = kSegmentedButtonHeight,
                      .clip = true,
                      .child = FocusGroup({.child = Row(std::move(row), {.crossAxisAlignment = CrossAxisAlignment::stretch})})});
  }
  SegmentedButtonOptions<T> options;
};

}  // namespace toolkit
